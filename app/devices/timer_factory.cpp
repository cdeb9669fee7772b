/*
 * Supplies timers that run for as long as their handle lives, either on Qt's event loop or fired
 * by hand. Destroying the handle is the way to stop one. A factory that can only repeat still gets
 * one-shots from the base class, which drops its repeating timer at the first tick. The manual
 * factory keeps an entry for each timer it started, so both running and past ones can be listed.
 */
#include "app/devices/timer_factory.h"

#include <QTimer>

namespace mivo::devices {

namespace {

class QtRepeatingTimer final : public RepeatingTimer {
  public:
    QtRepeatingTimer(std::chrono::milliseconds interval, std::function<void()> tick) {
        timer_.setInterval(interval);
        // The connection ends with the timer, its sender, so no tick comes after the handle is
        // gone.
        QObject::connect(&timer_, &QTimer::timeout, [tick = std::move(tick)] { tick(); });
        timer_.start();
    }

  private:
    QTimer timer_;
};

class QtOnceTimer final : public RepeatingTimer {
  public:
    QtOnceTimer(std::chrono::milliseconds interval, std::function<void()> fire) {
        // Set before the start, so that the timer stops by itself after one timeout.
        timer_.setSingleShot(true);
        timer_.setInterval(interval);
        QObject::connect(&timer_, &QTimer::timeout, [fire = std::move(fire)] { fire(); });
        timer_.start();
    }

  private:
    QTimer timer_;
};

// A one-shot made of a repeating timer: the first tick drops the repeating timer, then fires.
// The handle and the tick share the state, so either may go first.
class OnceFromRepeating final : public RepeatingTimer {
  public:
    struct State {
        std::unique_ptr<RepeatingTimer> repeating;
        std::function<void()> fire;
    };

    explicit OnceFromRepeating(std::shared_ptr<State> state) : state_(std::move(state)) {}
    // Before the tick this cancels the shot; afterwards the pointer is already empty and nothing
    // happens.
    ~OnceFromRepeating() override { state_->repeating.reset(); }

  private:
    std::shared_ptr<State> state_;
};

} // namespace

std::unique_ptr<RepeatingTimer> TimerFactory::startOnce(std::chrono::milliseconds interval,
                                                        std::function<void()> fire) {
    auto state = std::make_shared<OnceFromRepeating::State>();
    state->fire = std::move(fire);
    // The state owns the timer and the timer may own this callback, so a strong pointer here would
    // form a cycle that keeps all of them alive.
    state->repeating =
        startRepeating(interval, [weak = std::weak_ptr<OnceFromRepeating::State>(state)] {
            // Holds the state for the whole tick, even if the handle is destroyed meanwhile.
            const auto state = weak.lock();
            // An empty timer pointer means that the shot was fired or cancelled, so a late tick
            // does nothing.
            if (!state || !state->repeating) {
                return;
            }
            // Moved to a local first, because dropping the timer may destroy this very callback;
            // after that only locals are used.
            std::function<void()> fire = std::move(state->fire);
            state->repeating.reset();
            fire();
        });
    return std::make_unique<OnceFromRepeating>(std::move(state));
}

std::unique_ptr<RepeatingTimer> QtTimerFactory::startOnce(std::chrono::milliseconds interval,
                                                          std::function<void()> fire) {
    return std::make_unique<QtOnceTimer>(interval, std::move(fire));
}

std::unique_ptr<RepeatingTimer> QtTimerFactory::startRepeating(std::chrono::milliseconds interval,
                                                               std::function<void()> tick) {
    return std::make_unique<QtRepeatingTimer>(interval, std::move(tick));
}

class ManualTimerFactory::Timer final : public RepeatingTimer {
  public:
    explicit Timer(std::shared_ptr<Entry> entry) : entry_(std::move(entry)) {}
    // Only marks the entry as stopped; it stays in the factory's list.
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
    for (const auto& entry : entries) {
        // Checked at each turn, because an earlier tick may have stopped this timer. One started
        // during the pass waits for the next call.
        if (entry->running) {
            entry->tick();
        }
    }
}

// Fires every running timer with exactly this interval, so two of 500 ms both tick. The list is
// copied for the same reason as in fireAll.
void ManualTimerFactory::fire(std::chrono::milliseconds interval) {
    const auto entries = entries_;
    for (const auto& entry : entries) {
        if (entry->running && entry->interval == interval) {
            entry->tick();
        }
    }
}

// Intervals come in starting order, and equal ones are repeated.
std::vector<std::chrono::milliseconds> ManualTimerFactory::runningIntervals() const {
    std::vector<std::chrono::milliseconds> intervals;
    for (const auto& entry : entries_) {
        if (entry->running) {
            intervals.push_back(entry->interval);
        }
    }
    return intervals;
}

// Stopped timers are included, so this is the full record of what was started.
std::vector<std::chrono::milliseconds> ManualTimerFactory::startedIntervals() const {
    std::vector<std::chrono::milliseconds> intervals;
    for (const auto& entry : entries_) {
        intervals.push_back(entry->interval);
    }
    return intervals;
}

} // namespace mivo::devices
