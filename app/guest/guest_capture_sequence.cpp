// The capture sequence: each slot of the plan shot in turn, its retries and the finish hand-over.
#include "app/guest/guest_capture_sequence.h"

#include "app/devices/background_processor_client.h"
#include "app/devices/booth_log.h"
#include "app/devices/handled_error_reporter.h"
#include "app/devices/monitored_hardware_client.h"
#include "app/guest/guest_booth_screen_state.h"
#include "app/guest/guest_camera.h"
#include "app/guest/guest_countdown.h"
#include "app/guest/guest_failure_texts.h"
#include "app/guest/guest_flow_reports.h"
#include "app/guest/guest_message_policy.h"
#include "app/guest/guest_stopwatch.h"
#include "app/l10n/app_localizations.h"
#include "app/support/timer_factory.h"
#include "app/support/timer_wait.h"
#include "app/tutorial/tutorial_controller.h"
#include "platform/replace_state_file.h"

#include <QFile>
#include <QFileInfo>
#include <stdexcept>

namespace mivo::guest {

namespace {

// Takes the photo for the current slot, processes and stores it, and then starts the countdown for
// the next slot or hands the session to its finish. A shot without a photo leads to another
// countdown, to a choice by the guest, or to a camera recovery. The retry counters live in the
// session, while the camera counts the recoveries of the current photo. The work runs as
// coroutines that may outlast the screen or the session, so a lifetime ticket or current() is
// checked after a suspension before shared state is used again. A timer beside the capture asks
// for its stage and updates the status.
const QString kMissingDownload = QStringLiteral("camera.no_download");
const QString kDownloadingStage = QStringLiteral("downloading");

// A file's size for the log, -1 when it does not exist.
qint64 sizeOf(const QString& path) {
    const QFileInfo info(path);
    return info.exists() ? info.size() : -1;
}

QString existsText(const QString& path) {
    return logBool(QFileInfo::exists(path));
}

QByteArray readWhole(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // Throws instead of returning empty bytes, so an unreadable output takes the same way as a
        // failed worker and the photo without the background is kept.
        throw std::runtime_error("background output not readable: " + path.toStdString());
    }
    return file.readAll();
}

} // namespace

// The closing steps of one capture call, run on every way out of it (a thrown failure too): the
// stage poll stops, the aborted work is over, busy clears, and the call's last line is written.
class GuestCaptureSequence::Closing {
  public:
    // Keeps a reference to the stopwatch, so it has to be declared after it in the coroutine:
    // locals are destroyed in reverse order.
    Closing(GuestCaptureSequence& owner, support::TaskTicket alive, const GuestStopwatch& watch,
            int startIndex)
        : owner_(owner), alive_(std::move(alive)), watch_(watch), startIndex_(startIndex) {}
    // A copy would run the closing steps a second time.
    Closing(const Closing&) = delete;
    Closing& operator=(const Closing&) = delete;

    ~Closing() {
        try {
            // With the screen gone the owner may be gone too, so this branch uses nothing but the
            // object's own members. That is why the start index is kept here.
            if (!alive_) {
                devices::guestFlowLog(QStringLiteral("capture finish elapsed_ms=%1 "
                                                     "current_photo_index=%2 screen_closed=true")
                                          .arg(watch_.ms())
                                          .arg(startIndex_));
                return;
            }
            GuestBoothScreenState& s = owner_.state_;
            owner_.stopCaptureStagePolling();
            // Both flags change in one batch, so listeners do not see the state between them.
            if (!s.disposed()) {
                const GuestBoothScreenState::ChangeBatch change(s);
                s.setAbortedWorkRunning(false);
                s.setBusy(false);
            }
            // A capture that ends back at the start reverses a vend still awaiting delivery.
            if (s.phase() == GuestBoothPhase::start && s.charge().terminal.awaitingDelivery()) {
                s.abandonPayment();
            }
            devices::guestFlowLog(
                QStringLiteral("capture finish elapsed_ms=%1 current_photo_index=%2 phase=%3")
                    .arg(watch_.ms())
                    .arg(s.session().currentPhotoIndex)
                    .arg(guestBoothPhaseText(s.phase())));
        } catch (...) {
            // The closing steps never end the program; the log is the one thing that can fail.
        }
    }

  private:
    GuestCaptureSequence& owner_;
    support::TaskTicket alive_;
    const GuestStopwatch& watch_;
    int startIndex_;
};

