/*
 * Packs a guest session's photos into a zip, uploads it, mirrors progress and outcome on the booth
 * screen, and mails the download code. A package job runs in order: zip, queue a row in the photo
 * store, claim that row, send, then run the AI step if the layout needs it, and finally settle
 * screen flags, payment and printing. These steps are coroutines that can outlive the screen, so
 * they work from a context copied at the start and check a lifetime ticket, and mostly the session
 * id too, before changing what is shown. Store rows are updated whether or not the guest is still
 * there. A retry and the e-mail take shorter paths of their own, which share the authorised call.
 */
#include "app/guest/guest_session_upload.h"

#include "app/cloud/cloud_upload_auth.h"
#include "app/cloud/http_photo_upload_client.h"
#include "app/cloud/offline_upload_sync_controller.h"
#include "app/cloud/upload_failures.h"
#include "app/design/errors.h"
#include "app/devices/booth_log.h"
#include "app/devices/booth_operation_registry.h"
#include "app/devices/handled_error_reporter.h"
#include "app/guest/guest_booth_screen_state.h"
#include "app/guest/guest_download_code.h"
#include "app/guest/guest_filter_choice.h"
#include "app/guest/guest_flow_reports.h"
#include "app/guest/guest_payment_orchestration.h"
#include "app/guest/guest_result_idle.h"
#include "app/guest/guest_session_finish.h"
#include "app/guest/guest_stopwatch.h"
#include "app/l10n/app_localizations.h"
#include "app/storage/prompt_library_store.h"
#include "app/storage/session_photo_store.h"

#include <algorithm>
#include <exception>

namespace mivo::guest {

namespace {

// Given to the operation registry as the expected duration of the tracked photo.upload operation,
// 120000 ms. The send in uploadPhoto is not tracked and does not use it.
constexpr std::chrono::milliseconds kUploadExpected{std::chrono::seconds(120)};

nlohmann::ordered_json photoContext(const QString& photoId) {
    return {{"photo_id", photoId.toStdString()}};
}

// Fills what both upload paths share. Endpoint and token are left out because sendUpload sets them
// for each attempt, and the download code and AI fields are up to the caller.
cloud::PhotoUploadRequest requestFor(const storage::CapturedPhotoRecord& record, QString filePath) {
    cloud::PhotoUploadRequest request;
    request.eventId = record.eventId;
    request.eventName = record.eventName;
    request.sessionId = record.sessionId;
    request.photoId = record.photoId;
    request.filePath = std::move(filePath);
    request.uploadKind = QStringLiteral("original");
    return request;
}

// Runs an upload function call through the operator's bundle (one retry after an expired token),
// or directly with the configuration when the screen has none.
template <typename Action>
auto runAuthorised(const std::shared_ptr<const cloud::CloudUploadAuth>& auth, Action action,
                   cloud::CloudUploadConfig config) {
    return auth ? auth->run(std::move(action), config) : action(config);
}

QCoro::Task<cloud::PhotoUploadResult> sendUpload(std::shared_ptr<const cloud::CloudUploadAuth> auth,
                                                 cloud::HttpPhotoUploadClient& client,
                                                 cloud::PhotoUploadRequest request,
                                                 cloud::CloudUploadConfig config) {
    // The action takes its configuration as an argument so that a second run gets the fresh token
    // and endpoint instead of the ones known when the upload was asked for.
    auto action =
        [&client, request](cloud::CloudUploadConfig used) -> QCoro::Task<cloud::PhotoUploadResult> {
        // A copy for each run, so a retry still finds the request whole. It is also made before
        // the first suspension: on the direct path the lambda object is gone once runAuthorised
        // returns, so nothing after the co_await may read a capture.
        cloud::PhotoUploadRequest sent = request;
        sent.endpoint = used.endpoint;
        sent.idToken = used.idToken;
        auto sending = client.uploadPhoto(std::move(sent));
        cloud::PhotoUploadResult result = co_await sending;
        co_return cloud::PhotoUploadResult(result);
    };
    auto running = runAuthorised(auth, std::move(action), std::move(config));
    cloud::PhotoUploadResult result = co_await running;
    co_return cloud::PhotoUploadResult(result);
}

// A plain counter without a lock, so steps have to start and end on one thread.
int runningStepCount = 0;

// Ends the claim on a photo row however the attempt ends.
struct ClaimRelease {
    storage::SessionPhotoStore& repository;
    QString photoId;
    ~ClaimRelease() { repository.releasePhotoUpload(photoId); }
};

} // namespace

// Held as a local of a coroutine, so the step counts across its suspensions until the frame ends,
// whether by return or by exception. It counts nested steps, not jobs: a package waiting in
// packageAfterFrame, packageStep and backgroundUpload at once adds 3.
GuestSessionUpload::RunningStep::RunningStep() {
    ++runningStepCount;
}

GuestSessionUpload::RunningStep::~RunningStep() {
    --runningStepCount;
}

GuestSessionUpload::GuestSessionUpload(GuestBoothScreenState& state, Services services)
    : state_(state), services_(std::move(services)) {}

bool GuestSessionUpload::uploadsWanted() const {
    return cloud::shouldUploadCloudCapture(state_.cloudEnabled(),
                                           services_.settings.uploadEndpoint);
}

QString GuestSessionUpload::downloadUrlForCode(const QString& code) const {
    return guest::downloadUrlForCode(services_.settings.publicSiteUrl, code);
}

// What a package step holds on to: the services, which outlive the screen, and the screen
// itself behind its ticket, which it touches only while the ticket holds.
struct GuestSessionUpload::StepContext {
    GuestBoothScreenState* state;
    support::TaskTicket alive;
    storage::SessionPhotoStore& repository;
    storage::PromptLibraryStore& promptLibrary;
    cloud::HttpPhotoUploadClient& client;
    std::shared_ptr<const cloud::CloudUploadAuth> auth;
    std::shared_ptr<const support::Clock> clock;
    QString publicSiteUrl;

