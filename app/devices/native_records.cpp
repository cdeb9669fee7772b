#include "app/devices/native_records.h"

namespace mivo::devices::native {

CameraStatus readCameraStatus(BoundaryReader& reader) {
    CameraStatus record;
    record.detected = reader.readBool();
    record.connected = reader.readBool();
    record.previewing = reader.readBool();
    record.name = reader.readText();
    record.code = reader.readText();
    record.detail = reader.readText();
    record.message = reader.readText();
    return record;
}

CapturedPhoto readCapturedPhoto(BoundaryReader& reader) {
    CapturedPhoto record;
    record.path = reader.readText();
    record.jpegBytes = reader.readBytes();
    record.mimeType = reader.readText();
    return record;
}

HardwareActionResult readHardwareActionResult(BoundaryReader& reader) {
    HardwareActionResult record;
    record.ok = reader.readBool();
    record.code = reader.readText();
    record.detail = reader.readText();
    record.message = reader.readText();
    record.camera = readCameraStatus(reader);
    record.photo = reader.readOptional(readCapturedPhoto);
    return record;
}

CameraPreviewFrame readCameraPreviewFrame(BoundaryReader& reader) {
    CameraPreviewFrame record;
    record.jpegBytes = reader.readBytes();
    record.mimeType = reader.readText();
    record.width = reader.readU32();
    record.height = reader.readU32();
    return record;
}

PrinterDevice readPrinterDevice(BoundaryReader& reader) {
    PrinterDevice record;
    record.name = reader.readText();
    record.driver = reader.readText();
    record.port = reader.readText();
    record.selected = reader.readBool();
    return record;
}

PrinterStatus readPrinterStatus(BoundaryReader& reader) {
    PrinterStatus record;
    record.printerName = reader.readText();
    record.online = reader.readBool();
    record.ready = reader.readBool();
    record.paperOut = reader.readBool();
    record.hasError = reader.readBool();
    record.mediaRemaining = reader.readOptional([](BoundaryReader& r) { return r.readU32(); });
    record.mediaType = reader.readText();
    record.lifetimePrints = reader.readOptional([](BoundaryReader& r) { return r.readU64(); });
    record.serialNumber = reader.readText();
    record.code = reader.readText();
    record.detail = reader.readText();
    record.message = reader.readText();
    return record;
}

PrintJobStatus readPrintJobStatus(BoundaryReader& reader) {
    PrintJobStatus record;
    record.ok = reader.readBool();
    record.printerName = reader.readText();
    record.code = reader.readText();
    record.detail = reader.readText();
    record.message = reader.readText();
    return record;
}

HardwareSnapshot readHardwareSnapshot(BoundaryReader& reader) {
    HardwareSnapshot record;
    record.camera = readCameraStatus(reader);
    record.printers = reader.readList(readPrinterDevice);
    record.selectedPrinter = reader.readText();
    record.printerSupportsCut = reader.readBool();
    record.gphotoRuntimeFolder = reader.readText();
    record.lastPhotoPath = reader.readText();
    record.cameraMirrored = reader.readBool();
    record.studioFlash = reader.readBool();
    return record;
}

} // namespace mivo::devices::native
