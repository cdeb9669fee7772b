/*
 * Adds bookkeeping around another hardware client without changing its results. The usual path is
 * that a method starts the inner operation, then passes the running task and a dotted name to
 * tracked(), which registers it, awaits it and reports an exception before letting it go on to the
 * caller. Preview frames and the capture stage take shorter paths of their own, and a printer
 * status is also recorded in the printer tracker. The registry and the tracker are held by
 * reference and used after suspensions too, so both must outlive the client and its unfinished
 * tasks.
 */
#include "app/devices/monitored_hardware_client.h"

#include "app/devices/booth_operation_registry.h"
#include "app/devices/handled_error_reporter.h"
#include "app/devices/printer_status_tracker.h"

namespace mivo::devices {

namespace {

using std::chrono::seconds;

// Rethrows the stored exception to get its type back, because an exception_ptr cannot be inspected
// directly. The pointer must not be null; both callers pass std::current_exception() from inside a
// catch block.
void report(const std::exception_ptr& error, const QString& operation) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& exception) {
        // C++ exceptions carry no stack trace; the operation name says where it failed.
        reportHandledError(exception, QString(), operation);
    } catch (...) {
        // Something thrown that is not a std::exception has no what(), so a fixed text takes its
        // place and the operation name is all that tells such reports apart.
        reportHandledError(std::runtime_error("unknown error"), QString(), operation);
    }
}

} // namespace

MonitoredHardwareClient::MonitoredHardwareClient(std::shared_ptr<HardwareClient> inner,
                                                 BoothOperationRegistry& registry,
                                                 PrinterStatusTracker& printers)
    : inner_(std::move(inner)), registry_(registry), printers_(printers) {}

// The parameters are taken by value because this is a coroutine: they are kept in its frame,
// whereas a reference could dangle once the caller's full expression has ended.
template <class T>
QCoro::Task<T> MonitoredHardwareClient::tracked(QString name, QCoro::Task<T> operation,
                                                std::chrono::milliseconds expected) {
    // The name is copied, not moved, because the catch block needs it again. The operation is
    // moved, so from here on the registered task is the one to await.
    QCoro::Task<T> registered = registry_.track(name, std::move(operation), expected);
    try {
        // A task without a result has no value to return, so the two kinds of T get separate
        // branches.
        if constexpr (std::is_void_v<T>) {
            co_await registered;
        } else {
            co_return co_await registered;
        }
    } catch (...) {
        report(std::current_exception(), name);
        // A bare throw passes on the same exception object, so callers can still catch the
        // specific type, such as NativeCoreError.
        throw;
    }
}

QCoro::Task<HardwareSnapshot> MonitoredHardwareClient::hardwareSnapshot() {
    return tracked(QStringLiteral("hardware.snapshot"), inner_->hardwareSnapshot());
}

QCoro::Task<HardwareActionResult> MonitoredHardwareClient::connectCamera() {
    return tracked(QStringLiteral("camera.connect"), inner_->connectCamera());
}

QCoro::Task<HardwareActionResult> MonitoredHardwareClient::startPreview() {
    return tracked(QStringLiteral("camera.start_preview"), inner_->startPreview());
}

QCoro::Task<> MonitoredHardwareClient::stopPreview() {
    // Overrides the default of 45 seconds; seconds(15) converts to 15000 ms without loss.
    return tracked(QStringLiteral("camera.stop_preview"), inner_->stopPreview(), seconds(15));
}

QCoro::Task<> MonitoredHardwareClient::autofocusPreview() {
    return tracked(QStringLiteral("camera.autofocus_preview"), inner_->autofocusPreview());
}