GuestCaptureSequence::GuestCaptureSequence(GuestBoothScreenState& state,
                                           GuestCamera::Services services)
    : state_(state), services_(services) {}

GuestCaptureSequence::~GuestCaptureSequence() = default;

// Ends the stage poll only. A capture on its way is not cancelled; it finds out from its ticket
// when it resumes.
void GuestCaptureSequence::stop() {
    stopCaptureStagePolling();
}

namespace {

// A failure that leaves the capture (step 11) goes to the error hook like any other.
QCoro::Task<> runCapture(QCoro::Task<> capture) {
    // Nobody awaits this coroutine, so an exception that got out of it would reach no caller.
    try {
        co_await capture;
    } catch (...) {
        reportGuestFailure(QStringLiteral("guest booth"), QStringLiteral("capture failed"));
    }
}

} // namespace

// The coroutine starts running within this call: with a valid plan and index, busy and the
// capturing phase are set before it returns.
void GuestCaptureSequence::startCapture() {
    (void)runCapture(captureLayoutPhoto()); // runs on by itself
}

bool GuestCaptureSequence::current(const Shot& shot) const {
    // The ticket comes first, because state_ may not be touched once the screen is gone. The
    // session id then turns away a result that belongs to an earlier session.
    return shot.alive && state_.isSessionResultCurrent(shot.alive, shot.plan.sessionId);
}

QCoro::Task<> GuestCaptureSequence::captureLayoutPhoto() {
    GuestBoothScreenState& s = state_;
    // Taken before the first suspension, while the screen surely exists.
    const support::TaskTicket alive = s.lifetime();
    const int index = s.session().currentPhotoIndex;
    // Leaves before busy, phase and poll are touched, so nothing has to be closed. With three
    // photos the index 3, which stands after the last shot, is turned away here.
    if (!s.session().capturePlan || index < 0 ||
        index >= static_cast<int>(s.session().capturePlan->photos.size())) {
        devices::guestFlowLog(
            QStringLiteral("capture skipped missing_plan current_photo_index=%1").arg(index));
        co_return;
    }
    const storage::LayoutCapturePlan& plan = *s.session().capturePlan;
    const Shot shot{.alive = alive,
                    .plan = plan,
                    .slot = plan.photos[static_cast<std::size_t>(index)],
                    .index = index};
    const storage::LayoutPhotoCapturePlan& slot = shot.slot;
    devices::MonitoredHardwareClient& hardware = services_.hardware;
    const GuestStopwatch watch(s.sharedClock());
    const l10n::AppLocalizations& texts = s.strings();

    devices::guestFlowLog(
        QStringLiteral("capture start current_photo_index=%1 photo_number=%2 "
                       "recovery_attempted=false original_path=%3 final_path=%4")
            .arg(index)
            .arg(slot.photoNumber)
            .arg(quotedLogValue(slot.originalPath), quotedLogValue(slot.finalPath)));
    {
        const GuestBoothScreenState::ChangeBatch change(s);
        s.setBusy(true);
        // The phase is set before the poll starts, since pollCaptureStage() ignores answers in
        // other phases.
        s.setPhase(GuestBoothPhase::capturing,
                   guestStatus(texts.guestCapturing(), GuestStatusTone::neutral));
    }
    startCaptureStagePolling();

    // From here on each way out runs the closing steps, including the early returns below and an
    // exception. They come after the awaited finish of the session, so busy lasts until that is
    // over.
    const Closing closing(*this, alive, watch, index);
    // Tells a failed shot from a failure in the work after it. Once the camera has delivered,
    // bringing it back would not help.
    bool photoArrived = false;
    QString failureText;
    shell::MessageKey shownFailure = nullptr;
    try {
        devices::guestFlowLog(
            QStringLiteral("capture hardware_call start elapsed_ms=%1").arg(watch.ms()));
        auto shooting = hardware.takePhotoToPaths(slot.originalPath, slot.finalPath);
        const devices::HardwareActionResult result = co_await shooting;
        devices::guestFlowLog(
            QStringLiteral("capture hardware_call finish elapsed_ms=%1 photo_present=%2 "
                           "camera_connected=%3 camera_previewing=%4 message=%5")
                .arg(watch.ms())
                .arg(logBool(result.photo().has_value()), logBool(result.camera().connected()),
                     logBool(result.camera().previewing()), quotedLogValue(result.message())));
        // The answer can come after the operator has opened the admin area; then neither the photo
        // nor the camera status may reach the state.
        if (!current(shot)) {
            devices::guestFlowLog(
                QStringLiteral("capture result discarded operator_opened_admin elapsed_ms=%1")
                    .arg(watch.ms()));
            co_return;
        }
        if (result.photo()) {
            // Set before the processing starts, so that an exception in there ends at the start
            // and not in a camera recovery.
            photoArrived = true;
            auto keeping = keepPhoto(shot, *result.photo(), result.camera(), watch);
            co_await keeping;
        } else {
            auto handling = handleMissingPhoto(shot, result, watch);
            co_await handling;
        }
        co_return;
    } catch (...) {
        // The handler saves just the text and the message, because C++ allows no co_await inside a
        // catch block; the recovery follows below. The code after the handler is reached through
        // it alone, since the try block ends in co_return, so the message is set by then.
        failureText = devices::HandledError::current().text;
        shownFailure =
            guestFailureKey(GuestFailingStep::capture, QStringLiteral("guest booth"),
                            QStringLiteral("capture exception elapsed_ms=%1").arg(watch.ms()));
    }

    // A failure of the capture: the guest is told, or the camera is brought back.
    if (!alive) {
        co_return;
    }
    // The guest gets the message that belongs to the failure, and no retry is planned.
    if (photoArrived || s.phase() == GuestBoothPhase::processing) {
        s.setPhase(GuestBoothPhase::start,
                   guestStatus((texts.*shownFailure)(), GuestStatusTone::error));
        co_return;
    }
    auto recovering =
        recoverForRetry(shot, failureText, QStringLiteral("capture exception_recovered"), watch);
    // True means that nothing is left to do here: a new countdown is running, or the session is no
    // longer current.
    if (co_await recovering) {
        co_return;
    }
    s.setPhase(GuestBoothPhase::start,
               guestStatus(GuestMessagePolicy::cameraProblem(texts), GuestStatusTone::warning));
}

