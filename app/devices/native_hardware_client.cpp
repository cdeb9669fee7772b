#include "app/devices/native_hardware_client.h"

#include "app/devices/boundary_writer.h"
#include "app/devices/device_flags.h"
#include "app/devices/native_core_library.h"
#include "app/devices/native_record_mapping.h"
#include "app/devices/native_records.h"

namespace mivo::devices {

namespace {

// The native core's operation numbers that the client calls.
enum Operation : std::uint32_t {
    autofocusPreviewOp = 1,
    blackAndWhitePhotoJpegOp = 2,
    cameraDriverStatusOp = 3,
    captureStageOp = 4,
    colorMatrixPhotoJpegOp = 5,
    connectCameraOp = 6,
    hardwareSnapshotOp = 8,
    latestPreviewFrameOp = 10,
    normalizePhotoJpegOp = 11,
    printPhotoOp = 19,
    printerStatusOp = 20,
    resetCameraUsbOp = 21,
    selectPrinterOp = 23,
    setCameraDriverOp = 24,
    setCameraMirrorOp = 25,
    setStudioFlashOp = 26,
    startPreviewOp = 27,
    stopPreviewOp = 28,
    takePhotoToPathsOp = 30,
};

QByteArray textArgument(const QString& text) {
    return BoundaryWriter().writeText(text).bytes();
}
QByteArray boolArgument(bool value) {
    return BoundaryWriter().writeBool(value).bytes();
}

template <class Read>
auto decode(const QByteArray& bytes, Read read) {
    return native::decodeWhole(bytes, read);
}

} // namespace

NativeHardwareClient::NativeHardwareClient(std::shared_ptr<NativeCoreLibrary> core)
    : core_(std::move(core)) {}

PrinterStatus NativeHardwareClient::testModePrinterStatus() {
    PrinterStatus::Fields fields;
    fields.online = true;
    fields.ready = true;
    fields.code = QStringLiteral("printer.fake_ready");
    fields.message = QStringLiteral("Fake printer ready.");
    return PrinterStatus(std::move(fields));
}

PrintJobStatus NativeHardwareClient::testModePrintJob() {
    PrintJobStatus::Fields fields;
    fields.ok = true;
    fields.code = QStringLiteral("printer.fake_submitted");
    fields.message = QStringLiteral("Fake print submitted.");
    return PrintJobStatus(std::move(fields));
}

QCoro::Task<HardwareActionResult> NativeHardwareClient::actionResult(std::uint32_t operation,
                                                                     QByteArray arguments) {
    const QByteArray bytes = co_await core_->call(operation, arguments);
    co_return detail::mapActionResult(decode(bytes, native::readHardwareActionResult));
}

QCoro::Task<HardwareSnapshot> NativeHardwareClient::hardwareSnapshot() {
    const QByteArray bytes = co_await core_->call(hardwareSnapshotOp);
    HardwareSnapshot snapshot = detail::mapSnapshot(decode(bytes, native::readHardwareSnapshot));
    boothCameraMirrored().set(snapshot.cameraMirrored());
    boothStudioFlash().set(snapshot.studioFlash());
    co_return snapshot;
}

QCoro::Task<HardwareActionResult> NativeHardwareClient::connectCamera() {
    return actionResult(connectCameraOp, {});
}

QCoro::Task<HardwareActionResult> NativeHardwareClient::startPreview() {
    return actionResult(startPreviewOp, {});
}

QCoro::Task<> NativeHardwareClient::stopPreview() {
    const QByteArray bytes = co_await core_->call(stopPreviewOp);
    BoundaryReader(bytes).expectEnd();
}

QCoro::Task<> NativeHardwareClient::autofocusPreview() {
    const QByteArray bytes = co_await core_->call(autofocusPreviewOp);
    BoundaryReader(bytes).expectEnd();
}

QCoro::Task<std::optional<CameraPreviewFrame>> NativeHardwareClient::latestPreviewFrame() {
    const QByteArray bytes = co_await core_->call(latestPreviewFrameOp);
    const auto frame = decode(bytes, [](BoundaryReader& reader) {
        return reader.readOptional(native::readCameraPreviewFrame);
    });
    if (!frame) {
        co_return std::nullopt;
    }
    co_return detail::mapPreviewFrame(*frame);
}

QCoro::Task<QString> NativeHardwareClient::captureStage() {
    const QByteArray bytes = co_await core_->call(captureStageOp);
    co_return decode(bytes, [](BoundaryReader& reader) { return reader.readText(); });
}

QCoro::Task<HardwareActionResult> NativeHardwareClient::takePhotoToPaths(QString originalPath,
                                                                         QString finalPath) {
    // The application always asks for the colour photo; black and white is made afterwards.
    QByteArray arguments =
        BoundaryWriter().writeText(originalPath).writeText(finalPath).writeBool(false).bytes();
    return actionResult(takePhotoToPathsOp, std::move(arguments));
}

QCoro::Task<HardwareActionResult> NativeHardwareClient::resetCameraUsb() {
    return actionResult(resetCameraUsbOp, {});
}

QCoro::Task<HardwareActionResult> NativeHardwareClient::setCameraDriver(QString driverCode) {
    return actionResult(setCameraDriverOp, textArgument(driverCode));
}

QCoro::Task<QString> NativeHardwareClient::cameraDriverStatus() {
    const QByteArray bytes = co_await core_->call(cameraDriverStatusOp);
    co_return decode(bytes, [](BoundaryReader& reader) { return reader.readText(); });
}

QCoro::Task<bool> NativeHardwareClient::setStudioFlash(bool enabled) {
    const QByteArray arguments = boolArgument(enabled);
    const QByteArray bytes = co_await core_->call(setStudioFlashOp, arguments);
    const bool inForce = decode(bytes, [](BoundaryReader& reader) { return reader.readBool(); });
    boothStudioFlash().set(inForce);
    co_return inForce;
}

QCoro::Task<bool> NativeHardwareClient::setCameraMirror(bool enabled) {
    const QByteArray arguments = boolArgument(enabled);
    const QByteArray bytes = co_await core_->call(setCameraMirrorOp, arguments);
    const bool inForce = decode(bytes, [](BoundaryReader& reader) { return reader.readBool(); });
    boothCameraMirrored().set(inForce);
    co_return inForce;
}

QCoro::Task<PrinterStatus> NativeHardwareClient::printerStatus() {
    if (boothPrinterTestMode().value()) {
        co_return testModePrinterStatus();
    }
    const QByteArray bytes = co_await core_->call(printerStatusOp);
    co_return detail::mapPrinterStatus(decode(bytes, native::readPrinterStatus));
}

QCoro::Task<QString> NativeHardwareClient::selectPrinter(QString printerName) {
    const QByteArray arguments = textArgument(printerName);
    const QByteArray bytes = co_await core_->call(selectPrinterOp, arguments);
    co_return decode(bytes, [](BoundaryReader& reader) { return reader.readText(); });
}

QCoro::Task<PrintJobStatus> NativeHardwareClient::printPhoto(int copies, QString path,
                                                             bool cutPaper) {
    if (boothPrinterTestMode().value()) {
        co_return testModePrintJob();
    }
    const QByteArray arguments = BoundaryWriter()
                                     .writeText(path)
                                     .writeU32(static_cast<std::uint32_t>(std::max(copies, 0)))
                                     .writeBool(cutPaper)
                                     .bytes();
    const QByteArray bytes = co_await core_->call(printPhotoOp, arguments);
    co_return detail::mapPrintJobStatus(decode(bytes, native::readPrintJobStatus));
}

QCoro::Task<QByteArray> NativeHardwareClient::normalizePhotoJpeg(QByteArray jpegBytes) {
    const QByteArray arguments = BoundaryWriter().writeBytes(jpegBytes).bytes();
    const QByteArray bytes = co_await core_->call(normalizePhotoJpegOp, arguments);
    co_return decode(bytes, [](BoundaryReader& reader) { return reader.readBytes(); });
}

QCoro::Task<QByteArray> NativeHardwareClient::blackAndWhitePhotoJpeg(QString photoPath) {
    const QByteArray arguments = textArgument(photoPath);
    const QByteArray bytes = co_await core_->call(blackAndWhitePhotoJpegOp, arguments);
    co_return decode(bytes, [](BoundaryReader& reader) { return reader.readBytes(); });
}

QCoro::Task<QByteArray> NativeHardwareClient::colorMatrixPhotoJpeg(QString photoPath,
                                                                   QList<float> matrix) {
    const QByteArray arguments = BoundaryWriter().writeText(photoPath).writeF32List(matrix).bytes();
    const QByteArray bytes = co_await core_->call(colorMatrixPhotoJpegOp, arguments);
    co_return decode(bytes, [](BoundaryReader& reader) { return reader.readBytes(); });
}

} // namespace mivo::devices
