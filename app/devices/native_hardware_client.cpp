/*
 * Carries out hardware operations by encoding their arguments, posting them to the native core by
 * number and decoding the reply into the application's own types. Where the reply is a record, a
 * native reader first takes it from the bytes and a function in detail then maps it, so the core's
 * layout stays out of the rest of the application. Some replies also update process-wide flags for
 * the studio flash and the camera mirror, after decoding has succeeded. While the printer test
 * mode is on, status and print calls are answered here and never reach the core.
 */
#include "app/devices/native_hardware_client.h"

#include "app/devices/boundary_writer.h"
#include "app/devices/device_flags.h"
#include "app/devices/native_core_library.h"
#include "app/devices/native_record_mapping.h"
#include "app/devices/native_records.h"
#include "core/boundary/operation_table.h"

namespace mivo::devices {

namespace {

// The native core's operations that the client calls, numbered by the table the core serves.
using nativecore::boundary::OperationNumber;
using nativecore::boundary::operationNumber;
// Looked up by name at compile time, so an operation missing from the table stops the build
// instead of failing at run time.
constexpr std::uint32_t autofocusPreviewOp = operationNumber(OperationNumber::autofocus_preview);
constexpr std::uint32_t blackAndWhitePhotoJpegOp =
    operationNumber(OperationNumber::black_and_white_photo_jpeg);
constexpr std::uint32_t cameraDriverStatusOp =
    operationNumber(OperationNumber::camera_driver_status);
constexpr std::uint32_t captureStageOp = operationNumber(OperationNumber::capture_stage);
constexpr std::uint32_t colorMatrixPhotoJpegOp =
    operationNumber(OperationNumber::color_matrix_photo_jpeg);
constexpr std::uint32_t connectCameraOp = operationNumber(OperationNumber::connect_camera);
constexpr std::uint32_t hardwareSnapshotOp = operationNumber(OperationNumber::hardware_snapshot);
constexpr std::uint32_t latestPreviewFrameOp =
    operationNumber(OperationNumber::latest_preview_frame);
constexpr std::uint32_t normalizePhotoJpegOp =
    operationNumber(OperationNumber::normalize_photo_jpeg);
constexpr std::uint32_t printPhotoOp = operationNumber(OperationNumber::print_photo);
constexpr std::uint32_t printerStatusOp = operationNumber(OperationNumber::printer_status);
constexpr std::uint32_t resetCameraUsbOp = operationNumber(OperationNumber::reset_camera_usb);
constexpr std::uint32_t selectPrinterOp = operationNumber(OperationNumber::select_printer);
constexpr std::uint32_t setCameraDriverOp = operationNumber(OperationNumber::set_camera_driver);
constexpr std::uint32_t setCameraMirrorOp = operationNumber(OperationNumber::set_camera_mirror);
constexpr std::uint32_t setStudioFlashOp = operationNumber(OperationNumber::set_studio_flash);
constexpr std::uint32_t startPreviewOp = operationNumber(OperationNumber::start_preview);
constexpr std::uint32_t stopPreviewOp = operationNumber(OperationNumber::stop_preview);
constexpr std::uint32_t takePhotoToPathsOp = operationNumber(OperationNumber::take_photo_to_paths);

// Encodes the argument block of an operation that takes a single text; operations with several
// values chain the writer themselves.
QByteArray textArgument(const QString& text) {
    return BoundaryWriter().writeText(text).bytes();
}
QByteArray boolArgument(bool value) {
    return BoundaryWriter().writeBool(value).bytes();
}

// The return type follows the reader that is passed in, so the record readers and the small
// lambdas below go through the same path.
template <class Read>
auto decode(const QByteArray& bytes, Read read) {
    return native::decodeWhole(bytes, read);
}

} // namespace

NativeHardwareClient::NativeHardwareClient(std::shared_ptr<NativeCoreLibrary> core)
    : core_(std::move(core)) {}

// A fixed answer that says online and ready. Its code differs from a real printer's only by
// content, so callers handle it like any other status.
PrinterStatus NativeHardwareClient::testModePrinterStatus() {
    PrinterStatus::Fields fields;
    fields.online = true;
    fields.ready = true;
    fields.code = QStringLiteral("printer.fake_ready");
    fields.message = QStringLiteral("Fake printer ready.");
    return PrinterStatus(std::move(fields));
}

// Reports success without looking at the job: the file need not exist and the number of copies
// plays no part.
PrintJobStatus NativeHardwareClient::testModePrintJob() {
    PrintJobStatus::Fields fields;
    fields.ok = true;
    fields.code = QStringLiteral("printer.fake_submitted");
    fields.message = QStringLiteral("Fake print submitted.");
    return PrintJobStatus(std::move(fields));
}

// The shared path of the camera actions that answer with a HardwareActionResult. A failure can
// reach the caller in two ways: as a result whose ok() is false, or as an exception from the call
// or the decoding.
QCoro::Task<HardwareActionResult> NativeHardwareClient::actionResult(std::uint32_t operation,
                                                                     QByteArray arguments) {
    const QByteArray bytes = co_await core_->call(operation, arguments);
    co_return detail::mapActionResult(decode(bytes, native::readHardwareActionResult));
}

QCoro::Task<HardwareSnapshot> NativeHardwareClient::hardwareSnapshot() {
    const QByteArray bytes = co_await core_->call(hardwareSnapshotOp);
    HardwareSnapshot snapshot = detail::mapSnapshot(decode(bytes, native::readHardwareSnapshot));
    // The snapshot carries the core's current settings, so the flags are brought in line with it.
    // If the call or the decoding throws, they keep their old values.
    boothCameraMirrored().set(snapshot.cameraMirrored());
    boothStudioFlash().set(snapshot.studioFlash());
    co_return snapshot;
}

QCoro::Task<HardwareActionResult> NativeHardwareClient::connectCamera() {
    // The braces make an empty byte array, for an operation without arguments. This method is no
    // coroutine itself; it only hands on the task of actionResult().
    return actionResult(connectCameraOp, {});
}

QCoro::Task<HardwareActionResult> NativeHardwareClient::startPreview() {
    return actionResult(startPreviewOp, {});
}

QCoro::Task<> NativeHardwareClient::stopPreview() {
    const QByteArray bytes = co_await core_->call(stopPreviewOp);
    // Stopping returns no value, so the reply must hold nothing. Bytes left over would mean that
    // the two sides disagree about the format.
    BoundaryReader(bytes).expectEnd();
}

QCoro::Task<> NativeHardwareClient::autofocusPreview() {
    const QByteArray bytes = co_await core_->call(autofocusPreviewOp);
    BoundaryReader(bytes).expectEnd();
}

QCoro::Task<std::optional<CameraPreviewFrame>> NativeHardwareClient::latestPreviewFrame() {
    const QByteArray bytes = co_await core_->call(latestPreviewFrameOp);
    // The reply is an optional record: the reader first finds out whether a frame is present and
    // calls the frame reader only if so.
    const auto frame = decode(bytes, [](BoundaryReader& reader) {
        return reader.readOptional(native::readCameraPreviewFrame);
    });
    // No frame at the moment is a normal answer to a poll, so it is returned as an empty optional
    // and not thrown.
    if (!frame) {
        co_return std::nullopt;
    }
    co_return detail::mapPreviewFrame(*frame);
}

QCoro::Task<QString> NativeHardwareClient::captureStage() {
    const QByteArray bytes = co_await core_->call(captureStageOp);
    // The stage is passed on as the core's own text, without being checked against a list of known
    // values.
    co_return decode(bytes, [](BoundaryReader& reader) { return reader.readText(); });
}

QCoro::Task<HardwareActionResult> NativeHardwareClient::takePhotoToPaths(QString originalPath,
                                                                         QString finalPath) {
    // The application always asks for the colour photo; black and white is made afterwards.
    QByteArray arguments =
        BoundaryWriter().writeText(originalPath).writeText(finalPath).writeBool(false).bytes();
    // The values were written in the order original path, final path, flag, and must stay so. Both
    // paths are texts, so swapping them would still decode and the photos would simply land in
    // each other's place.
    return actionResult(takePhotoToPathsOp, std::move(arguments));
}

QCoro::Task<HardwareActionResult> NativeHardwareClient::resetCameraUsb() {
    return actionResult(resetCameraUsbOp, {});
}

QCoro::Task<HardwareActionResult> NativeHardwareClient::setCameraDriver(QString driverCode) {
    // The driver code goes to the core unchecked; whether it is accepted shows in the action
    // result.
    return actionResult(setCameraDriverOp, textArgument(driverCode));
}

QCoro::Task<QString> NativeHardwareClient::cameraDriverStatus() {
    const QByteArray bytes = co_await core_->call(cameraDriverStatusOp);
    co_return decode(bytes, [](BoundaryReader& reader) { return reader.readText(); });
}

QCoro::Task<bool> NativeHardwareClient::setStudioFlash(bool enabled) {
    // Encoded into a named local first, so that the co_await expression below creates no temporary
    // for it. The other methods with arguments do the same.
    const QByteArray arguments = boolArgument(enabled);
    const QByteArray bytes = co_await core_->call(setStudioFlashOp, arguments);
    const bool inForce = decode(bytes, [](BoundaryReader& reader) { return reader.readBool(); });
    // Stores the core's answer, not the request. If true is asked for and the core answers false,
    // both the flag and the caller get false.
    boothStudioFlash().set(inForce);
    co_return inForce;
}

QCoro::Task<bool> NativeHardwareClient::setCameraMirror(bool enabled) {
    const QByteArray arguments = boolArgument(enabled);
    const QByteArray bytes = co_await core_->call(setCameraMirrorOp, arguments);
    const bool inForce = decode(bytes, [](BoundaryReader& reader) { return reader.readBool(); });
    // As with the flash, the flag follows the setting in force, and a call that throws leaves it
    // as it was.
    boothCameraMirrored().set(inForce);
    co_return inForce;
}

QCoro::Task<PrinterStatus> NativeHardwareClient::printerStatus() {
    // Read at the start of each call, so a change of the mode applies from the next call and not
    // to one already waiting for the core.
    if (boothPrinterTestMode().value()) {
        co_return testModePrinterStatus();
    }
    const QByteArray bytes = co_await core_->call(printerStatusOp);
    co_return detail::mapPrinterStatus(decode(bytes, native::readPrinterStatus));
}

QCoro::Task<QString> NativeHardwareClient::selectPrinter(QString printerName) {
    const QByteArray arguments = textArgument(printerName);
    const QByteArray bytes = co_await core_->call(selectPrinterOp, arguments);
    // Returns the text the core answers with, which need not equal the name that was passed in.
    co_return decode(bytes, [](BoundaryReader& reader) { return reader.readText(); });
}

QCoro::Task<PrintJobStatus> NativeHardwareClient::printPhoto(int copies, QString path,
                                                             bool cutPaper) {
    // Checked before anything is encoded, so in test mode no job reaches a real printer.
    if (boothPrinterTestMode().value()) {
        co_return testModePrintJob();
    }
    // The core takes an unsigned count, so negative numbers are raised to 0 before the cast: -1
    // would otherwise become 4294967295 copies. Zero itself is passed on, and what it means is
    // left to the core.
    const QByteArray arguments = BoundaryWriter()
                                     .writeText(path)
                                     .writeU32(static_cast<std::uint32_t>(std::max(copies, 0)))
                                     .writeBool(cutPaper)
                                     .bytes();
    const QByteArray bytes = co_await core_->call(printPhotoOp, arguments);
    co_return detail::mapPrintJobStatus(decode(bytes, native::readPrintJobStatus));
}

QCoro::Task<QByteArray> NativeHardwareClient::normalizePhotoJpeg(QByteArray jpegBytes) {
    // This operation takes the picture itself, so the whole JPEG travels in the arguments and a
    // whole JPEG comes back. The two photo operations below send only a path, which the core must
    // be able to read.
    const QByteArray arguments = BoundaryWriter().writeBytes(jpegBytes).bytes();
    const QByteArray bytes = co_await core_->call(normalizePhotoJpegOp, arguments);
    co_return decode(bytes, [](BoundaryReader& reader) { return reader.readBytes(); });
}

QCoro::Task<QByteArray> NativeHardwareClient::blackAndWhitePhotoJpeg(QString photoPath) {
    const QByteArray arguments = textArgument(photoPath);
    const QByteArray bytes = co_await core_->call(blackAndWhitePhotoJpegOp, arguments);
    // The new picture comes back as bytes; nothing is written to a file here, so saving it is up
    // to the caller.
    co_return decode(bytes, [](BoundaryReader& reader) { return reader.readBytes(); });
}

QCoro::Task<QByteArray> NativeHardwareClient::colorMatrixPhotoJpeg(QString photoPath,
                                                                   QList<float> matrix) {
    // The path comes first, then the list of floats. The length of the matrix is not checked on
    // this side, so a wrong one can only be noticed by the core.
    const QByteArray arguments = BoundaryWriter().writeText(photoPath).writeF32List(matrix).bytes();
    const QByteArray bytes = co_await core_->call(colorMatrixPhotoJpegOp, arguments);
    co_return decode(bytes, [](BoundaryReader& reader) { return reader.readBytes(); });
}

} // namespace mivo::devices
