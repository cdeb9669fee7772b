// The camera side of the guest screen: preparation, the live-preview pump, the readiness wait
// and the camera recovery.
#include "app/guest/guest_camera.h"

#include "app/devices/background_processor_client.h"
#include "app/devices/booth_log.h"
#include "app/devices/monitored_hardware_client.h"
#include "app/guest/guest_booth_screen_state.h"
#include "app/guest/guest_failure_texts.h"
#include "app/guest/guest_flow_reports.h"
#include "app/guest/guest_message_policy.h"
#include "app/guest/guest_stopwatch.h"
#include "app/l10n/app_localizations.h"
#include "app/support/timer_factory.h"
#include "app/support/timer_wait.h"
#include "app/tutorial/tutorial_controller.h"

namespace mivo::guest {

namespace {

using Stopwatch = GuestStopwatch;

// Builds the common log line for a connect, preview-start or reset answer. It reads just its
// arguments, so coroutines can call it before they have checked that the screen still exists.
QString resultLine(const QString& prefix, qint64 elapsedMs,
                   const devices::HardwareActionResult& r) {
    // The free-text message goes in with the last arg() call. An earlier place would let a "%2"
    // inside the message be taken for a placeholder by the calls after it.
    return QStringLiteral("%1 elapsed_ms=%2 ok=%3 camera_connected=%4 camera_previewing=%5 "
                          "message=%6")
        .arg(prefix)
        .arg(elapsedMs)
        .arg(logBool(r.ok()), logBool(r.camera().connected()), logBool(r.camera().previewing()),
             quotedLogValue(r.message()));
}

// A frame already held: the same buffer, or the same bytes.
bool sameFrame(const std::optional<devices::CameraPreviewFrame>& held,
               const devices::CameraPreviewFrame& fresh) {
    if (!held) {
        return false;
    }
    const QByteArray& a = held->jpegBytes();
    const QByteArray& b = fresh.jpegBytes();
    // The pointer and size test comes first, so a buffer handed out again is recognised without
    // comparing its bytes. Different buffers with equal content still count as the same frame.
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

// The worker only logs its own failure; nothing waits for it.
QCoro::Task<> warmInBackground(devices::BackgroundProcessorClient& processor) {
    try {
        auto warming = processor.warmUp();
        co_await warming;
    } catch (...) {
    }
}

// QCoro tasks start at once, so stopPreview() has been called before the caller gets control back.
// After the wait nothing of GuestCamera is touched, so this may finish after the camera object is
// gone. Exceptions end here because the caller drops the task.
QCoro::Task<> stopPreviewOf(devices::MonitoredHardwareClient& hardware) {
    try {
        auto stopping = hardware.stopPreview();
        co_await stopping;
    } catch (...) {
    }
}

} // namespace

// Services holds references and a plain pointer, and copying it copies no device. The state, the
// hardware client, the processor and the tour must therefore outlive this object.
GuestCamera::GuestCamera(GuestBoothScreenState& state, Services services)
    : state_(state), services_(services) {}

// Defined here because the header merely forward-declares RepeatingTimer, and destroying pump_
// needs the complete type.
GuestCamera::~GuestCamera() = default;

// Reads state_, so after a co_await it may be called only once a ticket taken before the wait has
// proved current. That is why the conditions below test alive first and rely on short-circuiting.
bool GuestCamera::mounted() const {
    return state_.lifetime().isCurrent();
}

bool GuestCamera::paused() const {
    return state_.phase() == GuestBoothPhase::technicalPause;
}

// Means connected, not delivering pictures; frames are tracked separately by the state's
// previewReady(). Without a snapshot the camera counts as not ready.
bool GuestCamera::cameraReady() const {
    return state_.hardwareSnapshot() && state_.hardwareSnapshot()->camera().connected();
}

// Swaps the camera part and keeps the printers and other settings of the held snapshot. Before the
// first snapshot it builds one with empty values around the camera, so a camera answer can be
// stored at any time.
devices::HardwareSnapshot GuestCamera::snapshotWithCamera(devices::CameraStatus camera) const {
    if (state_.hardwareSnapshot()) {
        return state_.hardwareSnapshot()->withCamera(std::move(camera));
    }
    return devices::HardwareSnapshot({.camera = std::move(camera),
                                      .printers = {},
                                      .selectedPrinter = {},
                                      .printerSupportsCut = false,
                                      .gphotoRuntimeFolder = {},
                                      .lastPhotoPath = {},
                                      .cameraMirrored = false,
                                      .studioFlash = false});
}

void GuestCamera::storeCamera(const devices::CameraStatus& camera) {
    state_.setHardwareSnapshot(snapshotWithCamera(camera));
}

void GuestCamera::clearPreviewFrame() {
    state_.clearPreviewFrame();
}

void GuestCamera::setStatus(GuestStatusValue status) {
    state_.setStatus(std::move(status));
}

void GuestCamera::setCameraProblem() {
    setStatus(
        guestStatus(GuestMessagePolicy::cameraProblem(state_.strings()), GuestStatusTone::warning));
}

// Looks for known phrases in the lowered text, so "Result=Reboot-Required" matches too. The
// phrases themselves must stay in lower case or they would stop matching.
bool GuestCamera::needsComputerRestart(const QString& message) {
    const QString lower = message.toLower();
    return lower.contains(QStringLiteral("result=reboot-required")) ||
           lower.contains(QStringLiteral("pending system reboot")) ||
           lower.contains(QStringLiteral("system reboot is needed")) ||
           lower.contains(QStringLiteral("reboot is needed"));
}

// Runs snapshot, connect, preview wait and, if no frame came, recovery. After a wait it checks the
// ticket before using members, and it stops quietly when the technical pause has begun. Failures
// end up as a status and a log line, not as an exception from the device calls.
QCoro::Task<> GuestCamera::prepareHardware() {
    const support::TaskTicket alive = state_.lifetime();
    // Held here: the screen may be gone when the camera answers.
    const std::shared_ptr<const support::Clock> clock = state_.sharedClock();
    devices::MonitoredHardwareClient& hardware = services_.hardware;
    const Stopwatch watch(clock);
    devices::guestFlowLog(QStringLiteral("prepare_hardware start"));
    try {
        auto fetching = hardware.hardwareSnapshot();
        const devices::HardwareSnapshot snapshot = co_await fetching;
        // Logged before the ticket is checked, so the line may use only locals: the snapshot and
        // the stopwatch with its own hold on the clock.
        devices::guestFlowLog(
            QStringLiteral("prepare_hardware snapshot elapsed_ms=%1 camera_connected=%2 "
                           "camera_previewing=%3 camera_name=%4")
                .arg(watch.ms())
                .arg(logBool(snapshot.camera().connected()),
                     logBool(snapshot.camera().previewing()),
                     quotedLogValue(snapshot.camera().name())));
        if (!alive || paused()) {
            co_return;
        }
        // Must come before storeCamera() below, which replaces just the camera inside the held
        // snapshot. Otherwise the printers just fetched would be missing from the state.
        state_.setHardwareSnapshot(snapshot);

        std::optional<devices::HardwareActionResult> connected;
        // A camera that is already connected is not connected again; its status is wrapped as an
        // action result so that both ways share the code below.
        if (snapshot.camera().connected()) {
            connected = devices::HardwareActionResult::fromCamera(snapshot.camera());
        } else {
            auto connecting = hardware.connectCamera();
            connected = co_await connecting;
        }
        devices::guestFlowLog(
            resultLine(QStringLiteral("prepare_hardware connect"), watch.ms(), *connected));
        if (!alive || paused()) {
            co_return;
        }
        storeCamera(connected->camera());
        if (connected->ok()) {
            setStatus(
                guestStatus(state_.strings().guestPreparingHardware(), GuestStatusTone::neutral));
        } else {
            setCameraProblem();
        }

        // Stays false when the connection failed, so the recovery below serves both cases: no
        // connection, and a connection that brought no frame.
        bool previewReady = false;
        if (connected->ok()) {
            auto waiting = ensurePreviewReady();
            previewReady = co_await waiting;
            devices::guestFlowLog(QStringLiteral("prepare_hardware preview_ready=%1 elapsed_ms=%2")
                                      .arg(logBool(previewReady))
                                      .arg(watch.ms()));
            if (!alive || paused()) {
                co_return;
            }
            setStatus(previewReady
                          ? guestStatus(state_.strings().guestReady(), GuestStatusTone::success)
                          : guestStatus(state_.strings().guestPreviewNotStarted(),
                                        GuestStatusTone::error));
        }
        // The recovery sets its own working status, which takes the place of the problem or error
        // text set above.
        if (!previewReady && !paused()) {
            auto recovering = recoverCameraConnection({
                .detail = connected->message(),
                .attempts = kStartupRecoveryAttempts,
                .workingStatus = guestStatus(state_.strings().guestBoothPreparingWait(),
                                             GuestStatusTone::neutral),
                .successStatus =
                    guestStatus(state_.strings().guestReady(), GuestStatusTone::success),
                .keepCapturingPhase = false,
                .logAttempt = std::nullopt,
            });
            const bool recovered = co_await recovering;
            devices::guestFlowLog(
                QStringLiteral("prepare_hardware recovery_result=%1 elapsed_ms=%2")
                    .arg(logBool(recovered))
                    .arg(watch.ms()));
        }
    } catch (...) {
        const shell::MessageKey failure = guestFailureKey(
            GuestFailingStep::camera, QStringLiteral("guest booth hardware preparation"),
            QStringLiteral("prepare_hardware error elapsed_ms=%1").arg(watch.ms()));
        if (alive && mounted()) {
            // The failure key is a pointer to a member function of the localizations, so the text
            // is looked up here, after the state is known to exist.
            setStatus(guestStatus((state_.strings().*failure)(), GuestStatusTone::warning));
        }
    }
    // Worked out again because the waits above may have outlasted the screen. Both the status and
    // the finish log below depend on it, and neither reads the state when it is false.
    const bool isMounted = alive && mounted();
    // A camera that is still not connected has the last word: this replaces whatever status the
    // recovery or the catch block left.
    if (isMounted && !cameraReady()) {
        setCameraProblem();
    }
    devices::guestFlowLog(
        QStringLiteral("prepare_hardware finish elapsed_ms=%1 camera_ready=%2 preview_ready=%3")
            .arg(watch.ms())
            .arg(logBool(isMounted && cameraReady()), logBool(isMounted && state_.previewReady())));
}

// This method fetches no frame itself. It starts the live view and the pump, then looks every 150
// ms whether the pump has put a frame into the state. It gives false on a failed start, a lost
// screen or a timeout.
QCoro::Task<bool> GuestCamera::ensurePreviewReady(std::chrono::milliseconds timeout) {
    const support::TaskTicket alive = state_.lifetime();
    const std::shared_ptr<const support::Clock> clock = state_.sharedClock();
    const std::shared_ptr<support::TimerFactory> timers = state_.timers();
    devices::MonitoredHardwareClient& hardware = services_.hardware;
    const Stopwatch watch(clock);
    devices::guestFlowLog(
        QStringLiteral("ensure_preview_ready start timeout_ms=%1").arg(timeout.count()));
    // A frame left from before would otherwise make the wait succeed at its first look, without
    // proof that the live view works now.
    clearPreviewFrame();

    auto starting = hardware.startPreview();
    const devices::HardwareActionResult started = co_await starting;
    devices::guestFlowLog(resultLine(QStringLiteral("ensure_preview_ready start_preview_result"),
                                     watch.ms(), started));
    if (!alive || !mounted()) {
        co_return false;
    }
    storeCamera(started.camera());
    // The camera's own status outweighs a failed answer: ok=false with previewing=true goes on to
    // wait for frames, and only ok=false with previewing=false gives up here.
    if (!started.ok() && !started.camera().previewing()) {
        // Cleared a second time because a pump from an earlier start may have stored a frame while
        // startPreview() was awaited.
        clearPreviewFrame();
        setCameraProblem();
        co_return false;
    }

    startPreviewPump();
    const support::Clock::TimePoint deadline = clock->now() + timeout;
    // With the default 8000 ms and a look every 150 ms this makes about 54 looks. In the technical
    // pause the pump does not start, and the loop ends at once instead of using up the timeout.
    while (alive && !paused() && clock->now() < deadline) {
        if (state_.previewReady()) {
            devices::guestFlowLog(
                QStringLiteral("ensure_preview_ready frame_received elapsed_ms=%1 bytes=%2")
                    .arg(watch.ms())
                    .arg(state_.previewFrame() ? state_.previewFrame()->jpegBytes().size() : 0));
            co_return true;
        }
        auto pausing = support::waitFor(*timers, kReadyPoll);
        co_await pausing;
    }
    // One last look, so a frame that arrived during the final 150 ms pause still counts.
    const bool ready = alive && state_.previewReady();
    devices::guestFlowLog(QStringLiteral("ensure_preview_ready finish elapsed_ms=%1 ready=%2")
                              .arg(watch.ms())
                              .arg(logBool(ready)));
    co_return ready;
}

// Drops the timer but does not cancel a fetch already under way; that one runs to its end and
// resets loadingPreviewFrame_ itself.
void GuestCamera::stopPreviewPump() {
    pump_.reset();
}

void GuestCamera::stopPreviewInBackground() {
    (void)stopPreviewOf(services_.hardware); // runs on by itself
}

void GuestCamera::startPreviewPump() {
    // Comes before the pause check, so a call made in the technical pause also ends a pump that
    // was running.
    stopPreviewPump();
    if (paused()) {
        return;
    }
    devices::guestFlowLog(
        QStringLiteral("preview_pump start interval_ms=%1").arg(kPumpInterval.count()));
    // The callback may capture this because the timer is held by pump_ and goes away with the
    // object.
    pump_ = state_.timers()->startRepeating(kPumpInterval, [this] { (void)tick(); });
    (void)tick(); // runs on by itself
}

// Stands between the timer and the fetch: the timer drops the task, so an exception has to end
// here. Nothing after the wait touches a member, as the object may be gone by then.
QCoro::Task<> GuestCamera::tick() {
    try {
        auto loading = loadPreviewFrame();
        co_await loading;
    } catch (...) {
        // Reported by the device client under "camera.preview_frame"; the next tick tries again.
    }
}

QCoro::Task<> GuestCamera::loadPreviewFrame() {
    // Keeps fetches from piling up when the camera is slower than the pump. If one takes 180 ms,
    // the ticks at 50, 100 and 150 ms return here and the one at 200 ms fetches again.
    if (loadingPreviewFrame_) {
        co_return;
    }
    loadingPreviewFrame_ = true;
    const support::TaskTicket alive = state_.lifetime();
    const std::shared_ptr<const support::Clock> clock = state_.sharedClock();
    const Stopwatch watch(clock);
    std::optional<devices::CameraPreviewFrame> frame;
    try {
        auto fetching = services_.hardware.latestPreviewFrame();
        frame = co_await fetching;
    } catch (...) {
        // The flag is a member, so it is reset only while the screen lives. Left set on a living
        // screen, it would make all later ticks return early and freeze the preview.
        if (alive) {
            loadingPreviewFrame_ = false;
        }
        throw;
    }
    if (!alive) {
        co_return;
    }
    // Logs counts 0 to 11, then 20, 40, 60 and so on. At one fetch per 50 ms that is about one
    // line a second after the start.
    const bool logged = previewFramePolls_ < 12 || previewFramePolls_ % 20 == 0;
    if (!frame || !mounted()) {
        // A missing frame does not blank the picture at once. The last one stays until it is older
        // than kFreshFrame, which bridges short gaps.
        if (mounted() && state_.previewFrame() &&
            clock->now() - state_.previewFrameAt() > GuestBoothScreenState::kFreshFrame) {
            clearPreviewFrame();
        }
        if (logged) {
            devices::guestFlowLog(QStringLiteral("preview_frame missing elapsed_ms=%1 count=%2")
                                      .arg(watch.ms())
                                      .arg(previewFramePolls_));
        }
        ++previewFramePolls_;
        loadingPreviewFrame_ = false;
        co_return;
    }
    if (logged) {
        // The size is read here, before the frame is moved into the state below.
        devices::guestFlowLog(
            QStringLiteral("preview_frame received elapsed_ms=%1 count=%2 bytes=%3")
                .arg(watch.ms())
                .arg(previewFramePolls_)
                .arg(frame->jpegBytes().size()));
    }
    ++previewFramePolls_;
    // Noting the time for a repeated frame keeps it from being cleared as stale by the age check
    // above when a later fetch brings nothing.
    if (sameFrame(state_.previewFrame(), *frame)) {
        // Only the time: the screen is not rebuilt for a frame it already shows.
        state_.notePreviewFrameAgain(clock->now());
    } else {
        state_.storePreviewFrame(std::move(*frame));
    }
    loadingPreviewFrame_ = false;
}

// Each attempt resets the USB side, connects again and waits for a frame; true comes only from a
// frame that arrived. The Recovery is taken by value so that its texts live in the coroutine
// through all the waits.
QCoro::Task<bool> GuestCamera::recoverCameraConnection(Recovery recovery) {
    const support::TaskTicket alive = state_.lifetime();
    // The second ticket ends the recovery when the session it began in is over, even if the screen
    // itself is still open.
    const support::TaskTicket sessionAlive = state_.sessionLifetime();
    if (!alive || !sessionAlive) {
        co_return false;
    }
    const std::shared_ptr<const support::Clock> clock = state_.sharedClock();
    const std::shared_ptr<support::TimerFactory> timers = state_.timers();
    devices::MonitoredHardwareClient& hardware = services_.hardware;
    const Stopwatch watch(clock);
    // Reads just the two local tickets and no member, so it may be called after any wait.
    const auto aborted = [&] { return !alive || !sessionAlive; };

    devices::guestFlowLog(
        QStringLiteral("camera_recovery start attempt=%1 max_attempts=%2 detail=%3")
            .arg(recovery.logAttempt.value_or(1))
            .arg(recovery.attempts)
            .arg(quotedLogValue(recovery.detail)));
    // During a session the phase and the status are set together; otherwise the phase is left as
    // it is and just the text changes.
    if (recovery.keepCapturingPhase) {
        state_.setPhase(GuestBoothPhase::capturing, recovery.workingStatus);
    } else {
        setStatus(recovery.workingStatus);
    }
    // No fetch may overlap the reset; only the next good readiness wait restarts the pump.
    stopPreviewPump();
    clearPreviewFrame();

    try {
        // Two attempts that connect but bring no frame wait about 12 + 2 + 12 = 26 seconds,
        // besides the time the camera calls take.
        for (int attempt = 1; attempt <= recovery.attempts; ++attempt) {
            const bool last = attempt == recovery.attempts;
            auto resetting = hardware.resetCameraUsb();
            const devices::HardwareActionResult reset = co_await resetting;
            devices::guestFlowLog(
                resultLine(QStringLiteral("camera_recovery reset finish attempt=%1").arg(attempt),
                           watch.ms(), reset));
            if (aborted()) {
                co_return false;
            }
            storeCamera(reset.camera());
            // More attempts are pointless when the computer must restart, so the rest are skipped.
            // A reset that failed for another reason still goes on to the connect step.
            if (!reset.ok() && needsComputerRestart(reset.message())) {
                setCameraProblem();
                co_return false;
            }

            auto connecting = hardware.connectCamera();
            const devices::HardwareActionResult connected = co_await connecting;
            devices::guestFlowLog(
                resultLine(QStringLiteral("camera_recovery connect finish attempt=%1").arg(attempt),
                           watch.ms(), connected));
            if (aborted()) {
                co_return false;
            }
            storeCamera(connected.camera());

            // A connected status is enough even when the answer itself is not ok; the wait for a
            // frame then decides. ensurePreviewReady() also restarts the pump that was stopped
            // above.
            if (connected.ok() || connected.camera().connected()) {
                auto waiting = ensurePreviewReady(kRecoveredPreviewWait);
                const bool ready = co_await waiting;
                devices::guestFlowLog(
                    QStringLiteral("camera_recovery preview_ready=%1 attempt=%2 elapsed_ms=%3")
                        .arg(logBool(ready))
                        .arg(attempt)
                        .arg(watch.ms()));
                if (aborted()) {
                    co_return false;
                }
                if (ready) {
                    setStatus(recovery.successStatus);
                    devices::guestFlowLog(
                        QStringLiteral("camera_recovery success elapsed_ms=%1").arg(watch.ms()));
                    co_return true;
                }
            } else if (last) {
                setCameraProblem();
                co_return false;
            }
            // The gap lies between attempts, so a single-attempt recovery, as used for a photo,
            // has none.
            if (!last) {
                auto pausing = support::waitFor(*timers, kRecoveryGap);
                co_await pausing;
                if (aborted()) {
                    co_return false;
                }
            }
        }
    } catch (...) {
        // An exception ends the whole recovery; the attempts that remain are not made.
        const shell::MessageKey failure = guestFailureKey(
            GuestFailingStep::camera, QStringLiteral("guest booth camera recovery"),
            QStringLiteral("camera_recovery exception elapsed_ms=%1").arg(watch.ms()));
        if (alive && mounted()) {
            setStatus(guestStatus((state_.strings().*failure)(), GuestStatusTone::warning));
        }
        co_return false;
    }
    // Reached when the last attempt connected but brought no frame, or when attempts was below 1
    // and the loop did not run.
    if (alive && mounted()) {
        setCameraProblem();
    }
    co_return false;
}

QCoro::Task<bool> GuestCamera::recoverCameraForCurrentPhoto(QString detail) {
    // Counted before the recovery starts, so one that is aborted or fails counts as well. This
    // method does not refuse a further call; photoRecoveryAttempts() lets the caller decide.
    ++photoRecoveryAttempts_;
    const l10n::AppLocalizations& texts = state_.strings();
    auto recovering = recoverCameraConnection({
        .detail = std::move(detail),
        .attempts = 1,
        .workingStatus = guestStatus(texts.guestRetryingPhotoWait(), GuestStatusTone::neutral),
        .successStatus = guestStatus(texts.guestRetryingThisPhoto(), GuestStatusTone::neutral),
        .keepCapturingPhase = true,
        .logAttempt = photoRecoveryAttempts_,
    });
    co_return co_await recovering;
}

// Looks for the first required photo whose style names a background and starts one warm-up for it.
// If a layout needs photos 1 and 2 and only 2 has a background path, photo 1 is passed over and
// photo 2 starts the worker. A path of blanks counts as none.
void GuestCamera::warmBackgroundProcessorIfNeeded() {
    devices::BackgroundProcessorClient* processor = services_.backgroundProcessor;
    if (!processor) {
        return;
    }
    // Every layout of the event, not only those offered to guests: the operator may switch.
    const design::PrintLayoutSet layouts = state_.layoutSet();
    // The set is held in a local because the loop walks a range taken from it.
    for (const design::NamedPrintLayout& named : layouts.layouts()) {
        const design::PrintLayout& layout = named.layout();
        for (const std::int64_t number : layout.requiredPhotoNumbers()) {
            const design::PhotoStyle* style = layout.photoStyles().find(number);
            if (style && !style->backgroundPath().trimmed().isEmpty()) {
                (void)warmInBackground(*processor); // runs on by itself
                return;
            }
        }
    }
}

void GuestCamera::onStartBlocked() {
    // The start may be blocked for another reason; with a connected camera the tour gets no
    // signal.
    if (cameraReady()) {
        return;
    }
    services_.tour.signal(tutorial::TutorialSignal::guestCameraMissing);
}

} // namespace mivo::guest
