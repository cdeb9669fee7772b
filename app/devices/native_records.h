#pragma once

#include "app/devices/boundary_reader.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

// The native core's records as they cross the boundary, field by field in the order they are
// sent. Only the device client reads these; everything else sees the application's records
// (hardware_records.h).
namespace mivo::devices::native {

struct CameraStatus {
    bool detected = false;
    bool connected = false;
    bool previewing = false;
    QString name;
    QString code;
    QString detail;
    QString message;
};

struct CapturedPhoto {
    QString path;
    QByteArray jpegBytes;
    QString mimeType;
};

struct HardwareActionResult {
    bool ok = false;
    QString code;
    QString detail;
    QString message;
    CameraStatus camera;
    std::optional<CapturedPhoto> photo;
};

struct CameraPreviewFrame {
    QByteArray jpegBytes;
    QString mimeType;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

struct PrinterDevice {
    QString name;
    QString driver;
    QString port;
    bool selected = false;
};

struct PrinterStatus {
    QString printerName;
    bool online = false;
    bool ready = false;
    bool paperOut = false;
    bool hasError = false;
    std::optional<std::uint32_t> mediaRemaining;
    QString mediaType;
    std::optional<std::uint64_t> lifetimePrints;
    QString serialNumber;
    QString code;
    QString detail;
    QString message;
};

struct PrintJobStatus {
    bool ok = false;
    QString printerName;
    QString code;
    QString detail;
    QString message;
};

struct HardwareSnapshot {
    CameraStatus camera;
    QList<PrinterDevice> printers;
    QString selectedPrinter;
    bool printerSupportsCut = false;
    QString gphotoRuntimeFolder;
    QString lastPhotoPath;
    bool cameraMirrored = false;
    bool studioFlash = false;
};

// One record from the reader's position.
CameraStatus readCameraStatus(BoundaryReader& reader);
CapturedPhoto readCapturedPhoto(BoundaryReader& reader);
HardwareActionResult readHardwareActionResult(BoundaryReader& reader);
CameraPreviewFrame readCameraPreviewFrame(BoundaryReader& reader);
PrinterDevice readPrinterDevice(BoundaryReader& reader);
PrinterStatus readPrinterStatus(BoundaryReader& reader);
PrintJobStatus readPrintJobStatus(BoundaryReader& reader);
HardwareSnapshot readHardwareSnapshot(BoundaryReader& reader);

// A whole result buffer holding exactly one value; anything left over is a BoundaryFormatError.
template <class Read>
auto decodeWhole(QByteArrayView bytes, Read read) {
    BoundaryReader reader(bytes);
    auto value = read(reader);
    reader.expectEnd();
    return value;
}

} // namespace mivo::devices::native
