#include "app/shell/repeating_motion.h"

#include <cmath>

namespace mivo::shell {

RepeatingMotion::RepeatingMotion(std::chrono::milliseconds period, support::TimerFactory& timers,
                                 const support::Clock& clock, std::function<void()> onFrame)
    : period_(period), timers_(timers), clock_(clock), onFrame_(std::move(onFrame)) {}

void RepeatingMotion::start() {
    if (running()) {
        return;
    }
    startedAt_ = clock_.now();
    startValue_ = value_;
    frameTimer_ = timers_.startRepeating(kFrameInterval, [this] {
        const double value = valueNow();
        if (value == value_) {
            return;
        }
        value_ = value;
        onFrame_();
    });
}

void RepeatingMotion::stop() {
    // The value stays the one last drawn, so that the picture does not jump when it stops.
    frameTimer_.reset();
}

double RepeatingMotion::valueNow() const {
    const std::chrono::duration<double, std::milli> elapsed = clock_.now() - startedAt_;
    const double cycles = startValue_ + elapsed.count() / double(period_.count());
    // floor keeps the value in [0, 1) even when the wall clock was set back.
    return cycles - std::floor(cycles);
}

} // namespace mivo::shell
