/*
 * Keeps what camera and printer last answered, and turns the operator's hardware calls into
 * readings, status texts and tour signals. The constructor hangs callbacks into the console's
 * parts, and through them the console starts reads and switches two pumps whose timers it owns
 * itself. Operator actions run inside one wrapper that counts them and turns a failure into a
 * status text, while the background reads swallow theirs and keep the previous value. Tickets
 * taken before a wait decide afterwards whether a result is still applied. Changes go out as
 * changed() for readings and the busy count, and as frameChanged() for live pictures.
 */
#include "app/admin/admin_hardware_area.h"

#include "app/admin/admin_console_state.h"
#include "app/admin/admin_failure_texts.h"
#include "app/devices/handled_error_reporter.h"
#include "app/devices/hardware_messages.h"
#include "app/devices/monitored_hardware_client.h"
#include "app/l10n/app_localizations.h"
#include "app/storage/event_store.h"
#include "app/storage/session_photo_store.h"
#include "app/storage/settings_store.h"
#include "app/tutorial/tutorial_controller.h"

namespace mivo::admin {

using devices::CameraStatus;
using devices::HardwareActionResult;
using devices::HardwareSnapshot;
using support::TaskTicket;
using tutorial::TutorialSignal;

namespace {

// The name under which failures of wrapped actions are reported. The error report carries it as
// "operation=admin.hardware_action", which the tests look for.
constexpr char kActionOperation[] = "admin.hardware_action";

// Compares field by field so that loadPrinterStatus can skip the redraw for a repeated answer. A
// field added to the printer status has to be added here too, or a change in that field alone
// would never reach the screen.
bool sameStatus(const devices::PrinterStatus& a, const devices::PrinterStatus& b) {
    return a.printerName() == b.printerName() && a.online() == b.online() &&
           a.ready() == b.ready() && a.paperOut() == b.paperOut() && a.hasError() == b.hasError() &&
           a.mediaRemaining() == b.mediaRemaining() && a.mediaType() == b.mediaType() &&
           a.lifetimePrints() == b.lifetimePrints() && a.serialNumber() == b.serialNumber() &&
           a.code() == b.code() && a.detail() == b.detail() && a.message() == b.message();
}

} // namespace

// Fills the console's hooks with lambdas that hold this object's pointer, so the console may call
// them only while the area lives.
AdminHardwareArea::AdminHardwareArea(AdminConsoleState& console, tutorial::TutorialController* tour,
                                     QObject* parent)
    : QObject(parent), console_(console), tour_(tour) {
    AdminConsoleParts& parts = console_.parts();
    // The console switches the pumps by its area; the preview pump also waits for a previewing
    // camera.
    parts.setPreviewPump = [this](bool on) { updatePreviewPump(on && previewWanted()); };
    // Needs only the right area. Unlike the preview pump it does not look at any reading, so it
    // also starts before the first snapshot has come.
    parts.setPrinterStatusPump = [this](bool on) {
        updatePrinterStatusPump(on && console_.area() == AdminArea::hardware);
    };
    // A QCoro task starts running when it is called, and dropping its handle does not cancel it.
    // The local variable only takes the return value; the read goes on by itself after the lambda
    // returns. The pumps start their reads in the same way.
    parts.refreshHardware = [this] { QCoro::Task<> refreshing = refreshHardware(); };
    parts.hardwareSnapshot = [this] { return hardware_; };
    parts.startHardwareRead = [this](TaskTicket load) {
        QCoro::Task<> reading = applyHardwareSnapshot(load);
    };
}

bool AdminHardwareArea::shown() const {
    return console_.shown();
}

// Announces a change only while the console is on show. The members may already hold new values
// when the signal is withheld, so a view shown later has to read them itself.
void AdminHardwareArea::redraw() {
    if (shown()) {
        Q_EMIT changed();
    }
}

// The timer belongs to the console state, and a pump runs exactly as long as its pointer is set.
// There is no separate flag to keep in step.
bool AdminHardwareArea::previewPumpRunning() const {
    return bool(console_.previewPumpTimer());
}

bool AdminHardwareArea::printerPumpRunning() const {
    return bool(console_.printerStatusTimer());
}

// Lets an action's camera status be kept even when no snapshot has been read yet: the result is
// then a snapshot with the camera filled in and its other fields at their defaults.
HardwareSnapshot AdminHardwareArea::hardwareWithCamera(CameraStatus camera) const {
    if (hardware_) {
        return hardware_->withCamera(std::move(camera));
    }
    HardwareSnapshot::Fields empty;
    empty.camera = std::move(camera);
    return HardwareSnapshot(std::move(empty));
}

void AdminHardwareArea::updateCamera(const CameraStatus& camera) {
    hardware_ = hardwareWithCamera(camera);
}

// False until a first snapshot has come, since only a reading can tell that the camera previews.
// applyHardwareSnapshot therefore asks again once it has stored one.
bool AdminHardwareArea::previewWanted() const {
    return console_.area() == AdminArea::hardware && hardware_ && hardware_->camera().previewing();
}

// Counts the action before starting it, so overlapping actions add up: two at once give 2, and
// busy() turns false only when both have ended. A failure ends here as a status text, so callers
// that wait for the wrapper carry on as after a success.
QCoro::Task<> AdminHardwareArea::runHardwareAction(std::function<QCoro::Task<>()> action) {
    // Bound to the object's life and not to the console being shown: the count must go down again
    // even if the console was hidden meanwhile, or busy() would stay true.
    const TaskTicket alive = TaskTicket::whileAlive(this);
    ++actionsRunning_;
    redraw();
    std::optional<QString> failure;
    try {
        // The action is a by-value parameter and so lives in this coroutine's frame. The lambdas
        // passed in are coroutines that reach their captures through that stored object, which
        // must outlast their last step.
        QCoro::Task<> running = action();
        co_await running;
    } catch (...) {
        failure = failureText(hardwareActionFailures(), console_.texts(), std::current_exception(),
                              QLatin1String(kActionOperation));
    }
    if (!alive) {
        co_return;
    }
    // Lowered before the redraw, so that listeners of changed() read the new count.
    --actionsRunning_;
    if (failure && shown()) {
        console_.setStatus(*failure, AdminStatusTone::error);
    }
    redraw();
}

// Only the snapshot read runs in the wrapper. The driver and printer reads follow outside it, so
// busy() can already be false while they run, and they are made even if the snapshot failed.
QCoro::Task<> AdminHardwareArea::refreshHardware() {
    const TaskTicket alive = TaskTicket::whileAlive(this);
    QCoro::Task<> snapshot = runHardwareAction([this]() -> QCoro::Task<> {
        // Hides the outer ticket on purpose: the reading is applied only while the console is
        // shown, while the outer one only asks whether the object still exists for the reads that
        // follow.
        const TaskTicket alive = console_.whileShown(this);
        QCoro::Task<HardwareSnapshot> reading = console_.inputs().hardwareClient.hardwareSnapshot();
        HardwareSnapshot read = co_await reading;
        if (!alive) {
            co_return;
        }
        hardware_ = read;
        console_.setStatus(devices::hardwareMessage(console_.texts(), read.camera()));
        redraw();
    });
    co_await snapshot;
    if (!alive) {
        co_return;
    }
    // The driver and the printer are read side by side.
    QCoro::Task<> driver = loadCameraDriver();
    QCoro::Task<> printer = loadPrinterStatus();
    co_await driver;
    co_await printer;
}

QCoro::Task<> AdminHardwareArea::refreshHardwareFromButton() {
    // Copied before the wait so that the signal needs no member afterwards. It is sent once all
    // the reads have ended, whatever they brought.
    tutorial::TutorialController* tour = tour_;
    QCoro::Task<> refreshing = refreshHardware();
    co_await refreshing;
    tour->signal(TutorialSignal::hardwareRefreshed);
}

QCoro::Task<> AdminHardwareArea::connectCamera() {
    QCoro::Task<> running = runHardwareAction([this]() -> QCoro::Task<> {
        const TaskTicket alive = console_.whileShown(this);
        tutorial::TutorialController* tour = tour_;
        QCoro::Task<HardwareActionResult> connecting =
            console_.inputs().hardwareClient.connectCamera();
        const HardwareActionResult result = co_await connecting;
        if (alive) {
            updateCamera(result.camera());
            console_.setStatus(devices::hardwareMessage(console_.texts(), result));
            redraw();
        }
        // The tour hears the outcome even when the console is no longer shown. The camera's own
        // state decides which signal it is, not the result's ok().
        tour->signal(result.camera().connected() ? TutorialSignal::cameraConnected
                                                 : TutorialSignal::cameraConnectFailed);
    });
    co_await running;
}

QCoro::Task<> AdminHardwareArea::startPreview() {
    QCoro::Task<> running = runHardwareAction([this]() -> QCoro::Task<> {
        const TaskTicket alive = console_.whileShown(this);
        tutorial::TutorialController* tour = tour_;
        QCoro::Task<HardwareActionResult> starting =
            console_.inputs().hardwareClient.startPreview();
        const HardwareActionResult result = co_await starting;
        // A start that is not ok still counts when the camera reports a live view. With ok() false
        // and previewing() true the pump is switched on and the tour moves on; with both false the
        // pump is switched off.
        const bool previewing = result.ok() || result.camera().previewing();
        if (alive) {
            updateCamera(result.camera());
            updatePreviewPump(previewing);
            console_.setStatus(devices::hardwareMessage(console_.texts(), result));
            redraw();
        }
        if (previewing) {
            tour->signal(TutorialSignal::previewStarted);
        }
    });
    co_await running;
}

QCoro::Task<> AdminHardwareArea::resetCameraUsb() {
    // Stopped before the wrapper starts the reset, so no further tick asks the camera for a frame
    // while it is being reset. Nothing in this method starts the pump again.
    updatePreviewPump(false);
    QCoro::Task<> running = runHardwareAction([this]() -> QCoro::Task<> {
        const TaskTicket alive = console_.whileShown(this);
        QCoro::Task<HardwareActionResult> resetting =
            console_.inputs().hardwareClient.resetCameraUsb();
        const HardwareActionResult result = co_await resetting;
        if (alive) {
            updateCamera(result.camera());
            // With no frame kept, the next one has nothing to be equal to and is shown even if its
            // bytes match the old picture. frameChanged() has to follow, as redraw() sends only
            // changed().
            previewFrame_.reset();
            console_.setStatus(devices::hardwareMessage(console_.texts(), result));
            redraw();
            Q_EMIT frameChanged();
        }
    });
    co_await running;
}

QCoro::Task<> AdminHardwareArea::testCapture() {
    QCoro::Task<> running = runHardwareAction([this]() -> QCoro::Task<> {
        const TaskTicket alive = console_.whileShown(this);
        tutorial::TutorialController* tour = tour_;
        // The paths are made inside the wrapped action, so a failure here becomes a status text
        // like one of the camera.
        const storage::TestCapturePaths paths =
            console_.inputs().sessionPhotos.createTestCapturePaths();
        QCoro::Task<HardwareActionResult> capturing =
            console_.inputs().hardwareClient.takePhotoToPaths(paths.originalPath, paths.finalPath);
        const HardwareActionResult result = co_await capturing;
        if (alive) {
            // A result without a photo clears the previous one, and testPrint then falls back to
            // the snapshot's last photo.
            lastTestPhoto_ = result.photo();
            // The capture's camera status is not taken over; only the pump follows it.
            updatePreviewPump(result.camera().previewing());
            console_.setStatus(devices::hardwareMessage(console_.texts(), result));
            redraw();
        }
        if (result.ok() && result.photo()) {
            tour->signal(TutorialSignal::testPhotoTaken);
        }
    });
    co_await running;
}

// Takes the last test photo if there is one, otherwise the last photo the console's snapshot
// knows. With neither it only asks for a photo and returns before the wrapper, so the busy count
// does not move.
QCoro::Task<> AdminHardwareArea::testPrint() {
    QString file;
    if (lastTestPhoto_) {
        file = lastTestPhoto_->path();
    } else if (console_.snapshot()) {
        file = console_.snapshot()->lastPhotoPath;
    }
    if (file.isEmpty()) {
        console_.setStatus(console_.texts().adminStatusTestPhotoFirst());
        co_return;
    }
    QCoro::Task<> running = runHardwareAction([this, file]() -> QCoro::Task<> {
        const TaskTicket alive = console_.whileShown(this);
        tutorial::TutorialController* tour = tour_;
        // One copy, without cutting the paper.
        QCoro::Task<devices::PrintJobStatus> printing =
            console_.inputs().hardwareClient.printPhoto(1, file, false);
        const devices::PrintJobStatus job = co_await printing;
        if (alive) {
            // Kept whether or not the job succeeded, so the view can show a refusal as well; the
            // tour moves on only after a good one.
            lastPrintJob_ = job;
            console_.setStatus(devices::hardwareMessage(console_.texts(), job));
            redraw();
        }
        if (job.ok()) {
            tour->signal(TutorialSignal::testPrintSent);
        }
    });
    co_await running;
}

QCoro::Task<> AdminHardwareArea::useCameraDriver(QString code) {
    const TaskTicket alive = TaskTicket::whileAlive(this);
    // As with the USB reset, no new frame is asked for while the driver changes.
    updatePreviewPump(false);
    QCoro::Task<> running = runHardwareAction([this, code]() -> QCoro::Task<> {
        const TaskTicket alive = console_.whileShown(this);
        tutorial::TutorialController* tour = tour_;
        QCoro::Task<HardwareActionResult> switching =
            console_.inputs().hardwareClient.setCameraDriver(code);
        const HardwareActionResult result = co_await switching;
        if (alive) {
            updateCamera(result.camera());
            previewFrame_.reset();
            console_.setStatus(devices::hardwareMessage(console_.texts(), result));
            redraw();
            Q_EMIT frameChanged();
        }
        if (result.ok()) {
            tour->signal(TutorialSignal::cameraDriverSwitched);
        }
    });
    co_await running;
    if (!alive) {
        co_return;
    }
    // Read again after a failed switch too, as the wrapper has swallowed the failure. The code on
    // show is thus the one the client reports and not the one asked for.
    QCoro::Task<> reading = loadCameraDriver();
    co_await reading;
}

QCoro::Task<> AdminHardwareArea::setStudioFlash(bool value) {
    const l10n::AppLocalizations& texts = console_.texts();
    // The texts are handed over as copies, so the reference to the console's texts is not needed
    // after the first wait.
    QCoro::Task<> running = setCameraSetting(
        [this, value] { return console_.inputs().hardwareClient.setStudioFlash(value); },
        texts.adminStatusStudioFlashOn(), texts.adminStatusStudioFlashOff());
    co_await running;
}

QCoro::Task<> AdminHardwareArea::setCameraMirror(bool value) {
    const l10n::AppLocalizations& texts = console_.texts();
    QCoro::Task<> running = setCameraSetting(
        [this, value] { return console_.inputs().hardwareClient.setCameraMirror(value); },
        texts.adminStatusCameraMirrorOn(), texts.adminStatusCameraMirrorOff());
    co_await running;
}

// The shared path of the on/off settings. The setter is called within the wrapped action, so its
// failure is counted and worded there. If on is asked for and the client answers false, the off
// text appears.
QCoro::Task<> AdminHardwareArea::setCameraSetting(std::function<QCoro::Task<bool>()> setter,
                                                  QString onText, QString offText) {
    QCoro::Task<> running = runHardwareAction([this, setter, onText, offText]() -> QCoro::Task<> {
        const TaskTicket alive = console_.whileShown(this);
        QCoro::Task<bool> setting = setter();
        // The value now in force, which may differ from the one asked for.
        const bool inForce = co_await setting;
        if (alive) {
            console_.setStatus(inForce ? onText : offText);
        }
    });
    co_await running;
}

// Stores the choice, then reads snapshot and printer status, and applies both together at the end.
// If either read fails, neither reading changes, so the printer list and the status line keep
// matching each other.
QCoro::Task<> AdminHardwareArea::selectPrinter(QString name) {
    QCoro::Task<> running = runHardwareAction([this, name]() -> QCoro::Task<> {
        const TaskTicket alive = console_.whileShown(this);
        devices::MonitoredHardwareClient& client = console_.inputs().hardwareClient;
        QCoro::Task<QString> selecting = client.selectPrinter(name);
        const QString stored = co_await selecting;
        if (!alive) {
            co_return;
        }
        QCoro::Task<HardwareSnapshot> reading = client.hardwareSnapshot();
        HardwareSnapshot snapshot = co_await reading;
        if (!alive) {
            co_return;
        }
        QCoro::Task<devices::PrinterStatus> asking = client.printerStatus();
        devices::PrinterStatus status = co_await asking;
        if (alive) {
            hardware_ = std::move(snapshot);
            printerStatus_ = std::move(status);
            console_.setStatus(console_.texts().adminStatusPrinterSaved(stored));
            redraw();
        }
    });
    co_await running;
}

QCoro::Task<> AdminHardwareArea::openFolder() {
    if (!console_.snapshot() || !console_.snapshot()->currentEvent) {
        co_return;
    }
    QCoro::Task<> running = runHardwareAction([this]() -> QCoro::Task<> {
        console_.inputs().events.openCurrentEventFolder();
        if (shown()) {
            console_.setStatus(console_.texts().adminStatusEventFolderOpened());
        }
        // Makes the lambda a coroutine, although it never waits. That is also why it can ask
        // shown() directly without a ticket.
        co_return;
    });
    co_await running;
}

// May be called repeatedly with the same value: a running pump keeps its timer and its rhythm, and
// gets no extra first fetch.
void AdminHardwareArea::updatePreviewPump(bool on) {
    if (!shown()) {
        return;
    }
    std::unique_ptr<support::RepeatingTimer>& timer = console_.previewPumpTimer();
    if (!on) {
        timer.reset();
        return;
    }
    if (timer) {
        return;
    }
    timer = console_.timers().startRepeating(
        kPreviewInterval, [this] { QCoro::Task<> fetching = loadPreviewFrame(); });
    // The first picture is asked for at once and not after the first interval.
    QCoro::Task<> first = loadPreviewFrame();
}

QCoro::Task<> AdminHardwareArea::loadPreviewFrame() {
    // One fetch at a time. If a fetch takes 120 ms, the ticks at 50 and 100 ms return here and the
    // one at 150 ms fetches again, so slow answers never pile up.
    if (previewFrameLoading_) {
        co_return;
    }
    const TaskTicket alive = TaskTicket::whileAlive(this);
    previewFrameLoading_ = true;
    std::optional<devices::CameraPreviewFrame> frame;
    try {
        QCoro::Task<std::optional<devices::CameraPreviewFrame>> fetching =
            console_.inputs().hardwareClient.latestPreviewFrame();
        frame = co_await fetching;
    } catch (...) {
        // The client has reported it under "camera.preview_frame"; up to twenty times a second
        // it would flood the application's error handling. The frame on show stays and the
        // pump runs on.
    }
    if (!alive) {
        co_return;
    }
    // Cleared before the tests below, so that neither a failed fetch nor a hidden console leaves
    // the pump blocked.
    previewFrameLoading_ = false;
    if (!shown() || !frame) {
        co_return;
    }
    // An idle camera sends the same picture again: no redraw for it.
    if (previewFrame_ && previewFrame_->jpegBytes() == frame->jpegBytes()) {
        co_return;
    }
    previewFrame_ = std::move(frame);
    Q_EMIT frameChanged();
}

void AdminHardwareArea::updatePrinterStatusPump(bool on) {
    if (!shown()) {
        return;
    }
    std::unique_ptr<support::RepeatingTimer>& timer = console_.printerStatusTimer();
    if (!on) {
        timer.reset();
        return;
    }
    if (timer) {
        return;
    }
    // Read at once, or the operator would wait 8 s for the first status.
    QCoro::Task<> first = loadPrinterStatus();
    timer = console_.timers().startRepeating(
        kPrinterStatusInterval, [this] { QCoro::Task<> reading = loadPrinterStatus(); });
}

QCoro::Task<> AdminHardwareArea::loadPrinterStatus() {
    // The pump and refreshHardware share this read. A caller that finds one running returns
    // immediately and does not wait for its answer.
    if (printerStatusLoading_) {
        co_return;
    }
    const TaskTicket alive = TaskTicket::whileAlive(this);
    printerStatusLoading_ = true;
    std::optional<devices::PrinterStatus> status;
    try {
        QCoro::Task<devices::PrinterStatus> reading =
            console_.inputs().hardwareClient.printerStatus();
        status = co_await reading;
    } catch (...) {
        // Reported by the client; the last status stays.
    }
    if (!alive) {
        co_return;
    }
    printerStatusLoading_ = false;
    // The printer answers every 8 s with what it said before, mostly: that redraws nothing.
    if (status && shown() && !(printerStatus_ && sameStatus(*printerStatus_, *status))) {
        printerStatus_ = std::move(status);
        redraw();
    }
}

QCoro::Task<> AdminHardwareArea::loadCameraDriver() {
    const TaskTicket alive = console_.whileShown(this);
    std::optional<QString> code;
    try {
        QCoro::Task<QString> reading = console_.inputs().hardwareClient.cameraDriverStatus();
        code = co_await reading;
    } catch (...) {
        // Reported by the client; the last code stays.
    }
    if (alive && code) {
        cameraDriverStatus_ = std::move(code);
        redraw();
    }
}

QCoro::Task<> AdminHardwareArea::applyHardwareSnapshot(TaskTicket load) {
    const TaskTicket alive = console_.whileShown(this);
    std::optional<HardwareSnapshot> read;
    try {
        QCoro::Task<HardwareSnapshot> reading = console_.inputs().hardwareClient.hardwareSnapshot();
        read = co_await reading;
    } catch (...) {
        // Reported by the client; the last snapshot stays.
    }
    // Two tickets with different meanings: the first asks whether the console is still shown, the
    // other whether this is still the newest load. The read must also have brought something.
    if (!alive || !read || !load) {
        co_return;
    }
    hardware_ = std::move(read);
    redraw();
    // The console may have entered the area before any snapshot was there, when previewWanted()
    // was still false. The fresh reading settles the pump again, in either direction.
    updatePreviewPump(previewWanted());
    QCoro::Task<> driver = loadCameraDriver();
}

// Runs without the wrapper and never waits, so it does not show as busy. The payment is stored
// even when the console is hidden; only the new snapshot and the status text depend on its being
// shown.
QCoro::Task<> AdminHardwareArea::setBoothQrPayment(payments::BoothQrPayment payment) {
    try {
        console_.inputs().settings.updateBoothQrPayment(payment);
        storage::BoothAdminSnapshot snapshot = console_.inputs().events.loadAdminSnapshot();
        if (shown()) {
            console_.replaceSnapshot(std::move(snapshot));
        }
    } catch (const std::exception& error) {
        devices::reportHandledError(error, QString(), QStringLiteral("booth payment settings"));
        if (shown()) {
            console_.setStatus(console_.texts().paymentOperationFailed(), AdminStatusTone::error);
        }
    }
    co_return;
}

} // namespace mivo::admin