QCoro::Task<> GuestCaptureSequence::keepPhoto(const Shot& shot, devices::CapturedPhoto photo,
                                              devices::CameraStatus camera,
                                              const GuestStopwatch& watch) {
    GuestBoothScreenState& s = state_;
    // The limits apply to one photo. A slot that used up its retries before it succeeded must not
    // leave the next one without any.
    s.updateSession([](GuestSessionData& session) {
        session.missingDownloadRetries = 0;
        session.refusedCaptureRetries = 0;
    });
    s.camera().resetPhotoRecoveryAttempts();
    // Cleared before the background step, which may set it again for this photo.
    captureWarning_.reset();
    auto replacing = applyPhotoBackgroundIfNeeded(std::move(photo), shot.slot);
    devices::CapturedPhoto kept = co_await replacing;
    // The worker may have taken long enough for the session to end; the photo is then left out of
    // the session.
    if (!current(shot)) {
        co_return;
    }
    const bool needsAi = s.sessionNeedsAi();
    // Snapshot and event are both optional; without either of them the photo stays in colour.
    const bool blackAndWhite = s.adminSnapshot() && s.adminSnapshot()->currentEvent &&
                               s.adminSnapshot()->currentEvent->bwEnabled;
    // Skipped for a session with AI, so that the colour photo is what goes on to the finish.
    if (blackAndWhite && !needsAi) {
        auto converting = blackAndWhiteCapturedPhoto(kept);
        kept = co_await converting;
    }
    devices::guestFlowLog(
        QStringLiteral("capture processing finish elapsed_ms=%1 photo_number=%2 bytes=%3")
            .arg(watch.ms())
            .arg(shot.slot.photoNumber)
            .arg(kept.bytes().size()));
    if (!current(shot)) {
        co_return;
    }
    // With three slots, index 0 gives 0 < 2 and another countdown follows; index 2 gives 2 < 2, so
    // the session is finished.
    const bool more = shot.index < shot.slotCount() - 1;
    {
        const GuestBoothScreenState::ChangeBatch change(s);
        // Photo and index move together, and only after the processing has succeeded: a failure
        // before this point leaves the index on the same slot. A photo number that is already
        // stored is replaced.
        s.updateSession([&](GuestSessionData& session) {
            session.capturedPhotos.insert_or_assign(shot.slot.photoNumber, kept);
            session.currentPhotoIndex = shot.index + 1;
        });
        s.setHardwareSnapshot(s.camera().snapshotWithCamera(camera));
        s.setResultPhoto(kept);
    }
    if (more) {
        // Busy is cleared before the countdown starts, not left to the closing steps, which run
        // later.
        s.setBusy(false);
        devices::guestFlowLog(QStringLiteral("capture complete scheduling_next "
                                             "elapsed_ms=%1 next_photo_index=%2")
                                  .arg(watch.ms())
                                  .arg(shot.index + 1));
        s.countdown().start();
        co_return;
    }
    auto finishing = finishShots(shot, needsAi, watch);
    co_await finishing;
}