    // The ticket is tested first because state may point to a destroyed screen. True means that
    // the screen exists and its result still belongs to this session; callers that need just the
    // screen test alive alone.
    bool sessionCurrent(const QString& sessionId) const {
        return alive && state->isSessionResultCurrent(alive, sessionId);
    }
    QString pageOf(const QString& code) const {
        return guest::downloadUrlForCode(publicSiteUrl, code);
    }
};

// Must be called while the screen exists. The store, prompt library and client are bound by
// reference, the authorisation and clock are shared, and the site address is copied, so a running
// step has no need to come back to this object for them.
GuestSessionUpload::StepContext GuestSessionUpload::stepContext() const {
    return StepContext{&state_,
                       state_.lifetime(),
                       services_.sessionPhotos,
                       services_.promptLibrary,
                       services_.uploadClient,
                       services_.cloudAuth,
                       state_.sharedClock(),
                       services_.settings.publicSiteUrl};
}

// Not a coroutine itself: the context is taken during the call, before the step can suspend.
QCoro::Task<> GuestSessionUpload::packageAndUploadLayout(LayoutPackageJob job) {
    return packageStep(stepContext(), std::move(job));
}

void GuestSessionUpload::packageAfterNextFrame(LayoutPackageJob job) {
    (void)packageAfterNextFrameTask(std::move(job)); // runs on by itself
}

// Context and frame task are both obtained here, while the screen is certainly there. Fetching
// them inside the coroutine after a suspension could reach a screen that has closed.
QCoro::Task<> GuestSessionUpload::packageAfterNextFrameTask(LayoutPackageJob job) {
    return packageAfterFrame(stepContext(), state_.afterNextFrame(), std::move(job));
}

int GuestSessionUpload::runningSteps() {
    return runningStepCount;
}

QCoro::Task<> GuestSessionUpload::packageAfterFrame(StepContext context, QCoro::Task<bool> frame,
                                                    LayoutPackageJob job) {
    const RunningStep running;
    // Drawn or not, the package is the session's: a screen that closed before its frame still
    // has its session packaged and uploaded.
    co_await frame;
    auto packaging = packageStep(std::move(context), std::move(job));
    co_await packaging;
}

// Skips zipping and queueing, so the zip must already lie at the plan's packagePath and the
// photo's row must already be queued for the claim to work on.
QCoro::Task<> GuestSessionUpload::uploadLayoutPackageInBackground(LayoutPackageJob job) {
    return backgroundUpload(stepContext(), std::move(job));
}

// Zips, records the path, queues the row and hands over to backgroundUpload. Failures of the zip
// or the queue are reported and turned into screen and payment state instead of reaching the
// caller as exceptions.
QCoro::Task<> GuestSessionUpload::packageStep(StepContext context, LayoutPackageJob job) {
    const RunningStep running;
    const GuestStopwatch watch(context.clock);
    const QString photoId = job.record.photoId;
    const QString sessionId = job.plan.sessionId;
    GuestBoothScreenState* const state = context.state;

    devices::guestFlowLog(QStringLiteral("layout_package start photo_id=%1 photos=%2")
                              .arg(photoId)
                              .arg(job.photos.size()));
    // Set after the zip has been awaited, so an exception at any point of zipping leaves it false
    // and takes the failure branch below.
    bool written = false;
    try {
        auto zipping = design::SessionPackageService::instance().createZip(
            job.plan.layoutPath, job.plan.packagePath, job.photos);
        co_await zipping;
        written = true;
    } catch (...) {
        reportGuestFailure(
            QStringLiteral("layout package"),
            QStringLiteral("layout_package zip_failed elapsed_ms=%1").arg(watch.ms()));
    }
    if (!written) {
        // The message and the end of the AI wait belong to this session's result, so they are
        // skipped once another guest is on the screen.
        if (context.sessionCurrent(sessionId)) {
            state->upload().showDownloadUnavailable();
            if (job.aiPending) {
                state->aiProcessing().endWithoutAi(job.event);
            }
        }
        // Payment needs a wider check: it is told as long as the screen exists, even if the
        // session has changed, and finds its order by the photo id.
        if (context.alive) {
            state->upload().paidHandOver(job.record);
        }
        co_return;
    }
    // Matched by photo id so the path cannot land in the next guest's session. uploadPhoto later
    // prefers this path to the record's layoutPath. It is set before the test for wanted uploads,
    // so a session without upload keeps its package path as well.
    if (context.alive && state->session().resultRecord &&
        state->session().resultRecord->photoId == photoId) {
        state->updateSession(
            [&](GuestSessionData& session) { session.packagePath = job.plan.packagePath; });
    }
    devices::guestFlowLog(
        QStringLiteral("layout_package zip_created elapsed_ms=%1").arg(watch.ms()));
    // Without an upload, or without a code to file it under, the job ends with the local zip and
    // no row is queued.
    if (!job.uploadsWanted || !job.downloadCode) {
        co_return;
    }

    bool failed = false;
    bool uploadStarted = false;
    try {
        // Must come before backgroundUpload, which claims this row. If the send then fails, the
        // row is what the offline queue can pick up.
        context.repository.queuePhotoUpload(photoId, *job.downloadCode, job.plan.packagePath,
                                            QStringLiteral("original"));
        devices::guestFlowLog(
            QStringLiteral("layout_package upload_queued elapsed_ms=%1").arg(watch.ms()));
        if (!job.downloadUrl) {
            job.downloadUrl = context.pageOf(*job.downloadCode);
        }
        // Set just before the call to tell two failures apart. If queuePhotoUpload throws, it is
        // still false and the branch below ends the AI wait; if backgroundUpload throws, it is
        // true and that wait is left alone, since the upload step settles it itself.
        uploadStarted = true;
        // Context and job are passed as copies because the failure branch below still needs them.
        auto uploading = backgroundUpload(context, job);
        co_await uploading;
    } catch (...) {
        reportGuestFailure(QStringLiteral("layout upload queue"),
                           QStringLiteral("layout_package queue_failed"));
        failed = true;
    }
    if (failed) {
        if (context.alive) {
            state->upload().paidHandOver(job.record);
        }
        if (context.sessionCurrent(sessionId)) {
            state->upload().showDownloadUnavailable();
            if (job.aiPending && !uploadStarted) {
                state->aiProcessing().endWithoutAi(job.event);
            }
        }
    }
}

// Claims the row, sends the package, runs the AI step where needed, then settles the session.
// Upload and AI failures are caught here, so the settling at the end is reached after success,
// after failure and when the row was claimed elsewhere.
QCoro::Task<> GuestSessionUpload::backgroundUpload(StepContext context, LayoutPackageJob job) {
    const RunningStep running;
    GuestBoothScreenState* const state = context.state;
    storage::SessionPhotoStore& repository = context.repository;
    const GuestStopwatch watch(context.clock);
    const QString photoId = job.record.photoId;
    const QString sessionId = job.plan.sessionId;
    // Built from the code alone, so there is an address to show even if the server has not
    // answered.
    const QString codePage = context.pageOf(job.downloadCode.value_or(QString()));
    const auto current = [&] { return context.sessionCurrent(sessionId); };
    // Dereferences state without a check, so it may be called only right after current() has
    // returned true.
    const auto showOffline = [&] {
        const l10n::AppLocalizations& strings = state->strings();
        const GuestBoothScreenState::ChangeBatch change(*state);
        state->updateSession([&](GuestSessionData& session) { session.downloadUrl = codePage; });
        state->setDownloadMessage(job.event.qrEnabled ? strings.uiOfflineQrMessage()
                                                      : strings.uiOfflineBackupMessage());
    };
    // Two flags because a failure can come before or after the package has arrived. uploaded
    // guards the row's status and picks the report's name; aiRan becomes true only if the AI step
    // returned without an exception.
    bool uploaded = false;
    bool aiRan = false;

    devices::guestFlowLog(
        QStringLiteral("layout_upload_background start photo_id=%1").arg(photoId));
    // The offline queue works on the same row: whoever claims it first sends the package, so
    // that it never goes twice at once. A row the queue holds is left to it.
    if (!repository.claimPhotoUpload(photoId)) {
        devices::guestFlowLog(
            QStringLiteral("layout_upload_background claimed_elsewhere elapsed_ms=%1")
                .arg(watch.ms()));
        // The guest sees the offline message and the code's page while the other holder sends.
        // uploaded stays false, and that is what payments are told below.
        if (current()) {
            showOffline();
        }
    } else {
        std::exception_ptr failure;
        {
            // Lives in the inner block, so the claim covers the AI step as well as the send, and
            // ends before the offline pass is requested. Moving syncNow into this block would ask
            // for a pass while the row is still held.
            const ClaimRelease release{repository, photoId};
            try {
                // Inside the try, so a store error here is handled like a failed upload instead of
                // skipping the settling.
                repository.markPhotoUploading(photoId);
                devices::guestFlowLog(
                    QStringLiteral("layout_upload_background marked_uploading elapsed_ms=%1")
                        .arg(watch.ms()));
                const AiPrompt prompt =
                    resolveLayoutAiPrompt(context.promptLibrary, job.event, job.aiPrompt);
                cloud::PhotoUploadRequest request = requestFor(job.record, job.plan.packagePath);
                request.downloadCode = job.downloadCode;
                // The same test with the same arguments decides below whether the AI step runs.
                // Change both together, or the request and the local step will disagree.
                request.aiEnabled = GuestBoothScreenState::layoutNeedsAi(job.layout, true);
                request.aiPrompt = prompt.text;
                request.aiUseSimplePrompt = prompt.simplePrompt;
                request.aiPhotoNumbers = aiPhotoNumbersOf(job.layout);
                auto tracked = devices::BoothOperationRegistry::instance().track(
                    QStringLiteral("photo.upload"),
                    sendUpload(context.auth, context.client, std::move(request), job.uploadConfig),
                    kUploadExpected);
                const cloud::PhotoUploadResult result = co_await tracked;
                // Set before anything else can throw. From here on a failure, for example in the
                // AI step, is reported as background processing and does not mark the row as
                // failed.
                uploaded = true;
                persistSuccessfulUpload(repository, result.downloadUrl, photoId);
                devices::guestFlowLog(
                    QStringLiteral("layout_upload_background upload_done elapsed_ms=%1")
                        .arg(watch.ms()));
                if (current()) {
                    const l10n::AppLocalizations& strings = state->strings();
                    const GuestBoothScreenState::ChangeBatch change(*state);
                    state->updateSession([&](GuestSessionData& session) {
                        session.downloadUrl = result.downloadUrl;
                    });
                    state->setDownloadMessage(job.event.qrEnabled
                                                  ? strings.guestPhotosReadyToDownload()
                                                  : strings.guestPhotosBackedUp());
                }
                // An AI layout hands over to the AI step, which a screen that has gone no
                // longer needs: it would only wait and stop.
                if (GuestBoothScreenState::layoutNeedsAi(job.layout, true) && context.alive) {
                    // Only the display depends on the session being current; the AI step itself
                    // starts as long as the screen exists.
                    if (current()) {
                        state->aiProcessing().showTransforming();
                    }
                    AiStepJob aiJob{
                        .uploadConfig = job.uploadConfig,
                        .downloadCode = job.downloadCode.value_or(QString()),
                        .event = job.event,
                        .layout = job.layout,
                        .photos = {},
                        .record = job.record,
                        .plan = job.plan,
                    };
                    for (const auto& [number, path] : job.photos) {
                        // Keyed by photo number: if a number came twice, the later path would
                        // replace the earlier one.
                        aiJob.photos[number] = path;
                    }
                    auto processing = devices::BoothOperationRegistry::instance().track(
                        QStringLiteral("ai.processing"),
                        state->aiProcessing().processAiLayoutPackage(std::move(aiJob)),
                        GuestAiProcessing::kExpected);
                    co_await processing;
                    aiRan = true;
                }
            } catch (...) {
                // Kept beyond the catch because it is needed twice: here for reporting and the
                // row, and again after the claim has been released.
                failure = std::current_exception();
            }
            if (failure) {
                const devices::HandledError error = cloud::handledErrorOf(failure);
                // Network failures are left out of the error reports, but they still mark the row
                // as failed and appear in the flow log.
                if (!cloud::isNetworkFailure(failure)) {
                    devices::reportHandledError(error, QString(),
                                                uploaded
                                                    ? QStringLiteral("photo.background_processing")
                                                    : QStringLiteral("photo.background_upload"),
                                                photoContext(photoId));
                }
                if (!uploaded) {
                    persistFailedUpload(repository, photoId, error.text);
                }
                devices::guestFlowLog(
                    QStringLiteral("layout_upload_background upload_failed elapsed_ms=%1 error=%2")
                        .arg(watch.ms())
                        .arg(quotedLogValue(error.text)));
            }
        }
        // The row is free again, so the pass asked for here can take it.
        if (failure) {
            if (current()) {
                showOffline();
            }
            // Asks for the screen and not the session, because the queue serves rows of earlier
            // guests too. offlineUploads may be null.
            if (context.alive && state->offlineUploads()) {
                (void)state->offlineUploads()->syncNow(); // runs on by itself
            }
        }
    }

    // Reached from each branch above. The busy flags are cleared first, before the follow-up steps
    // for idle, AI, payment and printing are called.
    if (current()) {
        state->updateSession([](GuestSessionData& session) {
            session.uploading = false;
            session.aiProcessing = false;
        });
        if (aiRan) {
            state->resultIdle().scheduleResultInactivity();
        } else if (job.aiPending) {
            // AI was announced but did not complete: the upload failed, the row was claimed
            // elsewhere, the AI step threw or the layout needed none. The wait has to be ended
            // here or the session would stay in it.
            state->aiProcessing().endWithoutAi(job.event);
        }
        // A terminal order's delivery follows the upload step.
        state->payments().uploadEnded(photoId, uploaded);
        // The finish printed at once unless the AI step was pending: one automatic print a
        // session, of the AI print when there is one.
        if (aiRan && job.aiPending && state->charge().mode != ChargeMode::terminal) {
            state->autoPrintIfEnabled(job.event);
        }
    } else if (context.alive && state->session().capturePlan &&
               state->session().capturePlan->sessionId == sessionId) {
        // The result is no longer current, but the capture plan is still this session's. Without
        // this the uploading flag would stay set, and uploadPhoto returns at once while it is.
        state->updateSession([](GuestSessionData& session) {
            session.uploading = false;
            session.aiProcessing = false;
        });
    }
    devices::guestFlowLog(
        QStringLiteral("layout_upload_background finish elapsed_ms=%1").arg(watch.ms()));
}

// Swallows store errors after reporting them. The package has already arrived, so an exception
// leaving here would send the caller down its failure path for a mere bookkeeping error.
void GuestSessionUpload::persistSuccessfulUpload(storage::SessionPhotoStore& repository,
                                                 const QString& downloadUrl,
                                                 const QString& photoId) {
    try {
        repository.markPhotoUploaded(photoId, downloadUrl);
    } catch (...) {
        const devices::HandledError error = devices::HandledError::current();
        devices::reportHandledError(error, QString(), QStringLiteral("photo.persist_uploaded"),
                                    photoContext(photoId));
        devices::guestFlowLog(
            QStringLiteral("upload succeeded but local status could not be saved photo_id=%1 "
                           "error=%2")
                .arg(photoId, quotedLogValue(error.text)));
    }
}

// Called while a failure is being handled. A second exception from the store is reported and
// stopped here, so that the caller still gets to its clean-up of the screen.
void GuestSessionUpload::persistFailedUpload(storage::SessionPhotoStore& repository,
                                             const QString& photoId, const QString& error) {
    try {
        repository.markPhotoUploadFailed(photoId, error);
    } catch (...) {
        devices::reportHandledError(devices::HandledError::current(), QString(),
                                    QStringLiteral("photo.persist_upload_failure"),
                                    photoContext(photoId));
    }
}

QCoro::Task<> GuestSessionUpload::retryUpload() {
    if (!state_.session().resultRecord) {
        co_return;
    }
    // The record is passed by value, so the upload keeps its own copy if the session is reset
    // while it waits.
    auto uploading = uploadPhoto(*state_.session().resultRecord);
    co_await uploading;
}

// Sends one record again without the AI step. The row is updated in both outcomes, while messages,
// address and flags change only if the record is still shown.
QCoro::Task<> GuestSessionUpload::uploadPhoto(storage::CapturedPhotoRecord record) {
    GuestBoothScreenState* const state = &state_;
    // The flag is shared with the package upload, so a retry during either one ends without
    // effect.
    if (state->session().uploading) {
        co_return;
    }
    const RunningStep running;
    const support::TaskTicket alive = state->lifetime();
    storage::SessionPhotoStore& repository = services_.sessionPhotos;
    cloud::HttpPhotoUploadClient& client = services_.uploadClient;
    const std::shared_ptr<const cloud::CloudUploadAuth> auth = services_.cloudAuth;
    const l10n::AppLocalizations& strings = state->strings();
    // The result on the screen is still this record's: a retry that ends after the guest left
    // must not put its address on the next guest's result.
    const auto shown = [&] {
        return alive && state->session().resultRecord &&
               state->session().resultRecord->photoId == record.photoId;
    };

    auto loading = state->sessionFinish().loadCloudConfig();
    const cloud::CloudUploadConfig config = co_await loading;
    // An unconfigured cloud changes just the message; the row and the uploading flag stay as they
    // were.
    if (!config.isConfigured()) {
        if (shown()) {
            state->setDownloadMessage(strings.uiOfflineQrMessage());
        }
        co_return;
    }
    if (shown()) {
        const GuestBoothScreenState::ChangeBatch change(*state);
        state->updateSession([](GuestSessionData& session) {
            session.uploading = true;
            // Drops the earlier address so that it is not offered while the new upload is under
            // way.
            session.downloadUrl.reset();
        });
        state->setDownloadMessage(strings.guestPreparingQrCode());
    }
    const QString filePath =
        state->session().packagePath && shown() ? *state->session().packagePath : record.layoutPath;
    // After the try exactly one of the two is set: result on success, failure on an exception. The
    // code below tests result alone and relies on failure being there otherwise.
    std::exception_ptr failure;
    std::optional<cloud::PhotoUploadResult> result;
    try {
        repository.markPhotoUploading(record.photoId);
        cloud::PhotoUploadRequest request = requestFor(record, filePath);
        request.aiUseSimplePrompt = true;
        auto sending = sendUpload(auth, client, std::move(request), config);
        result = co_await sending;
    } catch (...) {
        failure = std::current_exception();
    }
    if (result) {
        persistSuccessfulUpload(repository, result->downloadUrl, record.photoId);
    } else {
        const devices::HandledError error = cloud::handledErrorOf(failure);
        if (!cloud::isNetworkFailure(failure)) {
            devices::reportHandledError(error, QString(), QStringLiteral("photo.upload"),
                                        photoContext(record.photoId));
        }
        persistFailedUpload(repository, record.photoId, error.text);
    }
    if (shown()) {
        {
            const GuestBoothScreenState::ChangeBatch change(*state);
            state->updateSession([&](GuestSessionData& session) {
                // A failure clears the address, which also makes canSendResultEmail false for a
                // live session.
                session.downloadUrl =
                    result ? std::optional<QString>(result->downloadUrl) : std::nullopt;
                session.uploading = false;
            });
            state->setDownloadMessage(result ? strings.guestPhotoReadyToDownload()
                                             : strings.guestDownloadUnavailable());
        }
        // Called after the inner block has closed, so the change batch has ended by then.
        state->resultIdle().scheduleResultInactivity();
    }
}

// Unlike the upload steps, this one reports problems by throwing: a missing code or connection
// gives a StateError, and errors of the request pass through to the caller.
QCoro::Task<> GuestSessionUpload::sendPhotoEmail(QString email, bool marketingOptIn) {
    GuestBoothScreenState* const state = &state_;
    cloud::HttpPhotoUploadClient& client = services_.uploadClient;
    const std::shared_ptr<const cloud::CloudUploadAuth> auth = services_.cloudAuth;
    // The link is sent once the package of the chosen filter is uploaded.
    if (const std::shared_ptr<FilterSession> filters = state->filterChoice().session();
        filters && !state->session().selectedRecentPhoto) {
        auto rendering = GuestFilterChoice::waitFor(filters->renderTask);
        co_await rendering;
        // Each task is read only after the previous stage has been awaited, so one set in the
        // meantime is still seen.
        auto saving = GuestFilterChoice::waitFor(filters->saveTask);
        co_await saving;
        auto packaging = GuestFilterChoice::waitFor(filters->packageTask);
        co_await packaging;
    }
    // Read after the waits, so it is the code valid now. For a recent photo a stored code of "
    // AB12 " is sent as "AB12", while one of spaces leaves this empty and leads to the error
    // below.
    std::optional<QString> code;
    if (const auto& recent = state->session().selectedRecentPhoto) {
        if (!recent->record.downloadCode.trimmed().isEmpty()) {
            code = recent->record.downloadCode.trimmed();
        }
    } else {
        code = state->session().downloadCode;
    }
    if (!code) {
        throw design::StateError("Fotky ještě nejsou nahrané.");
    }
    auto loading = state->sessionFinish().loadCloudConfig();
    const cloud::CloudUploadConfig config = co_await loading;
    // The token is checked as well as the configuration because the mail request is made with it.
    if (config.idToken.isEmpty() || !config.isConfigured()) {
        throw design::StateError("Fotokoutek není připojený.");
    }
    // Code, address and consent are captured by value, so a repeated run sends the same mail data
    // with the new token and endpoint.
    auto action = [&client, code = *code, email,
                   marketingOptIn](cloud::CloudUploadConfig used) -> QCoro::Task<> {
        auto sending =
            client.sendPhotoEmail(used.idToken, code, marketingOptIn, email, used.endpoint);
        co_await sending;
    };
    auto sending = runAuthorised(auth, std::move(action), config);
    co_await sending;
}

// A selected recent photo takes precedence over the live session. Its stored address comes first,
// then a page built from its code, then nothing: a blank address with the code " AB12 " gives the
// page for "AB12".
std::optional<QString> GuestSessionUpload::resultDownloadUrl() const {
    if (const auto& recent = state_.session().selectedRecentPhoto) {
        const storage::GalleryPhotoRecord& record = recent->record;
        if (!record.downloadUrl.trimmed().isEmpty()) {
            return record.downloadUrl;
        }
        if (!record.downloadCode.trimmed().isEmpty()) {
            return downloadUrlForCode(record.downloadCode.trimmed());
        }
        return std::nullopt;
    }
    return state_.session().downloadUrl;
}

// Stricter than resultDownloadUrl for a recent photo: one with an address but no code has a link
// to show, yet cannot be mailed, because the request is made by code.
bool GuestSessionUpload::canSendResultEmail() const {
    if (const auto& recent = state_.session().selectedRecentPhoto) {
        return !recent->record.downloadCode.trimmed().isEmpty();
    }
    return state_.session().downloadUrl.has_value();
}

QString GuestSessionUpload::offlineUploadMessage() const {
    const auto& snapshot = state_.adminSnapshot();
    // A missing snapshot or event counts as an event without QR, so the backup message is chosen.
    const bool qrEvent = snapshot && snapshot->currentEvent && snapshot->currentEvent->qrEnabled;
    return qrEvent ? state_.strings().uiOfflineQrMessage()
                   : state_.strings().uiOfflineBackupMessage();
}

// When an upload is wanted, pending AI outranks the QR wording: with both true the guest sees
// guestAiVersionPreparing. When none is wanted, the message changes only with the cloud on and a
// QR event; otherwise the old one stays.
void GuestSessionUpload::showUploadProgress(bool wanted, bool aiPending) {
    const auto& snapshot = state_.adminSnapshot();
    const bool qrEvent = snapshot && snapshot->currentEvent && snapshot->currentEvent->qrEnabled;
    const l10n::AppLocalizations& strings = state_.strings();
    const GuestBoothScreenState::ChangeBatch change(state_);
    if (wanted) {
        state_.updateSession([](GuestSessionData& session) { session.uploading = true; });
        state_.setDownloadMessage(aiPending ? strings.guestAiVersionPreparing()
                                  : qrEvent ? strings.guestPreparingQrCode()
                                            : strings.guestBackingUpPhotos());
    } else if (state_.cloudEnabled() && qrEvent) {
        state_.setDownloadMessage(strings.uiOfflineQrMessage());
    }
}

// Ends the waiting state after a failed package. Clearing uploading also lets retryUpload get past
// its guard, and the idle handling is scheduled after the batch has closed.
void GuestSessionUpload::showDownloadUnavailable() {
    {
        const GuestBoothScreenState::ChangeBatch change(state_);
        state_.updateSession([](GuestSessionData& session) {
            session.uploading = false;
            session.aiProcessing = false;
        });
        state_.setDownloadMessage(state_.strings().guestDownloadUnavailable());
    }
    state_.resultIdle().scheduleResultInactivity();
}

// Tells payments that the package failed, whether at the zip or at the queue. It goes through the
// screen state, so callers check the ticket first.
void GuestSessionUpload::paidHandOver(const storage::CapturedPhotoRecord& record) {
    state_.payments().packageFailed(record.photoId);
}

} // namespace mivo::guest
