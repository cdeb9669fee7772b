#pragma once

#include "app/devices/hardware_records.h"
#include "app/support/clock.h"

#include <memory>
#include <optional>

namespace mivo::devices {

// The last printer status that any screen obtained, so that the health monitor's heartbeat can
// carry it without asking the printer again.
class PrinterStatusTracker {
  public:
    static PrinterStatusTracker& instance();

    explicit PrinterStatusTracker(std::shared_ptr<const support::Clock> clock);

    // at: when it was observed; now when absent.
    void record(const PrinterStatus& status,
                std::optional<support::Clock::TimePoint> at = std::nullopt);

    const std::optional<PrinterStatus>& lastStatus() const { return status_; }
    const std::optional<support::Clock::TimePoint>& observedAt() const { return observedAt_; }

  private:
    std::shared_ptr<const support::Clock> clock_;
    std::optional<PrinterStatus> status_;
    std::optional<support::Clock::TimePoint> observedAt_;
};

} // namespace mivo::devices
