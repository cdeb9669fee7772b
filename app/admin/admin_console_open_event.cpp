// Opening an event from the event list: the store's current event changes, the console loads it
// and shows its detail; one open at a time.
#include "app/admin/admin_console_state.h"
#include "app/admin/admin_failure_texts.h"
#include "app/admin/admin_sync_scope.h"
#include "app/devices/handled_error_reporter.h"
#include "app/l10n/app_localizations.h"
#include "app/storage/booth_repository_exception.h"
#include "app/storage/event_store.h"

namespace mivo::admin {

void AdminConsoleState::clearUndoHistory() {
    layoutUndo_.clear();
    layoutRedo_.clear();
    screenUndo_.clear();
    screenRedo_.clear();
    layoutUndoAnchor_.reset();
    screenUndoAnchor_.reset();
}

void AdminConsoleState::showOpenedEvent(const QString& status, bool written) {
    if (written) {
        writeStatus(status, AdminStatusTone::success);
    } else {
        status_ = status;
    }
    setArea(AdminArea::eventDetail);
    updatePromptFastSync();
    if (parts_.setPreviewPump) {
        parts_.setPreviewPump(false);
    }
}

QCoro::Task<> AdminConsoleState::selectEvent(QString eventId) {
    if (!shown()) {
        co_return;
    }
    if (snapshot_ && snapshot_->currentEvent && snapshot_->currentEvent->id == eventId) {
        showOpenedEvent(status_, false);
        co_return;
    }
    if (openingEventId_) {
        co_return;
    }
    const support::TaskTicket alive = shown_.current();
    openingEventId_ = eventId;
    writeStatus(texts().adminStatusOpeningEvent(), AdminStatusTone::info);
    announce();
    std::optional<QString> failure;
    try {
        clearUndoHistory();
        QCoro::Task<> leaving = leaveCurrentEventContext();
        co_await leaving;
        inputs_.events.selectCurrentEvent(eventId);
        QCoro::Task<> loading =
            loadSelectedEventData(true, false, texts().adminStatusEventOpened());
        co_await loading;
        if (alive) {
            // The store leaves an event archived or deleted elsewhere as it was: the previous
            // event is still current, and the operator must not edit it believing it the one
            // they opened. The list, now reloaded, no longer offers the missing one.
            const bool opened =
                snapshot_ && snapshot_->currentEvent && snapshot_->currentEvent->id == eventId;
            if (opened) {
                showOpenedEvent(status_);
            } else {
                writeStatus(texts().svcSourceEventMissing(), AdminStatusTone::error);
            }
        }
    } catch (const storage::BoothRepositoryException& error) {
        devices::reportHandledError(error, QString(), QStringLiteral("admin.open_event"),
                                    {{"event_id", eventId.toStdString()}});
        failure = storage::repositoryErrorMessage(error, texts());
    } catch (...) {
        const shell::MessageKey key = openEventFailures().handleCurrent(
            QStringLiteral("admin.open_event"), {{"event_id", eventId.toStdString()}});
        failure = (texts().*key)();
    }
    if (!alive) {
        co_return;
    }
    if (failure) {
        writeStatus(*failure, AdminStatusTone::error);
    }
    openingEventId_.reset();
    announce();
}

} // namespace mivo::admin
