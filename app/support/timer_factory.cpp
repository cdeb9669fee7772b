/*
 * Hands out timers whose lifetime is the returned handle: destroying the handle stops the ticks.
 * QtTimerFactory runs them from the event loop, while ManualTimerFactory keeps a list of entries
 * that tick when fire or fireAll is called. The base startOnce builds a one-shot from
 * startRepeating, and QtTimerFactory uses a single-shot QTimer instead.
 */
#include "app/support/timer_factory.h"

#include <QTimer>

namespace mivo::support {

namespace {

class QtRepeatingTimer final : public RepeatingTimer {
  public:
    QtRepeatingTimer(std::chrono::milliseconds interval, std::function<void()> tick,
                     bool once = false) {
        timer_.setInterval(interval);
        timer_.setSingleShot(once);
        QObject::connect(&timer_, &QTimer::timeout, [tick = std::move(tick)] { tick(); });
        timer_.start();
    }

  private:
    QTimer timer_;
};

// The default one-shot: the repeating timer lives in a state shared with its tick, so that the
// first tick can stop it while the caller still holds the handle.
struct OnceState {
    std::unique_ptr<RepeatingTimer> repeating;
    std::function<void()> fire;
};

class OnceTimer final : public RepeatingTimer {
  public:
    explicit OnceTimer(std::shared_ptr<OnceState> state) : state_(std::move(state)) {}
    // Resets the timer explicitly, since a tick in progress may still hold the state. After the
    // one-shot has fired, repeating is already null and this does nothing.
    ~OnceTimer() override { state_->repeating.reset(); }

  private:
    std::shared_ptr<OnceState> state_;
};

} // namespace

std::unique_ptr<RepeatingTimer> TimerFactory::startOnce(std::chrono::milliseconds interval,
                                                        std::function<void()> fire) {
    auto state = std::make_shared<OnceState>();
    state->fire = std::move(fire);
    // The state owns the timer and the timer owns its tick, so a shared_ptr captured by the tick
    // would close an ownership cycle.
    std::weak_ptr<OnceState> weak = state;
    state->repeating = startRepeating(interval, [weak] {
        const std::shared_ptr<OnceState> held = weak.lock();
        if (!held || !held->repeating) {
            return;
        }
        // Stopped before firing, so that fire may start a new one-shot or drop the handle.
        const std::unique_ptr<RepeatingTimer> stopped = std::move(held->repeating);
        // With repeating now null, a tick that arrives while fire runs returns at the check above.
        // The held pointer keeps the state alive if fire drops the handle.
        const std::function<void()> fire = std::move(held->fire);
        fire();
    });
    return std::make_unique<OnceTimer>(std::move(state));
}

std::unique_ptr<RepeatingTimer> QtTimerFactory::startOnce(std::chrono::milliseconds interval,
                                                          std::function<void()> fire) {
    return std::make_unique<QtRepeatingTimer>(interval, std::move(fire), true);
}

std::unique_ptr<RepeatingTimer> QtTimerFactory::startRepeating(std::chrono::milliseconds interval,
                                                               std::function<void()> tick) {
    return std::make_unique<QtRepeatingTimer>(interval, std::move(tick));
}

class ManualTimerFactory::Timer final : public RepeatingTimer {
  public:
    explicit Timer(std::shared_ptr<Entry> entry) : entry_(std::move(entry)) {}
    // Only clears the flag; the entry stays in entries_, so startedIntervals still reports it.
    ~Timer() override { entry_->running = false; }

  private:
    std::shared_ptr<Entry> entry_;
};

std::unique_ptr<RepeatingTimer>
ManualTimerFactory::startRepeating(std::chrono::milliseconds interval, std::function<void()> tick) {
    auto entry = std::make_shared<Entry>(Entry{interval, std::move(tick)});
    entries_.push_back(entry);
    return std::make_unique<Timer>(entry);
}

void ManualTimerFactory::fireAll() {
    // A tick may start or stop timers; work on a copy of the list.
    const auto entries = entries_;
    // The flag is read just before each tick, so a timer stopped by an earlier tick of this pass
    // is skipped. One started during the pass waits for the next call.
    for (const auto& entry : entries) {
        if (entry->running) {
            entry->tick();
        }
    }
}

void ManualTimerFactory::fire(std::chrono::milliseconds interval) {
    const auto entries = entries_;
    for (const auto& entry : entries) {
        // Intervals must match exactly and no time adds up: firing 8 s does not tick a 2 s timer.
        if (entry->running && entry->interval == interval) {
            entry->tick();
        }
    }
}

// Lists intervals in start order, keeping duplicates.
std::vector<std::chrono::milliseconds> ManualTimerFactory::runningIntervals() const {
    std::vector<std::chrono::milliseconds> intervals;
    for (const auto& entry : entries_) {
        if (entry->running) {
            intervals.push_back(entry->interval);
        }
    }
    return intervals;
}

std::vector<std::chrono::milliseconds> ManualTimerFactory::startedIntervals() const {
    std::vector<std::chrono::milliseconds> intervals;
    for (const auto& entry : entries_) {
        intervals.push_back(entry->interval);
    }
    return intervals;
}

} // namespace mivo::support
