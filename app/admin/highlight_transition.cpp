/*
 * Moves a value linearly between two levels by elapsed clock time, so late or dropped frames do
 * not stretch the transition.
 */
#include "app/admin/highlight_transition.h"

#include <algorithm>

namespace mivo::admin {

HighlightTransition::HighlightTransition(double from, double to, const Motion& motion,
                                         std::function<void()> onFrame)
    : from_(from), to_(to), value_(to), clock_(motion.clock), onFrame_(std::move(onFrame)) {
    if (from == to || motion.still || !motion.timers || !motion.clock) {
        return;
    }
    value_ = from;
    startedAt_ = clock_->now();
    frame_ = motion.timers->startRepeating(kFrameInterval, [this] { tick(); });
}

void HighlightTransition::tick() {
    const double elapsed =
        std::chrono::duration<double, std::milli>(clock_->now() - startedAt_).count();
    const double progress = std::clamp(elapsed / double(kDuration.count()), 0.0, 1.0);
    // From 0 to 1, 50 ms after the start, this gives 50 / 200 = 0.25.
    value_ = from_ + (to_ - from_) * progress;
    if (progress >= 1.0) {
        // Stopped before the callback, so running() is already false in the last frame.
        frame_.reset();
    }
    if (onFrame_) {
        onFrame_();
    }
}

} // namespace mivo::admin
