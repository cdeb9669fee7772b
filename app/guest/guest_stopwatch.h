#pragma once

#include "app/support/clock.h"

#include <QtGlobal>
#include <chrono>
#include <memory>

namespace mivo::guest {

// Milliseconds since the operation began, on the screen's clock: the elapsed_ms of the guest-flow
// log lines.
class Stopwatch {
  public:
    explicit Stopwatch(std::shared_ptr<const support::Clock> clock)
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
