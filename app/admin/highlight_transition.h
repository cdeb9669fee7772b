#pragma once

#include "app/support/clock.h"
#include "app/support/timer_factory.h"

#include <chrono>
#include <functional>
#include <memory>

namespace mivo::admin {

// How strongly a tab or sidebar entry is lit, moving from where it was to where it goes over
// 200 ms when the selection changes. Frames come from the timer factory and read the clock, so a
// test sets the moment with a manual clock and fires the frame by hand; with animations off, or
// with nothing to move, it is at its end at once.
class HighlightTransition {
  public:
    static constexpr std::chrono::milliseconds kDuration{200};
    static constexpr std::chrono::milliseconds kFrameInterval{16};

    struct Motion {
        support::TimerFactory* timers = nullptr;
        const support::Clock* clock = nullptr;
        // Animations off (or no timers and clock): every change lands at once.
        bool still = true;
    };

    HighlightTransition(double from, double to, const Motion& motion,
                        std::function<void()> onFrame);

    // 0 (not lit) to 1 (lit).
    double value() const { return value_; }
    bool running() const { return frame_ != nullptr; }

  private:
    void tick();

    double from_;
    double to_;
    double value_;
    const support::Clock* clock_ = nullptr;
    support::Clock::TimePoint startedAt_{};
    std::function<void()> onFrame_;
    std::unique_ptr<support::RepeatingTimer> frame_;
};

} // namespace mivo::admin
