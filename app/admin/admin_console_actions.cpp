// The console's one action wrapper and its reactions to the cloud sync's results.
#include "app/admin/admin_console_state.h"
#include "app/admin/admin_failure_texts.h"
#include "app/admin/admin_sync_scope.h"
#include "app/devices/handled_error_reporter.h"
#include "app/l10n/app_localizations.h"
#include "app/storage/booth_repository_exception.h"
#include "app/storage/event_store.h"

namespace mivo::admin {

QCoro::Task<> AdminConsoleState::run(std::function<QCoro::Task<>()> action) {
    // One action at a time: a second one is dropped without a word.
    if (busy_ || !shown()) {
        co_return;
    }
    const support::TaskTicket alive = shown_.current();
    busy_ = true;
    announce();
    std::optional<QString> failure;
    try {
        QCoro::Task<> running = action();
        co_await running;
    } catch (const storage::BoothRepositoryException& error) {
        devices::reportHandledError(error, QString(), QStringLiteral("admin.action"));
        if (alive) {
            failure = storage::repositoryErrorMessage(error, texts());
        }
    } catch (...) {
        // Anything else in the operator's words, never the exception's own text.
        failure = failureText(actionFailures(), texts(), std::current_exception(),
                              QStringLiteral("admin.action"));
    }
    if (!alive) {
        co_return;
    }
    if (failure) {
        writeStatus(*failure, AdminStatusTone::error);
    }
    busy_ = false;
    announce();
    // A result that came while the action ran was held back; it is handled now.
    onSyncResult();
}

void AdminConsoleState::onSyncResult() {
    if (!shown() || !syncResults_) {
        return;
    }
    const std::shared_ptr<const cloud::EventSyncResult> result = syncResults_->lastResult();
    if (!result || result == lastSyncResult_) {
        return;
    }
    if (cloudSyncPending_ && result->eventsPushed > 0) {
        cloudSyncPending_ = false;
        writeStatus(texts().adminStatusSaved(), AdminStatusTone::success);
        announce();
    }
    const bool changedNothing = result->eventsPushed == 0 && result->eventsPulled == 0 &&
                                result->promptsPushed == 0 && result->promptsApplied == 0 &&
                                !result->galleryChanged;
    if (changedNothing || busy_) {
        return;
    }
    lastSyncResult_ = result;
    if (area_ == AdminArea::gallery && (result->galleryChanged || result->eventsPulled > 0) &&
        parts_.reloadGallery) {
        parts_.reloadGallery();
    }
    if (area_ == AdminArea::events && result->eventsPulled > 0) {
        // Nobody awaits this reload, so its failure is reported here.
        const auto reloadQuietly = [](AdminConsoleState* state, QString status) -> QCoro::Task<> {
            try {
                QCoro::Task<> reload = state->loadSelectedEventData(false, false, status);
                co_await reload;
            } catch (const std::exception& error) {
                devices::reportHandledError(error, QString(), QStringLiteral("admin.load"));
            }
        };
        QCoro::Task<> reloading = reloadQuietly(this, status_);
    }
    if (result->eventsPulled > 0 && parts_.refreshResolvedAssetPaths) {
        parts_.refreshResolvedAssetPaths();
    }
    if (result->promptsApplied > 0 && parts_.reloadPromptLibrary) {
        parts_.reloadPromptLibrary();
    }
}

QCoro::Task<bool> AdminConsoleState::hasPendingCloudSync() {
    try {
        for (const cloud::BoothEventSyncRecord& record : inputs_.events.listEventsForSync()) {
            if (record.syncDirty) {
                co_return true;
            }
        }
        co_return false;
    } catch (const std::exception&) {
        // The store could not tell; the console keeps what it knew.
    }
    co_return cloudSyncPending_;
}

} // namespace mivo::admin
