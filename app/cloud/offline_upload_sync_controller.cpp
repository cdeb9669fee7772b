/*
 * Sends the store's waiting photo uploads in passes and publishes a snapshot as each pass moves
 * along. start(), the timer and syncNow() all end up in runPass, which lets one pass at a time
 * through per controller; passBody resolves the upload config, loads the rows and hands them one
 * by one to sendRow. The passes hold the shared state rather than the controller, so the
 * controller may go away while a request is under way. Failures of a single upload end up in the
 * store and the log, while failures of the store itself mostly travel up through runPass to
 * whoever awaits it.
 */
#include "app/cloud/offline_upload_sync_controller.h"

#include "app/cloud/http_client.h"
#include "app/cloud/http_photo_upload_client.h"
#include "app/cloud/upload_failures.h"
#include "app/devices/booth_log.h"
#include "app/devices/handled_error_reporter.h"
#include "app/l10n/localizations.h"
#include "app/storage/session_photo_store.h"
#include "app/support/timer_factory.h"

#include <QFileInfo>
#include <exception>
#include <nlohmann/json.hpp>

namespace mivo::cloud {

namespace {

const l10n::AppLocalizations& texts() {
    return l10n::boothLocalizations();
}

QString truthText(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

nlohmann::ordered_json photoContext(const QString& photoId) {
    return {{"photo_id", photoId.toStdString()}};
}

// The endpoint and the token come from the config and the rest from the row, so a new config can
// be paired with the same row.
PhotoUploadRequest requestFor(const QueuedPhotoUpload& row, const CloudUploadConfig& config) {
    PhotoUploadRequest request;
    request.endpoint = config.endpoint;
    request.idToken = config.idToken;
    request.eventId = row.eventId;
    request.eventName = row.eventName;
    request.sessionId = row.sessionId;
    request.photoId = row.photoId;
    request.filePath = row.uploadPath;
    request.downloadCode = row.downloadCode;
    request.aiEnabled = false;
    request.aiUseSimplePrompt = true;
    request.uploadKind = row.effectiveUploadKind();
    return request;
}

} // namespace

namespace detail {

struct OfflineUploadSyncState {
    // Plain references: a running pass keeps this state alive after its controller is gone, so the
    // store and the client must outlive that pass too.
    storage::SessionPhotoStore& store;
    HttpPhotoUploadClient& client;
    std::shared_ptr<const CloudUploadAuth> cloudAuth;
    OfflineUploadSyncController::ChangeCallback onChange;
    std::shared_ptr<support::TimerFactory> timers;
    std::unique_ptr<support::RepeatingTimer> timer;
    // Tested and set in runPass with no suspension in between, which is enough to keep passes
    // apart on a single thread.
    bool running = false;
    // Once true it stays true.
    bool disposed = false;
    OfflineUploadSyncSnapshot snapshot;

    // Stores the snapshot before the callback runs, so a callback that asks the controller already
    // sees the new one. After disposal nothing is stored or announced.
    void setSnapshot(OfflineUploadSyncSnapshot next) {
        if (disposed) {
            return;
        }
        snapshot = std::move(next);
        if (onChange) {
            // The callback gets its own copy, since it may cause another publish that overwrites
            // the stored snapshot while it still reads.
            const OfflineUploadSyncSnapshot published = snapshot;
            onChange(published);
        }
    }