QCoro::Task<> GuestCaptureSequence::finishShots(const Shot& shot, bool needsAi,
                                                const GuestStopwatch& watch) {
    GuestBoothScreenState& s = state_;
    const l10n::AppLocalizations& texts = s.strings();
    devices::guestFlowLog(
        QStringLiteral("capture complete finishing_session elapsed_ms=%1").arg(watch.ms()));
    {
        const GuestBoothScreenState::ChangeBatch change(s);
        // In one batch with the phase, so that the result page already knows about the AI work
        // when it first appears.
        s.updateSession([&](GuestSessionData& session) {
            session.aiProcessing = needsAi;
            session.aiStage = AiProcessingStage::preparing;
        });
        s.setPhase(needsAi ? GuestBoothPhase::result : GuestBoothPhase::processing,
                   guestStatus(needsAi ? texts.guestAiEditingPhotos() : texts.guestProcessing(),
                               GuestStatusTone::neutral));
    }
    if (needsAi) {
        // The result with the AI progress is on screen before the finish starts.
        auto drawn = s.afterNextFrame();
        co_await drawn;
        // The session can end while the frame is awaited, and then it must not be finished.
        if (!current(shot)) {
            co_return;
        }
    }
    // Awaited, not left to run alone: an exception from the finish reaches the handler in
    // captureLayoutPhoto(), which returns the guest to the start.
    auto finishing = s.finishLayoutSession(shot.plan);
    co_await finishing;
}

