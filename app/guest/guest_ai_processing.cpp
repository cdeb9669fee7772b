// The AI step of a session's result: the status wait, the edited photos, the AI print and the
// AI package, and the guest's new attempt.
#include "app/guest/guest_ai_processing.h"

#include "app/cloud/cloud_upload_auth.h"
#include "app/cloud/http_photo_upload_client.h"
#include "app/design/errors.h"
#include "app/design/session_package_service.h"
#include "app/devices/booth_log.h"
#include "app/devices/monitored_hardware_client.h"
#include "app/guest/guest_booth_screen_state.h"
#include "app/guest/guest_download_code.h"
#include "app/guest/guest_failure_texts.h"
#include "app/guest/guest_flow_reports.h"
#include "app/guest/guest_qr_payment.h"
#include "app/guest/guest_result_idle.h"
#include "app/guest/guest_session_files.h"
#include "app/guest/guest_session_finish.h"
#include "app/guest/guest_session_upload.h"
#include "app/l10n/app_localizations.h"
#include "app/storage/prompt_library_store.h"
#include "app/support/http_client.h"
#include "app/support/http_stream.h"
#include "app/support/pending_completion.h"
#include "app/support/timer_factory.h"
#include "app/tutorial/tutorial_controller.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace mivo::guest {

namespace {

const QString kProcessingPhrase = QStringLiteral("AI layout processing");

// Runs an upload function call through the operator's bundle (one retry after an expired token),
// or directly with the configuration when the screen has none. Without a configuration the
// bundle resolves the token anew.
template <typename Action>
auto runAuthorised(const std::shared_ptr<const cloud::CloudUploadAuth>& auth, Action action,
                   std::optional<cloud::CloudUploadConfig> config) {
    // With no bundle and no configuration the action gets a default-constructed one. Both branches
    // have to yield the same task type, so an action must return what the bundle's run() returns
    // for it.
    return auth ? auth->run(std::move(action), std::move(config))
                : action(config.value_or(cloud::CloudUploadConfig{}));
}

// Flattens the numbered photos into the list the package service takes, keeping each photo's
// number and the container's own order.
design::SessionPhotoPaths packageOrder(const design::PhotoPaths& photos) {
    design::SessionPhotoPaths ordered;
    for (const auto& [number, path] : photos) {
        ordered.emplace_back(int(number), path);
    }
    return ordered;
}

// One download under way: its body so far and the timers that end it.
struct DownloadWatch {
    // Completed when the stream ends, or failed with the stream's error; downloadFile waits on it.
    support::PendingCompletion<bool> done;
    QByteArray body;
    std::unique_ptr<support::RepeatingTimer> stall;
    std::unique_ptr<support::RepeatingTimer> limit;
    bool timedOut = false;
};

} // namespace

// The screen's closing, as the pauses of its status waits hear of it.
struct AiStepStop {
    // Shared by the screen's step object and the waits, so a wait can still read it after that
    // object is gone. The flag stops new pauses; the list lets dispose() wake those already
    // waiting.
    bool stopped = false;
    std::vector<support::PendingCompletion<bool>> pauses;
};

namespace {

// A pause of the status wait; false when the screen closed before or during it.
QCoro::Task<bool> pauseUnlessStopped(support::TimerFactory& timers,
                                     std::shared_ptr<AiStepStop> stop,
                                     std::chrono::milliseconds interval) {
    // Once the flag is set no pause joins the list. One added after dispose() had woken the others
    // would sit out its whole interval.
    if (stop->stopped) {
        co_return false;
    }
    support::PendingCompletion<bool> elapsed;
    // The list, the timer's callback and this wait hold copies of one completion, so either the
    // timer or dispose() can end the wait.
    stop->pauses.push_back(elapsed);
    const std::unique_ptr<support::RepeatingTimer> timer =
        timers.startOnce(interval, [elapsed]() mutable { elapsed.complete(true); });
    auto waiting = elapsed.wait(std::chrono::milliseconds(-1));
    const std::optional<bool> passed = co_await waiting;
    std::erase(stop->pauses, elapsed);
    // The flag is read again because the timer may have fired just before the screen closed: the
    // pause then passed, but polling must still stop.
    co_return passed.value_or(false) && !stop->stopped;
}

} // namespace

