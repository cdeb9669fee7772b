/*
 * Keeps the newest status with the time of its observation, each record replacing the last.
 */
#include "app/devices/printer_status_tracker.h"

namespace mivo::devices {

PrinterStatusTracker& PrinterStatusTracker::instance() {
    // Never deleted, so it stays usable while other statics are destroyed at exit.
    static auto* tracker = new PrinterStatusTracker(std::make_shared<support::SystemClock>());
    return *tracker;
}

PrinterStatusTracker::PrinterStatusTracker(std::shared_ptr<const support::Clock> clock)
    : clock_(std::move(clock)) {}

void PrinterStatusTracker::record(const PrinterStatus& status,
                                  std::optional<support::Clock::TimePoint> at) {
    status_ = status;
    // The clock is read even when a time is given.
    observedAt_ = at.value_or(clock_->now());
}

} // namespace mivo::devices