// Tries three ways in turn: a refused shot gets one automatic retry and then the guest's choice, a
// missing download gets a few immediate countdowns, and the rest gets a camera recovery. The
// result is taken by value, so it stays valid across the suspensions.
QCoro::Task<> GuestCaptureSequence::handleMissingPhoto(const Shot& shot,
                                                       devices::HardwareActionResult result,
                                                       const GuestStopwatch& watch) {
    GuestBoothScreenState& s = state_;
    // Held by the step: the retry's pause may outlast the screen.
    const std::shared_ptr<support::TimerFactory> timers = s.timers();
    const l10n::AppLocalizations& texts = s.strings();
    const auto photosTaken = [&] { return s.session().capturedPhotos.size(); };
    devices::guestFlowLog(QStringLiteral("capture no_photo elapsed_ms=%1 message=%2")
                              .arg(watch.ms())
                              .arg(quotedLogValue(result.message())));
    if (GuestMessagePolicy::isForcedCaptureRefusal(result)) {
        // The first refusal finds 0, raises the counter to 1 and retries after a pause. The second
        // finds 1 and leaves the decision to the guest. A retry by the guest does not clear the
        // counter in retryFailedCapture(), so the automatic retry is not granted again there.
        if (s.session().refusedCaptureRetries > 0) {
            {
                const GuestBoothScreenState::ChangeBatch change(s);
                s.setHardwareSnapshot(s.camera().snapshotWithCamera(result.camera()));
                // Busy has to end together with this phase, since retryFailedCapture() and
                // cancelFailedCaptureSession() do nothing while it is set.
                s.endBusy(GuestBoothPhase::captureError,
                          guestStatus(GuestMessagePolicy::captureRefused(texts),
                                      GuestStatusTone::neutral));
            }
            services_.tour.signal(tutorial::TutorialSignal::guestCameraMissing);
            devices::guestFlowLog(QStringLiteral("capture refused awaiting_guest_retry "
                                                 "elapsed_ms=%1 current_photo_index=%2 "
                                                 "completed_photos=%3")
                                      .arg(watch.ms())
                                      .arg(shot.index)
                                      .arg(photosTaken()));
            co_return;
        }
        {
            const GuestBoothScreenState::ChangeBatch change(s);
            s.setHardwareSnapshot(s.camera().snapshotWithCamera(result.camera()));
            s.updateSession([](GuestSessionData& session) { ++session.refusedCaptureRetries; });
            // The phase stays on capturing during the pause; the check after it relies on that.
            s.endBusy(GuestBoothPhase::capturing,
                      guestStatus(texts.guestCaptureRetrying(), GuestStatusTone::neutral));
        }
        devices::guestFlowLog(QStringLiteral("capture refused scheduling_retry retry=%1 "
                                             "elapsed_ms=%2 current_photo_index=%3 "
                                             "completed_photos=%4")
                                  .arg(s.session().refusedCaptureRetries)
                                  .arg(watch.ms())
                                  .arg(shot.index)
                                  .arg(photosTaken()));
        auto pausing = support::waitFor(*timers, kRefusedRetryWait);
        co_await pausing;
        // Busy is already cleared during the pause, so the session or the phase may have changed
        // meanwhile. A countdown started then would shoot into a session that has moved on.
        if (current(shot) && s.phase() == GuestBoothPhase::capturing &&
            s.session().currentPhotoIndex < shot.slotCount()) {
            s.countdown().start();
        }
        co_return;
    }

    // The camera must still be connected, otherwise another shot is pointless. The counter is
    // compared before it is raised, so exactly kMissingDownloadRetries countdowns are granted
    // before the next missing download falls through to the recovery.
    if (result.code() == kMissingDownload && result.camera().connected() &&
        s.session().missingDownloadRetries < kMissingDownloadRetries) {
        {
            const GuestBoothScreenState::ChangeBatch change(s);
            s.updateSession([](GuestSessionData& session) { ++session.missingDownloadRetries; });
            s.setHardwareSnapshot(s.camera().snapshotWithCamera(result.camera()));
            // The phase is left alone here and no pause is made, unlike after a refusal.
            s.setBusy(false);
        }
        devices::guestFlowLog(QStringLiteral("capture missing_download scheduling_retry "
                                             "retry=%1 elapsed_ms=%2 current_photo_index=%3")
                                  .arg(s.session().missingDownloadRetries)
                                  .arg(watch.ms())
                                  .arg(shot.index));
        s.countdown().start();
        co_return;
    }
    auto recovering =
        recoverForRetry(shot, result.message(), QStringLiteral("capture recovered"), watch);
    if (co_await recovering) {
        co_return;
    }
    // Opened after the last suspension, so the batch is not held open while other code runs.
    const GuestBoothScreenState::ChangeBatch change(s);
    s.setHardwareSnapshot(s.camera().snapshotWithCamera(result.camera()));
    // A warning from a failed background replacement takes precedence over the general camera
    // text. It stands until the next photo is kept.
    s.setPhase(GuestBoothPhase::start,
               guestStatus(captureWarning_.value_or(GuestMessagePolicy::cameraProblem(texts)),
                           GuestStatusTone::warning));
}

// The result answers whether the caller is done, not whether the camera works: it is also true
// when the session has ended during the recovery.
QCoro::Task<bool> GuestCaptureSequence::recoverForRetry(const Shot& shot, QString detail,
                                                        QString what, const GuestStopwatch& watch) {
    auto recovering = recoverOnce(std::move(detail));
    const bool recovered = co_await recovering;
    if (!current(shot)) {
        // Returning false here would make the caller set a phase on a session that is no longer
        // its own.
        co_return true;
    }
    if (recovered) {
        retryRecovered(
            QStringLiteral("%1 scheduling_retry elapsed_ms=%2").arg(what).arg(watch.ms()));
        co_return true;
    }
    co_return false;
}

QCoro::Task<bool> GuestCaptureSequence::recoverOnce(QString detail) {
    // One recovery per photo: the first call finds 0, and recoverCameraForCurrentPhoto() counts
    // itself, so a second failure finds 1 and is refused. Keeping a photo or abandoning the
    // session allows it again.
    if (state_.camera().photoRecoveryAttempts() != 0) {
        co_return false;
    }
    auto recovering = state_.camera().recoverCameraForCurrentPhoto(std::move(detail));
    co_return co_await recovering;
}

void GuestCaptureSequence::retryRecovered(const QString& line) {
    // Same order as in the other retry ways: busy ends first, then the countdown starts.
    state_.setBusy(false);
    devices::guestFlowLog(line);
    state_.countdown().start();
}