// Picks the prompt in this order: the guest's chosen style, the first style on offer, then the
// plain prompt text. With styles "a" and "b" and no choice, "a" is tried; if it is missing or
// blank, the plain text is used and "b" is not tried.
AiPrompt resolveLayoutAiPrompt(storage::PromptLibraryStore& repository,
                               const storage::BoothEventConfig& event,
                               const AiPromptChoice& choice) {
    // A layout whose style list is present but empty still counts as having its own: the event's
    // styles are not used, and the fallback text is the layout's.
    const bool layoutStyles = choice.namedLayout && choice.namedLayout->aiPromptIds().has_value();
    const QStringList styleIds =
        layoutStyles ? *choice.namedLayout->aiPromptIds() : event.effectiveAiPromptIds();
    QString styleId;
    // The guest's choice is looked up as it is, without a check that it is among the styles on
    // offer.
    if (choice.selectedPromptId && !choice.selectedPromptId->isEmpty()) {
        styleId = *choice.selectedPromptId;
    } else if (!styleIds.isEmpty()) {
        styleId = styleIds.first();
    }
    if (!styleId.isEmpty()) {
        const std::optional<storage::PromptLibraryEntry> style = repository.loadPromptById(styleId);
        if (style && !style->prompt.trimmed().isEmpty()) {
            return {style->prompt, style->useSimplePrompt};
        }
    }
    return {layoutStyles ? choice.namedLayout->aiPrompt() : event.aiPrompt, true};
}

// Keeps the AI photo numbers that the layout also requires, each once. With required photos 1, 2,
// 3 and AI photos 2, 2, 4 the result is {2}.
std::set<int> aiPhotoNumbersOf(const design::PrintLayout& layout) {
    const std::vector<std::int64_t> required = layout.requiredPhotoNumbers();
    std::set<int> numbers;
    for (const std::int64_t number : layout.aiPhotoNumbers()) {
        if (std::find(required.begin(), required.end(), number) != required.end()) {
            numbers.insert(static_cast<int>(number));
        }
    }
    return numbers;
}

// What an AI step holds on to: the services, which outlive the screen, and the screen behind its
// ticket, which it touches only while the step is still current.
struct GuestAiProcessing::StepContext {
    // May point to a screen that is gone. Test `alive` first, directly or through current(),
    // before following it after a wait.
    GuestBoothScreenState* state;
    support::TaskTicket alive;
    devices::MonitoredHardwareClient& hardware;
    cloud::HttpPhotoUploadClient& client;
    std::shared_ptr<const cloud::CloudUploadAuth> auth;
    std::shared_ptr<support::TimerFactory> timers;
    std::shared_ptr<AiStepStop> stop;
    QString publicSiteUrl;

    bool current(const storage::CapturedPhotoRecord& record) const {
        // The order matters: `alive` is tested before the state is read. Comparing photo ids tells
        // this step's result from that of a later session on the same screen.
        return alive && !state->sessionAborted() && state->session().resultRecord &&
               state->session().resultRecord->photoId == record.photoId;
    }
};

GuestAiProcessing::GuestAiProcessing(GuestBoothScreenState& state, Services services)
    : state_(state), services_(std::move(services)), stop_(std::make_shared<AiStepStop>()) {}

GuestAiProcessing::~GuestAiProcessing() = default;

GuestAiProcessing::StepContext GuestAiProcessing::stepContext() const {
    return StepContext{&state_,
                       state_.lifetime(),
                       services_.hardware,
                       services_.uploadClient,
                       services_.cloudAuth,
                       state_.timers(),
                       stop_,
                       services_.publicSiteUrl};
}

void GuestAiProcessing::dispose() {
    // Set at once, so a wait that resumes before the queued call runs already sees the stop. The
    // queued call holds its own reference to the stop object and does not need this one.
    stop_->stopped = true;
    // From the event loop: the waits resume once the screen's disposal is over.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [stop = stop_] {
            // A resumed wait takes its pause off the list.
            const std::vector<support::PendingCompletion<bool>> pauses = stop->pauses;
            for (support::PendingCompletion<bool> pause : pauses) {
                pause.complete(false);
            }
        },
        Qt::QueuedConnection);
}

