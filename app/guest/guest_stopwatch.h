#pragma once

#include "app/support/clock.h"

#include <QtGlobal>
#include <chrono>
#include <memory>

namespace mivo::guest {

// Milliseconds since a step of the guest screen began, on the screen's clock: the elapsed_ms of
// its log lines. Holds the clock, so it reads on after the screen has gone.
class GuestStopwatch {
  public:
    explicit GuestStopwatch(std::shared_ptr<const support::Clock> clock)
        : clock_(std::move(clock)), started_(clock_->now()) {}
    qint64 ms() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(clock_->now() - started_)
            .count();
    }

  private:
    std::shared_ptr<const support::Clock> clock_;
    support::Clock::TimePoint started_;
};

} // namespace mivo::guest