// Returns the photo with its background, or the photo as it came if there is none to apply or the
// replacement fails; a failure in the replacement costs the guest a warning, not the shot. Photo
// and slot are taken by value so that they live in the coroutine.
QCoro::Task<devices::CapturedPhoto>
GuestCaptureSequence::applyPhotoBackgroundIfNeeded(devices::CapturedPhoto photo,
                                                   storage::LayoutPhotoCapturePlan slot) {
    GuestBoothScreenState& s = state_;
    const support::TaskTicket alive = s.lifetime();
    // Held here: the screen may be gone when the worker answers.
    const std::shared_ptr<const support::Clock> clock = s.sharedClock();
    const GuestStopwatch watch(clock);
    const design::PhotoStyle* style =
        s.session().layout ? s.session().layout->photoStyles().find(slot.photoNumber) : nullptr;
    // A path of blanks counts as no background. The trimmed text serves this test alone; the
    // worker gets the path as it is stored.
    if (!style || style->backgroundPath().trimmed().isEmpty()) {
        devices::guestFlowLog(
            QStringLiteral("post_process_background skipped photo_number=%1 elapsed_ms=%2")
                .arg(slot.photoNumber)
                .arg(watch.ms()));
        co_return photo;
    }
    // Copied before the suspension, because style points into the session's layout, which may
    // change or vanish while the worker runs.
    const QString background = style->backgroundPath();
    const QString input = slot.originalPath;
    const QString output = slot.finalPath;
    devices::guestFlowLog(
        QStringLiteral("post_process_background start photo_number=%1 input=%2 input_exists=%3 "
                       "input_bytes=%4 background=%5 background_exists=%6 background_bytes=%7 "
                       "output=%8")
            .arg(slot.photoNumber)
            .arg(quotedLogValue(input), existsText(input))
            .arg(sizeOf(input))
            .arg(quotedLogValue(background), existsText(background))
            .arg(sizeOf(background))
            .arg(quotedLogValue(output)));
    s.setStatus(guestStatus(s.strings().guestEditingBackground(), GuestStatusTone::neutral));

    std::optional<devices::CapturedPhoto> replaced;
    try {
        devices::BackgroundProcessorClient* processor = services_.backgroundProcessor;
        if (!processor) {
            // A missing worker is thrown like a failing one, so one handler deals with both.
            throw std::runtime_error("no background-replacement worker");
        }
        devices::guestFlowLog(
            QStringLiteral("post_process_background command_start elapsed_ms=%1").arg(watch.ms()));
        auto applying = processor->applyBackground(background, input, output);
        // From here to the end of the try block nothing but locals are used, so the screen may be
        // gone by then without a check.
        co_await applying;
        devices::guestFlowLog(
            QStringLiteral("post_process_background command_done elapsed_ms=%1").arg(watch.ms()));
        // A second stopwatch, so that the log separates the time for reading from the time since
        // the start.
        const GuestStopwatch reading(clock);
        const QByteArray bytes = readWhole(output);
        devices::guestFlowLog(QStringLiteral("post_process_background output_read elapsed_ms=%1 "
                                             "read_ms=%2 bytes=%3")
                                  .arg(watch.ms())
                                  .arg(reading.ms())
                                  .arg(bytes.size()));
        // The photo now points to the output file but keeps the type of the shot.
        replaced.emplace(output, bytes, photo.mimeType());
    } catch (...) {
        const shell::MessageKey failure = guestFailureKey(
            GuestFailingStep::background, QStringLiteral("background processor"),
            QStringLiteral("post_process_background failed elapsed_ms=%1").arg(watch.ms()));
        // Without the screen the failure is just reported; warning and status belong to members
        // that may no longer exist.
        if (alive) {
            captureWarning_ = (s.strings().*failure)();
            s.setStatus(guestStatus(*captureWarning_, GuestStatusTone::warning));
        }
    }
    devices::guestFlowLog(
        QStringLiteral("post_process_background finish elapsed_ms=%1").arg(watch.ms()));
    co_return replaced ? *replaced : photo;
}