void GuestAiProcessing::showTransforming() {
    GuestBoothScreenState& state = state_;
    {
        // The batch lives in its own block, so the session, the message and the phase have been
        // changed together before the tour is signalled.
        const GuestBoothScreenState::ChangeBatch change(state);
        state.updateSession([](GuestSessionData& session) {
            session.aiProcessing = true;
            session.aiStage = AiProcessingStage::transforming;
        });
        state.setDownloadMessage(state.strings().guestQrOriginalsAiPreparing());
        state.setPhase(GuestBoothPhase::result, guestStatus(state.strings().guestAiEditingPhotos(),
                                                            GuestStatusTone::neutral));
    }
    services_.tour.signal(tutorial::TutorialSignal::guestResultShown);
}

void GuestAiProcessing::endWithoutAi(const storage::BoothEventConfig& event) {
    GuestBoothScreenState& state = state_;
    state.setResultStatus(guestStatus(state.strings().guestAiFallback(), GuestStatusTone::neutral));
    state.resultIdle().scheduleResultInactivity();
    // A paid session is delivered by its payment instead.
    if (state.charge().mode != ChargeMode::terminal) {
        state.autoPrintIfEnabled(event);
    }
}

// True when a finished or failed AI step still has something to say: the result is on screen, no
// AI work covers it, a status is set and the layout needs AI under the current cloud setting.
bool GuestAiProcessing::showsStatusLine() const {
    const GuestBoothScreenState& state = state_;
    return state.phase() == GuestBoothPhase::result && !state.session().aiProcessing &&
           state.status() && state.session().layout &&
           GuestBoothScreenState::layoutNeedsAi(*state.session().layout, state.cloudEnabled());
}

// Polls the cloud until the edit is done or failed and returns that status, so the caller must
// check which of the two it was. An empty result means the screen closed; running out of polls
// throws. An error from a poll that the bundle does not recover from also ends the wait. What the
// wait needs comes in as arguments, because the screen may go while it is suspended.
QCoro::Task<std::optional<cloud::PhotoDownloadStatus>> GuestAiProcessing::waitForAiResult(
    std::shared_ptr<const cloud::CloudUploadAuth> auth, cloud::HttpPhotoUploadClient& client,
    std::shared_ptr<support::TimerFactory> timers, std::shared_ptr<AiStepStop> stop,
    cloud::CloudUploadConfig config, QString downloadCode) {
    auto fetch = [&client, downloadCode](
                     cloud::CloudUploadConfig used) -> QCoro::Task<cloud::PhotoDownloadStatus> {
        auto fetching = client.fetchDownloadStatus(used.idToken, downloadCode, used.endpoint);
        cloud::PhotoDownloadStatus status = co_await fetching;
        co_return cloud::PhotoDownloadStatus(status);
    };
    // A pause follows each undecided poll, the last one included, so a wait that runs out has made
    // kMaxPolls requests and kMaxPolls pauses.
    for (int poll = 0; poll < kMaxPolls; ++poll) {
        // The bundle resolves the token at every poll: a long wait outlives an ID token.
        auto fetching = runAuthorised(auth, fetch, auth ? std::nullopt : std::optional(config));
        const cloud::PhotoDownloadStatus status = co_await fetching;
        if (status.aiDone() || status.aiFailed()) {
            co_return std::optional<cloud::PhotoDownloadStatus>(status);
        }
        auto pausing = pauseUnlessStopped(*timers, stop, kPollPause);
        if (!co_await pausing) {
            co_return std::nullopt;
        }
    }
    throw AiTimeoutError("AI zpracování trvalo příliš dlouho.");
}

