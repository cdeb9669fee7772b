#pragma once

#include "app/shell/route_observer.h"
#include "app/support/clock.h"

#include <memory>

namespace mivo::devices {
class ErrorReporter;
}

namespace mivo::shell {

// Leaves every route change as a breadcrumb (category "navigation") with the error-reporting
// client, so that a report shows the screens that led up to it:
//   "push to=<route> from=<previous>"
class ErrorReporterRouteObserver final : public RouteObserver {
  public:
    // reporter: nullptr takes the process's client at each change (none: the change is dropped).
    explicit ErrorReporterRouteObserver(
        devices::ErrorReporter* reporter = nullptr,
        std::shared_ptr<const support::Clock> clock = std::make_shared<support::SystemClock>());

    void routeChanged(const RouteChange& change) override;

  private:
    devices::ErrorReporter* const reporter_;
    const std::shared_ptr<const support::Clock> clock_;
};

} // namespace mivo::shell
