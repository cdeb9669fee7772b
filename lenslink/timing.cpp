/*
 * Multiplies a wait by the scale in floating-point milliseconds, so a scale of 0.5 turns 2500 ms
 * into 1250 ms; 1.0 skips the arithmetic.
 */
#include "lenslink/timing.h"

#include <thread>

namespace lenslink {

Timing::Clock::duration Timing::scaled(std::chrono::milliseconds shipping) const {
    if (scale_ == 1.0) {
        return shipping;
    }
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double, std::milli>(static_cast<double>(shipping.count()) * scale_));
}

void Timing::sleep(std::chrono::milliseconds shipping) const {
    std::this_thread::sleep_for(scaled(shipping));
}

} // namespace lenslink