// Converts through the hardware client and overwrites the photo's own file, so that file and bytes
// agree. Unlike a failed background, an exception here is not caught: it reaches
// captureLayoutPhoto() and ends the session at the start.
QCoro::Task<devices::CapturedPhoto>
GuestCaptureSequence::blackAndWhiteCapturedPhoto(devices::CapturedPhoto photo) {
    auto converting = services_.hardware.blackAndWhitePhotoJpeg(photo.path());
    const QByteArray bytes = co_await converting;
    // Flushed and renamed over the photo, so that the file is never half written.
    platform::replaceStateFile(photo.path().toStdString(),
                               std::string_view(bytes.constData(), std::size_t(bytes.size())));
    // The type is set anew, since the converted bytes are JPEG whatever the photo was before.
    co_return devices::CapturedPhoto(photo.path(), bytes, QStringLiteral("image/jpeg"));
}

void GuestCaptureSequence::startCaptureStagePolling() {
    stopCaptureStagePolling();
    // The tick starts a poll and does not wait for it; pollingStage_ keeps a slow answer from
    // piling up further questions.
    stageTimer_ = state_.timers()->startRepeating(kStagePoll, [this] { (void)pollCaptureStage(); });
}

void GuestCaptureSequence::stopCaptureStagePolling() {
    // Letting go of the handle ends the ticks, and a repeated call does no harm. A question
    // already asked still gets its answer.
    stageTimer_.reset();
}

QCoro::Task<> GuestCaptureSequence::pollCaptureStage() {
    if (pollingStage_) {
        co_return;
    }
    pollingStage_ = true;
    const support::TaskTicket alive = state_.lifetime();
    try {
        auto asking = services_.hardware.captureStage();
        const QString stage = co_await asking;
        // The ticket is tested first, before state_ is touched. The phase is tested because an
        // answer may arrive after the shot has ended and must not overwrite the newer status.
        if (alive && state_.phase() == GuestBoothPhase::capturing && stage == kDownloadingStage) {
            state_.setStatus(
                guestStatus(state_.strings().guestDownloadingPhoto(), GuestStatusTone::neutral));
            // The downloading text is the last one this poll has to show, so further questions
            // would be of no use.
            stopCaptureStagePolling();
        }
    } catch (...) {
        // The next poll asks again; the capture itself reports what went wrong.
    }
    if (alive) {
        // Reached after a failure as well; a flag left set would block the following polls. It is
        // a member, so it is not touched once the screen is gone.
        pollingStage_ = false;
    }
}

// Works only from the captureError phase. Index and stored photos stay as they are, so the
// countdown leads to the slot that failed.
void GuestCaptureSequence::retryFailedCapture() {
    if (state_.phase() != GuestBoothPhase::captureError || state_.busy()) {
        return;
    }
    devices::guestFlowLog(
        QStringLiteral("capture guest_retry current_photo_index=%1 completed_photos=%2")
            .arg(state_.session().currentPhotoIndex)
            .arg(state_.session().capturedPhotos.size()));
    state_.countdown().start();
}

// The other choice after a refused shot: it gives up the photos taken so far, under the same guard
// as the retry.
void GuestCaptureSequence::cancelFailedCaptureSession() {
    if (state_.phase() != GuestBoothPhase::captureError || state_.busy()) {
        return;
    }
    devices::guestFlowLog(
        QStringLiteral("capture session_cancelled current_photo_index=%1 completed_photos=%2")
            .arg(state_.session().currentPhotoIndex)
            .arg(state_.session().capturedPhotos.size()));
    abandonCaptureSession();
}

// Checks no phase itself, so the caller has to decide whether the session may go. The timers stop
// first, so that a running countdown cannot fire into a session without a plan.
void GuestCaptureSequence::abandonCaptureSession() {
    state_.countdown().stopTimers();
    state_.camera().resetPhotoRecoveryAttempts();
    state_.updateSession([](GuestSessionData& session) {
        session.capturePlan.reset();
        session.capturedPhotos.clear();
        session.currentPhotoIndex = 0;
        session.missingDownloadRetries = 0;
        session.refusedCaptureRetries = 0;
    });
    // Last, so that the start screen finds plan, photos and counters already cleared.
    state_.returnToStart();
}

// This and the method below pass the guest's choice on; the checks for phase and busy are made in
// the sequence.
void GuestBoothScreenState::retryFailedCapture() {
    capture_->retryFailedCapture();
}

void GuestBoothScreenState::cancelFailedCaptureSession() {
    capture_->cancelFailedCaptureSession();
}

} // namespace mivo::guest
