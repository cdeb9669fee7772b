#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace mivo::devices {

// A running periodic timer; destroying it stops it.
class RepeatingTimer {
  public:
    virtual ~RepeatingTimer() = default;
};

// Makes the periodic timers of the device client, so that tests can fire them by hand.
class TimerFactory {
  public:
    virtual ~TimerFactory() = default;
    // Calls tick every interval on the calling thread's event loop until the timer is destroyed.
    virtual std::unique_ptr<RepeatingTimer> startRepeating(std::chrono::milliseconds interval,
                                                           std::function<void()> tick) = 0;
    // Calls fire once, after interval, unless the timer is destroyed first. By default a
    // repeating timer stopped at its first tick, so a factory that fires timers by interval
    // fires one-shots the same way.
    virtual std::unique_ptr<RepeatingTimer> startOnce(std::chrono::milliseconds interval,
                                                      std::function<void()> fire);
};

// Timers of the Qt event loop (QTimer).
class QtTimerFactory final : public TimerFactory {
  public:
    std::unique_ptr<RepeatingTimer> startRepeating(std::chrono::milliseconds interval,
                                                   std::function<void()> tick) override;
    // A single-shot QTimer: a QTimer is not destroyed from inside its own timeout.
    std::unique_ptr<RepeatingTimer> startOnce(std::chrono::milliseconds interval,
                                              std::function<void()> fire) override;
};

// Timers that tick only when fireAll is called; they remember their interval.
class ManualTimerFactory final : public TimerFactory {
  public:
    std::unique_ptr<RepeatingTimer> startRepeating(std::chrono::milliseconds interval,
                                                   std::function<void()> tick) override;

    // Ticks every timer that is still running, once.
    void fireAll();
    // Ticks, once, every running timer of this interval.
    void fire(std::chrono::milliseconds interval);
    // The intervals of the timers that are still running.
    std::vector<std::chrono::milliseconds> runningIntervals() const;
    // The intervals of every timer started so far, stopped ones too, in the order of starting.
    std::vector<std::chrono::milliseconds> startedIntervals() const;

  private:
    struct Entry {
        std::chrono::milliseconds interval;
        std::function<void()> tick;
        bool running = true;
    };
    class Timer;

    std::vector<std::shared_ptr<Entry>> entries_;
};

} // namespace mivo::devices