// Awaits the inner task directly instead of through tracked(), so a poll never appears as a
// running operation. Failures are still reported here, under the same name that a success is
// recorded with.
QCoro::Task<std::optional<CameraPreviewFrame>> MonitoredHardwareClient::latestPreviewFrame() {
    const QString name = QStringLiteral("camera.preview_frame");
    QCoro::Task<std::optional<CameraPreviewFrame>> frameTask = inner_->latestPreviewFrame();
    std::optional<CameraPreviewFrame> frame;
    try {
        frame = co_await frameTask;
    } catch (...) {
        report(std::current_exception(), name);
        throw;
    }
    // An empty optional means that no frame was there, which is neither a failure nor a success,
    // so such a poll leaves the registry untouched.
    if (frame) {
        registry_.recordSuccess(name);
    }
    co_return frame;
}

// Hands back the inner task as it is: an exception from it reaches the caller without a report
// from this class.
QCoro::Task<QString> MonitoredHardwareClient::captureStage() {
    return inner_->captureStage();
}

QCoro::Task<HardwareActionResult> MonitoredHardwareClient::takePhotoToPaths(QString originalPath,
                                                                            QString finalPath) {
    return tracked(QStringLiteral("camera.capture"),
                   inner_->takePhotoToPaths(std::move(originalPath), std::move(finalPath)),
                   seconds(90));
}

QCoro::Task<HardwareActionResult> MonitoredHardwareClient::resetCameraUsb() {
    return tracked(QStringLiteral("camera.reset_usb"), inner_->resetCameraUsb());
}

QCoro::Task<HardwareActionResult> MonitoredHardwareClient::setCameraDriver(QString driverCode) {
    return tracked(QStringLiteral("camera.set_driver"),
                   inner_->setCameraDriver(std::move(driverCode)));
}

QCoro::Task<QString> MonitoredHardwareClient::cameraDriverStatus() {
    return tracked(QStringLiteral("camera.driver_status"), inner_->cameraDriverStatus());
}

QCoro::Task<bool> MonitoredHardwareClient::setStudioFlash(bool enabled) {
    return tracked(QStringLiteral("camera.set_studio_flash"), inner_->setStudioFlash(enabled));
}

QCoro::Task<bool> MonitoredHardwareClient::setCameraMirror(bool enabled) {
    return tracked(QStringLiteral("camera.set_mirror"), inner_->setCameraMirror(enabled));
}

QCoro::Task<PrinterStatus> MonitoredHardwareClient::printerStatus() {
    QCoro::Task<PrinterStatus> status =
        tracked(QStringLiteral("printer.status"), inner_->printerStatus());
    // If the query throws, the coroutine ends here and the tracker keeps what it had. Otherwise
    // the status is recorded before the caller resumes with it.
    PrinterStatus result = co_await status;
    printers_.record(result);
    co_return result;
}

QCoro::Task<QString> MonitoredHardwareClient::selectPrinter(QString printerName) {
    return tracked(QStringLiteral("printer.select"), inner_->selectPrinter(std::move(printerName)));
}

QCoro::Task<PrintJobStatus> MonitoredHardwareClient::printPhoto(int copies, QString path,
                                                                bool cutPaper) {
    return tracked(QStringLiteral("printer.print"),
                   inner_->printPhoto(copies, std::move(path), cutPaper));
}

QCoro::Task<QByteArray> MonitoredHardwareClient::normalizePhotoJpeg(QByteArray jpegBytes) {
    return tracked(QStringLiteral("photo.normalize"),
                   inner_->normalizePhotoJpeg(std::move(jpegBytes)), seconds(90));
}

QCoro::Task<QByteArray> MonitoredHardwareClient::blackAndWhitePhotoJpeg(QString photoPath) {
    return tracked(QStringLiteral("photo.black_and_white"),
                   inner_->blackAndWhitePhotoJpeg(std::move(photoPath)), seconds(90));
}

QCoro::Task<QByteArray> MonitoredHardwareClient::colorMatrixPhotoJpeg(QString photoPath,
                                                                      QList<float> matrix) {
    return tracked(QStringLiteral("photo.color_filter"),
                   inner_->colorMatrixPhotoJpeg(std::move(photoPath), std::move(matrix)),
                   seconds(90));
}

} // namespace mivo::devices