// Fetches one edited photo, has it normalised and writes it to `path`. Two timers guard the
// transfer: one restarts with each piece received, the other limits the whole transfer. Nothing is
// written unless the body arrived completely and normalising succeeded.
QCoro::Task<> GuestAiProcessing::downloadFile(std::shared_ptr<support::TimerFactory> timers,
                                              devices::MonitoredHardwareClient& hardware,
                                              QString url, QString path) {
    const QUrl address(url);
    // The address comes from the cloud's answer: a file or resource address would read the
    // booth's own files into the package it uploads.
    if (address.scheme() != QStringLiteral("https") && address.scheme() != QStringLiteral("http")) {
        throw design::StateError("Stažení AI fotky selhalo (neplatná adresa).");
    }
    const auto http = std::make_shared<support::HttpClient>();
    const auto watch = std::make_shared<DownloadWatch>();
    // Closed from the event loop, not from within the timer's own callback.
    const auto giveUp = [watch, http] {
        // Noted before the client is closed, so that the stream failure caused by closing is
        // reported below as a time-out.
        watch->timedOut = true;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [http] { http->close(); }, Qt::QueuedConnection);
    };
    const auto restartStall = [watch, timers, giveUp] {
        // Assigning a new timer destroys the previous one, which puts off the stall deadline.
        watch->stall = timers->startOnce(kDownloadStall, giveUp);
    };
    watch->limit = timers->startOnce(kDownloadLimit, giveUp);
    // Started before the request is opened, so a server that accepts the connection but does not
    // answer also counts as stalled.
    restartStall();
    // Held back rather than thrown on, so that success and failure share the clean-up below.
    std::exception_ptr failure;
    try {
        auto opening = http->openStream({"GET", address, {}, {}});
        const std::unique_ptr<support::HttpStream> stream = co_await opening;
        if (stream->status() < 200 || stream->status() > 299) {
            throw design::StateError(QStringLiteral("Stažení AI fotky selhalo (%1).")
                                         .arg(stream->status())
                                         .toStdString());
        }
        stream->listen({
            .data =
                [watch, restartStall](const QByteArray& piece) {
                    // The pieces are gathered in memory; the file is written in one go at the end.
                    watch->body.append(piece);
                    restartStall();
                },
            .ended =
                [watch](std::exception_ptr error) {
                    if (error) {
                        watch->done.fail(error);
                    } else {
                        watch->done.complete(true);
                    }
                },
        });
        // Closing the client on a time-out ends the stream with a failure.
        auto receiving = watch->done.wait(std::chrono::milliseconds(-1));
        co_await receiving;
    } catch (...) {
        failure = std::current_exception();
    }
    // The timers go before the client is closed, so neither can fire during the normalising that
    // follows.
    watch->stall.reset();
    watch->limit.reset();
    http->close();
    // Checked before the stored failure, because after a time-out that failure only tells of the
    // closed connection.
    if (watch->timedOut) {
        throw support::HttpTimeoutError(
            QStringLiteral("GET %1 timed out").arg(support::loggableUrl(address)).toStdString());
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    auto normalising = hardware.normalizePhotoJpeg(watch->body);
    const QByteArray jpeg = co_await normalising;
    // mkpath() also succeeds when the folder already exists, so later photos of the session pass
    // here too.
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        throw design::StateError("The folder of " + path.toStdString() + " cannot be made.");
    }
    writeSessionFile(path, jpeg);
}

QCoro::Task<> GuestAiProcessing::processAiLayoutPackage(AiStepJob job) {
    // The step works on a copy of the services and the screen's ticket, so it does not read this
    // object's members after a wait.
    return processStep(stepContext(), std::move(job));
}

