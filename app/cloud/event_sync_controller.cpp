/*
 * Drives sync cycles one at a time from start, a periodic timer, a follow-up timer and direct
 * requests, all of which go through runSync. The state is shared with each running coroutine, so a
 * cycle that is still waiting can finish after the controller is gone. Timers hold the state only
 * weakly, because the state owns them. After each wait the disposed flag decides whether anything
 * more may happen.
 */
#include "app/cloud/event_sync_controller.h"

#include "app/devices/handled_error_reporter.h"
#include "app/support/timer_factory.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace mivo::cloud {

namespace detail {

struct EventSyncDriverState {
    std::unique_ptr<EventSyncCycle> cycle;
    EventSyncController::ResultCallback onResult;
    std::shared_ptr<support::TimerFactory> timers;
    SyncDiagnosticSink diagnostics;
    std::unique_ptr<support::RepeatingTimer> periodic;
    std::unique_ptr<support::RepeatingTimer> followUp;
    bool running = false;
    bool rerunRequested = false;
    bool disposed = false;
};

} // namespace detail

namespace {

using State = detail::EventSyncDriverState;

QCoro::Task<> runSync(std::shared_ptr<State> state);

void launch(const std::shared_ptr<State>& state) {
    (void)runSync(state); // runs on by itself; the task may be dropped
}

// A timer stopped from inside its own tick is destroyed only after the tick has returned.
void dropLater(std::unique_ptr<support::RepeatingTimer> timer) {
    if (!timer) {
        return;
    }
    // The queued call holds the last reference once this function returns, so the timer dies in a
    // later turn of the event loop.
    std::shared_ptr<support::RepeatingTimer> dying = std::move(timer);
    if (QCoreApplication* app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(
            app, [dying] {}, Qt::QueuedConnection);
    }
}

void startFollowUp(const std::shared_ptr<State>& state) {
    state->followUp.reset(); // replaced, never added
    const std::weak_ptr<State> weak = state;
    // Shared between copies of the callback, so that all of them see the first tick.
    auto fired = std::make_shared<bool>(false);
    state->followUp = state->timers->startRepeating(kEventSyncFollowUpDelay, [weak, fired] {
        const auto current = weak.lock();
        if (!current || *fired) {
            return;
        }
        *fired = true; // once only, also before the timer is gone
        dropLater(std::move(current->followUp));
        launch(current);
    });
}

QCoro::Task<> runSync(std::shared_ptr<State> state) {
    if (state->disposed) {
        co_return;
    }
    // Any number of requests sets the same flag, which is why they end in a single re-run.
    if (state->running) {
        state->rerunRequested = true;
        co_return;
    }
    state->running = true;
    try {
        auto cycle = state->cycle->runCycle();
        const std::optional<EventSyncResult> result = co_await cycle;
        // Checked again because dispose may have run during the wait. An empty result is neither
        // delivered nor followed up.
        if (!state->disposed && result) {
            if (state->onResult) {
                state->onResult(*result);
            }
            // The callback itself may have disposed the controller, and a timer started then would
            // never be stopped by dispose.
            if (!state->disposed && (result->promptsPushed > 0 || result->promptsApplied > 0)) {
                startFollowUp(state);
            }
        }
    } catch (...) {
        // Also catches what onResult throws, in which case no follow-up was started.
        state->diagnostics(QStringLiteral("Event sync cycle failed: ") +
                           devices::HandledError::current().text);
    }
    // Reached after a failure too. It must be cleared before the launch below, or the re-run would
    // see a running cycle and only queue itself again.
    state->running = false;
    if (state->rerunRequested && !state->disposed) {
        state->rerunRequested = false;
        launch(state);
    }
}

} // namespace

EventSyncController::EventSyncController(std::unique_ptr<EventSyncCycle> cycle,
                                         ResultCallback onResult,
                                         std::shared_ptr<support::TimerFactory> timers,
                                         SyncDiagnosticSink diagnostics)
    : state_(std::make_shared<State>()) {
    state_->diagnostics = diagnostics ? std::move(diagnostics) : printSyncDiagnostic;
    state_->cycle = std::move(cycle);
    state_->onResult = std::move(onResult);
    state_->timers = timers ? std::move(timers) : std::make_shared<support::QtTimerFactory>();
}

EventSyncController::~EventSyncController() {
    dispose();
}

void EventSyncController::start() {
    // Each call asks for a cycle, even when the periodic timer already exists.
    launch(state_);
    if (!state_->periodic && !state_->disposed) {
        const std::weak_ptr<State> weak = state_;
        state_->periodic = state_->timers->startRepeating(kEventSyncInterval, [weak] {
            if (const auto state = weak.lock()) {
                launch(state);
            }
        });
    }
}

QCoro::Task<> EventSyncController::syncNow() {
    return runSync(state_);
}

void EventSyncController::dispose() {
    if (state_->disposed) {
        return;
    }
    // Set before the cycle is closed, so a run that ends because of the closing already finds it.
    state_->disposed = true;
    state_->periodic.reset();
    state_->followUp.reset();
    state_->cycle->close();
}

} // namespace mivo::cloud
