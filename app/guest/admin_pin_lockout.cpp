/*
 * Counts wrong PINs in a row and turns the fifth into a refusal that lasts until a stored time.
 */
#include "app/guest/admin_pin_lockout.h"

namespace mivo::guest {

AdminPinLockout& AdminPinLockout::instance() {
    static AdminPinLockout lockout;
    return lockout;
}

bool AdminPinLockout::locked(support::Clock::TimePoint now) const {
    return now < lockedUntil_;
}

void AdminPinLockout::recordWrong(support::Clock::TimePoint now) {
    if (++wrongInARow_ < kWrongInARow) {
        return;
    }
    // Counting restarts at once, so after the lockout another five are needed.
    wrongInARow_ = 0;
    lockedUntil_ = now + kLockout;
}

void AdminPinLockout::recordRight() {
    wrongInARow_ = 0;
}

} // namespace mivo::guest
