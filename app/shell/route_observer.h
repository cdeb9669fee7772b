#pragma once

#include <QString>

namespace mivo::shell {

// One change of the navigator's routes, named by the routes' object names.
struct RouteChange {
    enum class Kind { push, pop, replace, dialogOpen, dialogClose };

    Kind kind;
    QString route;    // the page or dialog that came or went
    QString previous; // push, dialogOpen: what it covers; pop, dialogClose: what is now on top;
                      // replace: the page it took the place of

    bool operator==(const RouteChange&) const = default;
};

// The words of a change kind in breadcrumbs and test output ("push", "dialogOpen", ...).
QString routeChangeKindName(RouteChange::Kind kind);

// Hears every route change of the navigators it is added to, in order, after the change is made.
class RouteObserver {
  public:
    virtual ~RouteObserver() = default;
    virtual void routeChanged(const RouteChange& change) = 0;
};

} // namespace mivo::shell
