/*
 * Turns a route change into one breadcrumb: it picks the reporter, builds the message from the
 * kind and the two routes, stamps it with the clock's time and hands it over.
 */
#include "app/shell/error_reporter_route_observer.h"

#include "app/devices/error_reporter.h"

namespace mivo::shell {

QString routeChangeKindName(RouteChange::Kind kind) {
    switch (kind) {
    case RouteChange::Kind::push:
        return QStringLiteral("push");
    case RouteChange::Kind::pop:
        return QStringLiteral("pop");
    case RouteChange::Kind::replace:
        return QStringLiteral("replace");
    case RouteChange::Kind::dialogOpen:
        return QStringLiteral("dialogOpen");
    case RouteChange::Kind::dialogClose:
        return QStringLiteral("dialogClose");
    }
    // The switch has no default, so only a value outside the listed kinds gets here.
    return QString();
}

ErrorReporterRouteObserver::ErrorReporterRouteObserver(devices::ErrorReporter* reporter,
                                                       std::shared_ptr<const support::Clock> clock)
    : reporter_(reporter), clock_(std::move(clock)) {}

void ErrorReporterRouteObserver::routeChanged(const RouteChange& change) {
    devices::ErrorReporter* reporter = reporter_ ? reporter_ : devices::processErrorReporter();
    if (!reporter) {
        return;
    }
    devices::Breadcrumb breadcrumb;
    // One arg call with three strings fills the places in a single pass, so a "%1" inside a route
    // name is left as it is.
    breadcrumb.message = QStringLiteral("%1 to=%2 from=%3")
                             .arg(routeChangeKindName(change.kind), change.route, change.previous);
    breadcrumb.category = QStringLiteral("navigation");
    breadcrumb.timestamp = clock_->now();
    reporter->addBreadcrumb(breadcrumb);
}

} // namespace mivo::shell
