/*
 * Leads each change of the screen design along one path: permission, history, console state,
 * sharing, then a timer whose end stores the draft. Undo and redo enter the same path with a
 * design taken from the history, so they are shared and stored like edits. The design itself stays
 * in the console, and the store reads it from there when it runs.
 */
#include "app/admin/admin_screens_area.h"

#include "app/admin/admin_console_state.h"
#include "app/admin/admin_draft_steps.h"
#include "app/admin/admin_event_collaboration.h"
#include "app/admin/admin_event_saving.h"
#include "app/devices/handled_error_reporter.h"
#include "app/l10n/app_localizations.h"
#include "app/storage/event_store.h"

namespace mivo::admin {

namespace {

std::string prettyText(const design::ScreenDesignConfig& design) {
    return design.toPrettyJson();
}

} // namespace

AdminScreensArea::AdminScreensArea(AdminConsoleState& console)
    : console_(console),
      history_(console.screenUndoAnchor(), console.screenUndo(), console.screenRedo(), prettyText) {
    // Called without an event or context, so it stores for those open at that moment. It captures
    // this, so it may run only while this object lives.
    console_.parts().screenDraft.persist = [this] { return persistScreenDraft(); };
}

void AdminScreensArea::changeScreenDesign(design::ScreenDesignConfig design, bool clearRedo,
                                          bool recordHistory) {
    // Ignored while a co-editor's state is applied; refused with a status under another lease.
    if (!console_.eventCollaboration().mayEditScreens()) {
        return;
    }
    // Must come before setScreenDesign, as the history needs the design from before the edit.
    history_.noteChange(console_.screenDesign(), clearRedo, recordHistory);
    console_.setScreenDesign(std::move(design));
    console_.eventCollaboration().screensEdited();
    AdminScreensArea* const self = this;
    // Each edit starts the wait again: edits at 0, 300 and 600 ms lead to one store at about 1150
    // ms.
    restartDraftTimer(console_, console_.screenDraftTimer(), kDraftDelay,
                      [self](const QString& eventId, const support::TaskTicket& context) {
                          QCoro::Task<bool> storing = self->persistScreenDraft(eventId, context);
                      });
}

void AdminScreensArea::undoScreen() {
    if (std::optional<design::ScreenDesignConfig> target =
            history_.takeUndo(console_.screenDesign())) {
        // The first false keeps the redo steps, the second keeps the undo from being recorded as a
        // new edit.
        changeScreenDesign(std::move(*target), false, false);
    }
}

void AdminScreensArea::redoScreen() {
    if (std::optional<design::ScreenDesignConfig> target =
            history_.takeRedo(console_.screenDesign())) {
        changeScreenDesign(std::move(*target), false, false);
    }
}

QCoro::Task<bool>
AdminScreensArea::persistScreenDraft(std::optional<QString> expectedEventId,
                                     std::optional<support::TaskTicket> expectedContext) {
    const QString eventId = expectedEventId.value_or(currentEventId(console_));
    const support::TaskTicket context = expectedContext.value_or(console_.eventContext().current());
    AdminEventSaving& saving = console_.eventSaving();
    // No open event or a context that has gone counts as success, as there is nothing left to
    // store.
    if (eventId.isEmpty() || !saving.matchesEventContext(eventId, context)) {
        co_return true;
    }
    history_.commitAnchor(console_.screenDesign());
    const QString pretty = QString::fromStdString(console_.screenDesign().toPrettyJson());
    try {
        console_.inputs().events.updateScreenDesignJson(pretty);
        // Asked again after the write, so that the baseline of another event is not overwritten
        // with this design.
        if (!saving.matchesEventContext(eventId, context)) {
            co_return true;
        }
        console_.setSavedScreenDesignJson(pretty);
    } catch (const std::exception& error) {
        devices::reportHandledError(error, QString(), QStringLiteral("admin.save_screen"),
                                    {{"event_id", eventId.toStdString()}});
        // The failure is reported in any case, but the status line belongs to the event now open.
        if (saving.matchesEventContext(eventId, context)) {
            console_.setStatus(console_.texts().adminStatusScreensAutosaveFailed(),
                               AdminStatusTone::error);
        }
        co_return false;
    }
    // Reached only after a successful write, since the failure path has returned by now.
    console_.eventCollaboration().publishSavedScreens();
    if (saving.matchesEventContext(eventId, context)) {
        announceDraftStored(console_);
    }
    co_return true;
}

} // namespace mivo::admin
