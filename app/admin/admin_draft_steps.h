#pragma once

#include "app/support/task_guard.h"
#include "app/support/timer_factory.h"

#include <QString>
#include <chrono>
#include <functional>
#include <memory>

namespace mivo::admin {

class AdminConsoleState;

// What the layout set's and the screen design's drafts do alike.

// The id of the console's current event, empty without one.
QString currentEventId(const AdminConsoleState& console);

// Replaces the draft's pending store with one due after the delay, for the event and the event
// context open now; when it is due, the timer field is cleared before store runs.
void restartDraftTimer(
    AdminConsoleState& console, std::unique_ptr<support::RepeatingTimer>& timer,
    std::chrono::milliseconds delay,
    std::function<void(const QString& eventId, const support::TaskTicket&)> store);

// After a stored draft whose context still matches: the cloud sync is asked to run, and the
// status says the draft is saved (locally only while a cloud push is outstanding).
void announceDraftStored(AdminConsoleState& console);

} // namespace mivo::admin