// Waits for the cloud's answer, downloads the edited photos, composes the print again and shows
// it, then leaves the package to publishAfterFrame. A "failed" answer takes the same path with the
// original photos. Exceptions end in the catch below, so callers do not see them.
QCoro::Task<> GuestAiProcessing::processStep(StepContext context, AiStepJob job) {
    const GuestSessionUpload::RunningStep running;
    GuestBoothScreenState* const state = context.state;
    // A copy of its own, because `job` is moved away near the end while current() still needs the
    // record in the catch.
    const storage::CapturedPhotoRecord record = job.record;
    const auto current = [&] { return context.current(record); };
    try {
        auto waiting = waitForAiResult(context.auth, context.client, context.timers, context.stop,
                                       job.uploadConfig, job.downloadCode);
        const std::optional<cloud::PhotoDownloadStatus> answer = co_await waiting;
        // After each wait that precedes a use of the screen, current() is asked again: the screen
        // may have closed or a new session begun.
        if (!answer || !current()) {
            co_return;
        }
        const cloud::PhotoDownloadStatus& result = *answer;
        state->updateSession(
            [](GuestSessionData& session) { session.aiStage = AiProcessingStage::finishing; });

        // Starts with the original photos; an edited one replaces the original of the same number.
        // With photos 1, 2, 3 and an edit of 2, the print uses 1 and 3 as taken and 2 from the
        // "ai" folder.
        design::PhotoPaths photos = job.photos;
        if (result.aiDone()) {
            const QString folder = sessionFolderOf(job.plan) + QStringLiteral("/ai");
            for (const cloud::AiEditedPhoto& edited : result.editedPhotos) {
                const QString target = folder + QStringLiteral("/photo-") +
                                       twoDigitNumber(edited.photoNumber) + QStringLiteral(".jpg");
                // One after another. If one download fails, the whole step goes to the catch, with
                // no AI print and no package.
                auto downloading =
                    downloadFile(context.timers, context.hardware, edited.url, target);
                co_await downloading;
                photos[edited.photoNumber] = target;
            }
        }
        // An AI layout whose AI step was pending stayed in colour for the cloud: its black and
        // white comes after the edit.
        if (job.event.bwEnabled) {
            auto converting =
                GuestSessionFinish::applyBlackAndWhite(context.hardware, photos, job.plan);
            photos = co_await converting;
        }
        const std::optional<QString> qrText =
            job.event.qrEnabled ? std::optional<QString>(
                                      downloadUrlForCode(context.publicSiteUrl, job.downloadCode))
                                : std::nullopt;
        // Needed before the arguments below are built, since they read the screen's payment.
        if (!current()) {
            co_return;
        }
        // While the session's QR payment is due the AI print shows no working code either; the
        // payment composes it again from the AI photos.
        auto rendering = composePrint(job.layout, photos, state->qrPayment().printedQrText(qrText));
        const QByteArray png = co_await rendering;
        // Composing took time; without this check the print could be put on the screen of another
        // session.
        if (!current()) {
            co_return;
        }
        writeSessionFile(job.plan.layoutPath, png);
        // The composer keeps copies of the layout and the final photo paths, so it still works
        // after this step has ended. It is filed under the session's id.
        state->qrPayment().setPrintComposer(
            job.plan.sessionId, [layout = job.layout, photos](std::optional<QString> withCode) {
                return composePrint(layout, photos, std::move(withCode));
            });
        // Signed on purpose: with 3 AI photos and 2 edits it is 1 and the partial text shows,
        // while more edits than expected give a negative number, which still counts as complete.
        const qsizetype unedited =
            qsizetype(aiPhotoNumbersOf(job.layout).size()) - qsizetype(result.editedPhotos.size());

        const l10n::AppLocalizations& strings = state->strings();
        {
            const GuestBoothScreenState::ChangeBatch change(*state);
            state->setResultPhoto(
                devices::CapturedPhoto(job.plan.layoutPath, png, QStringLiteral("image/png")));
            if (result.aiDone()) {
                state->setDownloadMessage(strings.guestAiPhotosReadyToDownload());
                state->setStatus(guestStatus(unedited < 1 ? strings.guestAiReady()
                                                          : strings.guestAiReadyPartial(),
                                             GuestStatusTone::success));
            } else {
                state->setDownloadMessage(strings.guestAiFallback());
                state->setStatus(guestStatus(strings.guestAiFallback(), GuestStatusTone::neutral));
            }
        }
        // The package is written once the AI print is on screen; the step does not wait for it.
        (void)publishAfterFrame(context, state->afterNextFrame(), std::move(job), std::move(photos),
                                result.aiDone()); // runs on by itself
    } catch (...) {
        // The result is a pointer to a text method, not the text, so it can be obtained even when
        // the screen is gone. The text is read only after current() holds.
        const shell::MessageKey failure = guestFailureKey(GuestFailingStep::ai, kProcessingPhrase,
                                                          QStringLiteral("ai_processing failed"));
        if (current()) {
            const QString fallback = (state->strings().*failure)();
            const GuestBoothScreenState::ChangeBatch change(*state);
            // A failure before setResultPhoto() leaves the picture on screen as it was; just the
            // two lines change.
            state->setDownloadMessage(fallback);
            state->setStatus(guestStatus(fallback, GuestStatusTone::neutral));
        }
    }
}

QCoro::Task<> GuestAiProcessing::publishAfterFrame(StepContext context, QCoro::Task<bool> frame,
                                                   AiStepJob job, design::PhotoPaths photos,
                                                   bool aiDone) {
    // processStep does not wait for this call and its own RunningStep ends when it returns, so the
    // package work holds one of its own.
    const GuestSessionUpload::RunningStep running;
    // Drawn or not (the screen closing), the package is the session's.
    co_await frame;
    auto publishing =
        publishAiPackage(std::move(context), std::move(job), std::move(photos), aiDone);
    co_await publishing;
}

