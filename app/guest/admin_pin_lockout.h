#pragma once

#include "app/support/clock.h"

#include <chrono>

namespace mivo::guest {

// The count of wrong admin PINs in a row behind the guest screen's PIN pad, one for the process:
// the pad sits behind a button that every guest can see, so after five wrong PINs in a row every
// PIN entered in the next minute is refused unchecked, which keeps a guest from trying PINs until
// one fits. It is kept across screens (the operator menu and the staff checks of the payments
// ask through the same pad) and forgotten when the program ends. A right PIN clears the count.
// The times are those of the screen that asks; UI thread only.
class AdminPinLockout {
  public:
    static constexpr int kWrongInARow = 5;
    static constexpr std::chrono::seconds kLockout{60};

    // The booth's one count.
    static AdminPinLockout& instance();

    // Within the minute after the fifth wrong PIN in a row: the entered PIN is not checked.
    bool locked(support::Clock::TimePoint now) const;
    // A checked PIN was wrong; the fifth in a row starts the lockout (and a new count).
    void recordWrong(support::Clock::TimePoint now);
    // A checked PIN was right.
    void recordRight();

    int wrongInARow() const { return wrongInARow_; }

  private:
    int wrongInARow_ = 0;
    support::Clock::TimePoint lockedUntil_{};
};

} // namespace mivo::guest
