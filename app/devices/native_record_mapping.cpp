/*
 * Copies each native record into the application's counterpart value by value, refusing no input
 * and keeping no state. The larger records are built from the smaller: a snapshot passes its
 * camera and each printer through their own converters, and an action result does so with its
 * camera and photo. An absent optional stays absent rather than becoming zero. Two printer
 * counters change width on the way, and only the 64-bit one needs a limit.
 */
#include "app/devices/native_record_mapping.h"

#include <limits>

namespace mivo::devices::detail {

namespace {

// The life counter crosses as an unsigned 64-bit number; the application keeps a signed one.
std::optional<qint64> clampedLifetime(const std::optional<std::uint64_t>& value) {
    // No value stays no value, so that it can be told from a count of zero.
    if (!value) {
        return std::nullopt;
    }
    // The comparison is unsigned and comes before the cast, because a larger value would turn
    // negative when cast. 9223372036854775808, one above the limit, gives 9223372036854775807.
    constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<qint64>::max());
    return static_cast<qint64>(*value > largest ? largest : *value);
}

} // namespace

// The record's detected flag is not carried over.
CameraStatus mapCameraStatus(const native::CameraStatus& record) {
    return CameraStatus({.connected = record.connected,
                         .previewing = record.previewing,
                         .name = record.name,
                         .code = record.code,
                         .detail = record.detail,
                         .message = record.message});
}

PrinterDevice mapPrinterDevice(const native::PrinterDevice& record) {
    // The port and the selected flag stop here; a snapshot tells the chosen printer by its
    // selectedPrinter name.
    return PrinterDevice(record.name, record.driver);
}

HardwareSnapshot mapSnapshot(const native::HardwareSnapshot& record) {
    QList<PrinterDevice> printers;
    printers.reserve(record.printers.size());
    for (const auto& printer : record.printers) {
        printers.push_back(mapPrinterDevice(printer));
    }
    // Designated initializers must stay in the order in which the fields are declared.
    return HardwareSnapshot({.camera = mapCameraStatus(record.camera),
                             .printers = std::move(printers),
                             .selectedPrinter = record.selectedPrinter,
                             .printerSupportsCut = record.printerSupportsCut,
                             .gphotoRuntimeFolder = record.gphotoRuntimeFolder,
                             .lastPhotoPath = record.lastPhotoPath,
                             .cameraMirrored = record.cameraMirrored,
                             .studioFlash = record.studioFlash});
}

PrinterStatus mapPrinterStatus(const native::PrinterStatus& record) {
    std::optional<qint64> media;
    // Any unsigned 32-bit count fits in a signed 64-bit one, so this cast needs no clamp.
    if (record.mediaRemaining) {
        media = static_cast<qint64>(*record.mediaRemaining);
    }
    return PrinterStatus({.printerName = record.printerName,
                          .online = record.online,
                          .ready = record.ready,
                          .paperOut = record.paperOut,
                          .hasError = record.hasError,
                          .mediaRemaining = media,
                          .mediaType = record.mediaType,
                          .lifetimePrints = clampedLifetime(record.lifetimePrints),
                          .serialNumber = record.serialNumber,
                          .code = record.code,
                          .detail = record.detail,
                          .message = record.message});
}

// The record's printer name is dropped.
PrintJobStatus mapPrintJobStatus(const native::PrintJobStatus& record) {
    return PrintJobStatus(
        {.ok = record.ok, .code = record.code, .detail = record.detail, .message = record.message});
}

CapturedPhoto mapCapturedPhoto(const native::CapturedPhoto& record) {
    return CapturedPhoto(record.path, record.jpegBytes, record.mimeType);
}

HardwareActionResult mapActionResult(const native::HardwareActionResult& record) {
    std::optional<CapturedPhoto> photo;
    // The photo is converted only when present, since reading an empty optional is undefined.
    if (record.photo) {
        photo = mapCapturedPhoto(*record.photo);
    }
    return HardwareActionResult({.ok = record.ok,
                                 .code = record.code,
                                 .detail = record.detail,
                                 .message = record.message,
                                 .camera = mapCameraStatus(record.camera),
                                 .photo = std::move(photo)});
}

// Only the image bytes go on; the MIME type, width and height are left behind.
CameraPreviewFrame mapPreviewFrame(const native::CameraPreviewFrame& record) {
    return CameraPreviewFrame(record.jpegBytes);
}

} // namespace mivo::devices::detail