// Zips the print and the photos and attaches the package to the session's download code. Both go
// ahead even if the guest has moved on; current() guards just the changes to the screen.
QCoro::Task<> GuestAiProcessing::publishAiPackage(StepContext context, AiStepJob job,
                                                  design::PhotoPaths photos, bool aiDone) {
    const GuestSessionUpload::RunningStep running;
    GuestBoothScreenState* const state = context.state;
    const auto current = [&] { return context.current(job.record); };
    // The time in microseconds gives each attempt its own file, so a new attempt does not write
    // over a package that an earlier one may still be sending.
    const QString packagePath =
        QFileInfo(job.plan.packagePath)
            .dir()
            .filePath(QStringLiteral("ai-package-%1.zip")
                          .arg(std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count()));
    try {
        auto zipping = design::SessionPackageService::instance().createZip(
            job.plan.layoutPath, packagePath, packageOrder(photos));
        co_await zipping;
        if (current()) {
            state->updateSession(
                [&](GuestSessionData& session) { session.packagePath = packagePath; });
        }
        cloud::HttpPhotoUploadClient& client = context.client;
        const storage::CapturedPhotoRecord record = job.record;
        const QString code = job.downloadCode;
        // The request is built inside the action, so a retry by the bundle carries the fresh token
        // and endpoint rather than the expired ones.
        auto attach = [&client, record, packagePath, code](
                          cloud::CloudUploadConfig used) -> QCoro::Task<cloud::PhotoUploadResult> {
            cloud::PhotoUploadRequest request;
            request.endpoint = used.endpoint;
            request.idToken = used.idToken;
            request.eventId = record.eventId;
            request.eventName = record.eventName;
            request.sessionId = record.sessionId;
            request.photoId = record.photoId;
            request.filePath = packagePath;
            request.downloadCode = code;
            auto sending = client.attachAiPackage(std::move(request));
            cloud::PhotoUploadResult result = co_await sending;
            co_return cloud::PhotoUploadResult(result);
        };
        // Unlike the status polls, this starts with the configuration already at hand.
        auto uploading = runAuthorised(context.auth, std::move(attach), job.uploadConfig);
        co_await uploading;
        // After a "failed" edit the package holds the original photos: the line keeps saying so.
        if (current() && aiDone) {
            state->setDownloadMessage(state->strings().guestAiPhotosReadyToDownload());
        }
    } catch (...) {
        // A failure to write the zip ends here too and is reported as a failed upload.
        const shell::MessageKey failure =
            guestFailureKey(GuestFailingStep::aiUpload, QStringLiteral("AI package upload"),
                            QStringLiteral("ai_package upload_failed"));
        if (current()) {
            state->setDownloadMessage((state->strings().*failure)());
        }
    }
}

QCoro::Task<> GuestAiProcessing::regenerateAi() {
    // A second tap, even before the result shows the attempt, does nothing.
    if (regenerating_ || state_.session().aiProcessing) {
        co_return;
    }
    // Set before the first wait. It covers the time while the configuration loads, when
    // `aiProcessing` is still false and a second tap would otherwise start a second attempt.
    regenerating_ = true;
    const support::TaskTicket alive = state_.lifetime();
    GuestAiProcessing* const self = this;
    try {
        auto running = runRegeneration();
        co_await running;
    } catch (...) {
        // The attempt's own failures end in its fallback; this is the store's, before it began.
        reportGuestFailure(QStringLiteral("AI regeneration"),
                           QStringLiteral("ai_regeneration failed"));
    }
    // The screen may have closed during the attempt; the member is touched only if it is still
    // there.
    if (alive) {
        self->regenerating_ = false;
    }
}

