/*
 * Creates the objects behind the security area and the event start, and hooks them into the
 * console's parts as callbacks. Both objects are children of the console, so the raw pointers the
 * callbacks and the builder keep stay good as long as it lives. The start button's callback drops
 * its task, while the resume callback hands its task back to the caller. The returned builder
 * makes a new screen at each call, over the one settings object.
 */
#include "app/admin/admin_security_area.h"

#include "app/admin/admin_event_start.h"
#include "app/admin/admin_security_screen.h"
#include "app/devices/handled_error_reporter.h"

namespace mivo::admin {

namespace {

// The start button's start, which nobody awaits: its failure is reported here.
QCoro::Task<> startReported(AdminEventStart* start) {
    // An exception inside startEvent comes out at the co_await, so the await has to stand within
    // the try.
    try {
        QCoro::Task<> starting = start->startEvent();
        co_await starting;
    } catch (const std::exception& error) {
        devices::reportHandledError(error, QString(), QStringLiteral("admin.start_event"));
    }
}

} // namespace

AdminServiceScreen::ContentBuilder installSecurityArea(AdminServiceScreen& console,
                                                       AdminSecurityOptions options,
                                                       tutorial::TutorialController* tour) {
    AdminConsoleState& state = console.state();
    auto* settings = new AdminSecuritySettings(state, &console, std::move(options), &console);
    auto* start = new AdminEventStart(state, &console, &console);
    state.parts().startEvent = [start] { QCoro::Task<> starting = startReported(start); };
    // A plain lambda that returns a task, not a coroutine itself: its captures are read before it
    // returns. Without a snapshot it answers with a task that is already done, so the caller can
    // await either way.
    state.parts().resumeUnattendedEvent = [start, &state]() -> QCoro::Task<> {
        if (!state.snapshot()) {
            return []() -> QCoro::Task<> { co_return; }();
        }
        return start->maybeAutoResumeEvent(*state.snapshot());
    };
    return [settings, tour](AdminServiceScreen& view) -> QWidget* {
        return new AdminSecurityScreen(view.state(), *settings, tour);
    };
}

} // namespace mivo::admin
