#pragma once

#include "app/support/clock.h"
#include "app/support/timer_factory.h"

#include <chrono>
#include <functional>
#include <memory>

namespace mivo::shell {

// An animation value that runs from 0 to 1 over its period and then starts again at 0 (never
// backwards). While it runs, a frame tick of the timer factory reads the clock and calls back, so
// that a test sets the moment with a manual clock and fires the tick by hand. Stopped, it keeps
// its value; started again, it goes on from there.
class RepeatingMotion {
  public:
    // The frame tick, about sixty a second.
    static constexpr std::chrono::milliseconds kFrameInterval{16};

    RepeatingMotion(std::chrono::milliseconds period, support::TimerFactory& timers,
                    const support::Clock& clock, std::function<void()> onFrame);

    bool running() const { return frameTimer_ != nullptr; }
    // The value at the last frame (or where it was stopped), 0 <= value < 1.
    double value() const { return value_; }

    // Starts repeating from the current value; nothing when already running.
    void start();
    // Stops at the value of the last frame.
    void stop();

  private:
    double valueNow() const;

    std::chrono::milliseconds period_;
    support::TimerFactory& timers_;
    const support::Clock& clock_;
    std::function<void()> onFrame_;
    std::unique_ptr<support::RepeatingTimer> frameTimer_;
    support::Clock::TimePoint startedAt_{};
    double startValue_ = 0;
    double value_ = 0;
};

} // namespace mivo::shell