// Asks the cloud to edit the same photos again, then runs the normal AI step on the answer. It
// first collects what it needs from the session and leaves quietly if something is missing. The
// overlay goes up once the connection and the prompt are settled, and is taken down at the end on
// success and failure alike.
QCoro::Task<> GuestAiProcessing::runRegeneration() {
    const GuestSessionUpload::RunningStep running;
    GuestBoothScreenState* const state = &state_;
    const GuestSessionData& session = state->session();
    const std::optional<storage::BoothEventConfig> event =
        state->adminSnapshot() ? state->adminSnapshot()->currentEvent : std::nullopt;
    // Passing true asks whether the layout itself needs AI, whatever the current cloud setting.
    if (!event || !session.layout || !session.capturePlan || !session.resultRecord ||
        !session.downloadCode || !GuestBoothScreenState::layoutNeedsAi(*session.layout, true)) {
        co_return;
    }
    // `session` refers to live data that may change during a wait, so the values the attempt needs
    // are copied here before the first one.
    AiStepJob job{
        .uploadConfig = {},
        .downloadCode = *session.downloadCode,
        .event = *event,
        .layout = *session.layout,
        .photos = {},
        .record = *session.resultRecord,
        .plan = *session.capturePlan,
    };
    // Taken from the captured photos, not from an earlier attempt's edits.
    for (const auto& [number, photo] : session.capturedPhotos) {
        job.photos[number] = photo.path();
    }
    const AiPromptChoice choice{session.namedLayout, session.selectedPromptId};
    const StepContext context = stepContext();
    const auto current = [&] { return context.current(job.record); };

    auto loading = state->sessionFinish().loadCloudConfig();
    job.uploadConfig = co_await loading;
    if (!current()) {
        co_return;
    }
    const l10n::AppLocalizations& strings = state->strings();
    // Nothing has been marked as running yet, so the attempt can end with just the message, and
    // the guest may tap again.
    if (!job.uploadConfig.isConfigured() || job.uploadConfig.idToken.isEmpty()) {
        state->setResultStatus(
            guestStatus(strings.guestAiNeedsConnection(), GuestStatusTone::neutral));
        co_return;
    }
    // Looked up before the overlay goes up: if the store throws, regenerateAi reports it and there
    // is nothing on screen to undo.
    const AiPrompt prompt = resolveLayoutAiPrompt(services_.promptLibrary, *event, choice);
    // Otherwise the idle result could return to the start during the attempt; the timer is set
    // again at the end.
    state->resultIdle().cancelResultTimers();
    {
        const GuestBoothScreenState::ChangeBatch change(*state);
        state->updateSession([](GuestSessionData& session) {
            session.aiProcessing = true;
            session.aiStage = AiProcessingStage::preparing;
            session.uploading = true;
        });
        state->setDownloadMessage(strings.guestAiVersionPreparingAgain());
        state->setResultStatus(
            guestStatus(strings.guestAiEditingAgain(), GuestStatusTone::neutral));
    }

    try {
        cloud::HttpPhotoUploadClient& client = context.client;
        auto request = [&client, code = job.downloadCode, numbers = aiPhotoNumbersOf(job.layout),
                        prompt](cloud::CloudUploadConfig used) -> QCoro::Task<> {
            auto asking = client.regenerateAi(used.idToken, code, numbers, prompt.text,
                                              used.endpoint, prompt.simplePrompt);
            co_await asking;
        };
        auto asking = runAuthorised(context.auth, std::move(request), job.uploadConfig);
        co_await asking;
        if (current()) {
            state->updateSession([](GuestSessionData& session) {
                session.aiStage = AiProcessingStage::transforming;
            });
        }
        // Given a copy of the job, because current() and the checks below still need its record.
        // Failures inside the step are handled there, so the catch here mainly serves the request
        // above.
        auto processing = processStep(context, job);
        co_await processing;
    } catch (...) {
        const shell::MessageKey failure =
            guestFailureKey(GuestFailingStep::ai, QStringLiteral("AI regeneration"),
                            QStringLiteral("ai_regeneration failed"));
        if (current()) {
            state->setResultStatus(
                guestStatus((state->strings().*failure)(), GuestStatusTone::neutral));
        }
    }
    // An attempt whose session was abandoned meanwhile (the operator's console, a lost payment)
    // still takes its overlay and upload off the result it covers, so that the result returns
    // to the start when left alone.
    const bool abandonedHere = context.alive && state->sessionAborted() &&
                               state->session().resultRecord &&
                               state->session().resultRecord->photoId == job.record.photoId;
    // current() is false once the session is aborted, hence the second condition. If the result on
    // screen already has another photo id, neither holds and the newer session's flags are left
    // alone.
    if (current() || abandonedHere) {
        state->updateSession([](GuestSessionData& session) {
            session.aiProcessing = false;
            session.uploading = false;
        });
        state->resultIdle().scheduleResultInactivity();
    }
}

} // namespace mivo::guest