    // Counts the rows afresh each time, so it can fail whenever the store does.
    void publish(const QString& message, bool syncing) {
        setSnapshot({store.countRetryablePhotoUploads(), syncing, message});
    }
};

} // namespace detail

namespace {

using State = detail::OfflineUploadSyncState;

// A skipped row says nothing about the connection; endPass stops the loop although the photo
// itself went out.
enum class RowOutcome { uploaded, failed, skipped, endPass };

// One row: claimed in the store's set of uploads in flight for the whole attempt, so neither
// the other controller nor the store's reset of interrupted uploads touches it meanwhile.
QCoro::Task<RowOutcome> sendRow(std::shared_ptr<State> state, QueuedPhotoUpload row) {
    storage::SessionPhotoStore& store = state->store;
    if (!store.claimPhotoUpload(row.photoId)) {
        co_return RowOutcome::skipped; // another sender holds it
    }
    // Gives the claim back on every way out, including an exception from the store; otherwise the
    // row would stay claimed and later passes would skip it.
    struct Release {
        storage::SessionPhotoStore& store;
        QString photoId;
        ~Release() { store.releasePhotoUpload(photoId); }
    } release{store, row.photoId};

    // Checked before the row is marked as uploading, so a vanished file costs no request and does
    // not count as a failure of the connection.
    if (!QFileInfo::exists(row.uploadPath)) {
        store.markPhotoUploadMissing(row.photoId);
        co_return RowOutcome::skipped;
    }
    store.markPhotoUploading(row.photoId);

    HttpPhotoUploadClient* client = &state->client;
    // The config is a parameter, not a capture, so the request is built from the one that run()
    // hands over.
    auto upload = [client, row](CloudUploadConfig config) -> QCoro::Task<PhotoUploadResult> {
        auto sending = client->uploadPhoto(requestFor(row, config));
        PhotoUploadResult result = co_await sending;
        co_return PhotoUploadResult(result);
    };
    std::optional<PhotoUploadResult> result;
    // Carried out of the handler because the log text and the network test below both start from
    // the exception pointer.
    std::exception_ptr failure;
    try {
        auto attempt = state->cloudAuth->run(std::move(upload));
        result = co_await attempt;
    } catch (...) {
        failure = std::current_exception();
    }

    const nlohmann::ordered_json context = photoContext(row.photoId);
    if (failure) {
        const devices::HandledError error = handledErrorOf(failure);
        // Both texts go into one arg call, so a percent sequence inside the first is not taken for
        // the second's place marker.
        devices::authLog(QStringLiteral("offline sync: upload failed photo=%1 error=\"%2\"")
                             .arg(row.photoId, error.text));
        // Being offline is an expected state: it is logged, stored on the row and counted towards
        // the limit, but not reported as an error.
        if (!isNetworkFailure(failure)) {
            devices::reportHandledError(error, QString(), QStringLiteral("photo.offline_upload"),
                                        context);
        }
        // A status that cannot be saved is only reported; the row still counts as failed, so the
        // limit keeps working.
        try {
            store.markPhotoUploadFailed(row.photoId, error.text);
        } catch (const std::exception& persist) {
            devices::reportHandledError(persist, QString(),
                                        QStringLiteral("photo.persist_upload_failure"), context);
        }
        co_return RowOutcome::failed;
    }
    // The photo has arrived by now, so trouble here is no upload failure. It ends the pass, since
    // further photos would be sent without a dependable way to record them.
    try {
        store.markPhotoUploaded(row.photoId, result->downloadUrl);
    } catch (const std::exception& persist) {
        devices::reportHandledError(persist, QString(), QStringLiteral("photo.persist_uploaded"),
                                    context);
        devices::authLog(QStringLiteral("offline sync: uploaded photo=%1 but local status could "
                                        "not be saved error=\"%2\"")
                             .arg(row.photoId, QString::fromStdString(persist.what())));
        co_return RowOutcome::endPass;
    }
    co_return RowOutcome::uploaded;
}

// The pass itself; the caller clears the running mark afterwards.
QCoro::Task<> passBody(std::shared_ptr<State> state) {
    state->publish(texts().syncInProgress(), true);
    // Comes before the rows are loaded, so an upload put back into the queue here can go out in
    // this same pass.
    state->store.resetInterruptedUploads();

    std::optional<CloudUploadConfig> config;
    if (state->cloudAuth) {
        auto resolving = state->cloudAuth->resolve();
        config = co_await resolving;
    }
    // The login state is asked for only to pick the message: a session without a usable config
    // waits for the internet, while no session or no auth bundle asks for a sign-in.
    if (!config || !config->isConfigured()) {
        bool loggedIn = false;
        if (state->cloudAuth) {
            auto asking = state->cloudAuth->isLoggedIn();
            loggedIn = co_await asking;
        }
        devices::authLog(
            QStringLiteral("offline sync: no upload token (logged_in=%1) \u2014 pending=%2")
                .arg(truthText(loggedIn))
                .arg(state->store.countRetryablePhotoUploads()));
        state->publish(loggedIn ? texts().syncWaitingForInternet() : texts().syncSignInRequired(),
                       false);
        co_return;
    }

    const std::vector<QueuedPhotoUpload> rows = state->store.loadRetryablePhotoUploads();
    if (rows.empty()) {
        state->publish(texts().syncAllUploaded(), false);
        co_return;
    }
    int uploaded = 0;
    int failuresInARow = 0;
    for (const QueuedPhotoUpload& row : rows) {
        // Checked between rows only: a row already being sent runs to its end and still gets its
        // status stored.
        if (state->disposed) {
            co_return;
        }
        auto sending = sendRow(state, row);
        const RowOutcome outcome = co_await sending;
        if (outcome == RowOutcome::endPass) {
            break;
        }
        // Skipped rows leave the failure count alone, so failed, skipped, failed, failed still
        // reaches the limit of 3.
        if (outcome == RowOutcome::uploaded) {
            ++uploaded;
            failuresInARow = 0;
        } else if (outcome == RowOutcome::failed &&
                   ++failuresInARow >= kOfflineUploadFailureLimit) {
            devices::authLog(QStringLiteral("offline sync: stopping cycle after %1 consecutive "
                                            "failures (likely offline)")
                                 .arg(kOfflineUploadFailureLimit));
            break;
        }
    }
    if (state->disposed) {
        co_return;
    }
    const int remaining = state->store.countRetryablePhotoUploads();
    // Nothing left means finished even if this pass sent nothing, as when the only row's file was
    // gone. With 25 rows waiting and 20 sent, the message speaks of 5.
    const QString message = remaining == 0  ? texts().syncFinished()
                            : uploaded == 0 ? texts().syncPhotosWaitingForInternet()
                                            : texts().syncPartialItemsWaiting(remaining);
    // Set directly instead of through publish(), so the count shown is the one the message was
    // chosen by.
    state->setSnapshot({remaining, false, message});
}

QCoro::Task<> runPass(std::shared_ptr<State> state) {
    if (state->running || state->disposed) {
        co_return;
    }
    state->running = true;
    std::exception_ptr unexpected;
    try {
        auto pass = passBody(state);
        co_await pass;
    } catch (...) {
        unexpected = std::current_exception();
    }
    state->running = false;
    // Still syncing at this point means that the pass broke off before its closing snapshot; the
    // last message is kept and only the mark and the count change.
    if (!state->disposed && state->snapshot.syncing) {
        try {
            const QString message = state->snapshot.message;
            state->publish(message, false);
        } catch (...) {
            // A failure of the pass itself takes precedence over one from this closing publish.
            if (!unexpected) {
                unexpected = std::current_exception();
            }
        }
    }
    if (unexpected) {
        std::rethrow_exception(unexpected);
    }
}

// A pass that nobody awaits (the start and the timer): its failure is logged and reported here,
// since no caller is left to hear of it.
QCoro::Task<> passInBackground(std::shared_ptr<State> state) {
    std::exception_ptr failure;
    try {
        auto pass = runPass(state);
        co_await pass;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const devices::HandledError error = handledErrorOf(failure);
        devices::authLog(QStringLiteral("offline sync: pass failed error=\"%1\"").arg(error.text));
        devices::reportHandledError(error, QString(), QStringLiteral("photo.offline_sync"));
    }
}

// QCoro tasks start at once, so the pass runs up to its first suspension before this returns, and
// the change callback may already have been called.
void launch(const std::shared_ptr<State>& state) {
    (void)passInBackground(state); // runs on by itself; the task may be dropped
}

} // namespace

OfflineUploadSyncController::OfflineUploadSyncController(
    ChangeCallback onChange, storage::SessionPhotoStore& store, HttpPhotoUploadClient& uploadClient,
    std::shared_ptr<const CloudUploadAuth> cloudAuth, std::shared_ptr<support::TimerFactory> timers)
    : state_(std::make_shared<State>(
          State{store,
                uploadClient,
                std::move(cloudAuth),
                std::move(onChange),
                timers ? std::move(timers) : std::make_shared<support::QtTimerFactory>(),
                nullptr,
                false,
                false,
                {}})) {
    // Written past setSnapshot, so the callback is not called during construction. The count stays
    // 0 until a pass first asks the store.
    state_->snapshot = {0, false, texts().syncReady()};
}

OfflineUploadSyncController::~OfflineUploadSyncController() {
    dispose();
}

void OfflineUploadSyncController::start() {
    launch(state_);
    // Calling start() again asks for another pass but keeps the one timer.
    if (!state_->timer && !state_->disposed) {
        // The state owns the timer and the timer owns this callback; a strong pointer here would
        // keep all of them alive forever.
        const std::weak_ptr<detail::OfflineUploadSyncState> weak = state_;
        state_->timer = state_->timers->startRepeating(kOfflineUploadInterval, [weak] {
            if (const auto state = weak.lock()) {
                launch(state);
            }
        });
    }
}

QCoro::Task<> OfflineUploadSyncController::syncNow() {
    return runPass(state_);
}

// Repeating it changes nothing, so the destructor may follow an explicit call.
void OfflineUploadSyncController::dispose() {
    state_->disposed = true;
    state_->timer.reset();
}

// Refers to the live state: later publishes change what the reference shows, so copy it to keep a
// moment.
const OfflineUploadSyncSnapshot& OfflineUploadSyncController::snapshot() const {
    return state_->snapshot;
}

} // namespace mivo::cloud
