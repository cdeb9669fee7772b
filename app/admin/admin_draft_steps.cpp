/*
 * Holds the steps by which a console draft is stored after a delay and its success is reported.
 * Each edit can push the pending store back, and when the timer fires, the store callback gets the
 * event id and context ticket captured when it was armed, not those open at that moment. Once the
 * store has succeeded, the sync is started and the status is set.
 */
#include "app/admin/admin_draft_steps.h"

#include "app/admin/admin_console_state.h"
#include "app/admin/admin_sync_scope.h"
#include "app/l10n/app_localizations.h"

namespace mivo::admin {

// Both a missing snapshot and a snapshot without a current event give the empty string.
QString currentEventId(const AdminConsoleState& console) {
    const auto& snapshot = console.snapshot();
    return snapshot && snapshot->currentEvent ? snapshot->currentEvent->id : QString();
}

void restartDraftTimer(
    AdminConsoleState& console, std::unique_ptr<support::RepeatingTimer>& timer,
    std::chrono::milliseconds delay,
    std::function<void(const QString& eventId, const support::TaskTicket&)> store) {
    const QString eventId = currentEventId(console);
    const support::TaskTicket context = console.eventContext().current();
    std::unique_ptr<support::RepeatingTimer>* const field = &timer;
    // Dropping the old timer first cancels its store, so a burst of edits ends in a single store,
    // one delay after the last of them.
    timer.reset();
    timer = console.timers().startOnce(delay, [field, eventId, context, store] {
        // Resetting the field destroys this callback: what it needs is taken first.
        std::unique_ptr<support::RepeatingTimer>* const due = field;
        const QString id = eventId;
        const support::TaskTicket ticket = context;
        const auto run = store;
        due->reset();
        run(id, ticket);
    });
}

void announceDraftStored(AdminConsoleState& console) {
    if (AdminSyncScope* scope = console.syncScope()) {
        // The cycle runs on by itself; the store does not wait for the cloud.
        QCoro::Task<> syncing = scope->syncNow();
    }
    const l10n::AppLocalizations& texts = console.texts();
    // Read after the sync was started: a QCoro task runs at once up to its first suspension, so
    // the status reflects what that part did.
    const bool pending = console.cloudSyncPending();
    console.setStatus(pending ? texts.adminStatusSavedLocallySyncPending()
                              : texts.adminStatusSaved(),
                      pending ? AdminStatusTone::info : AdminStatusTone::success);
}

} // namespace mivo::admin
