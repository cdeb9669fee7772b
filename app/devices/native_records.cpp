/*
 * Decodes the native core's records by naming their members in the order in which they are sent.
 * Each list of members is therefore the wire format itself: the reader only moves forward, so a
 * missing, added or misplaced member shifts everything after it. Records that contain others reach
 * them through the readField overloads, which hand over to the same public functions that decode
 * those records alone.
 */
#include "app/devices/native_records.h"

#include "app/devices/boundary_fields.h"

namespace mivo::devices::native {

// The records that stand inside others.
static void readField(BoundaryReader& reader, CameraStatus& value) {
    // The overload is picked by the member's type, so a nested camera has the same layout as one
    // sent alone.
    value = readCameraStatus(reader);
}
static void readField(BoundaryReader& reader, CapturedPhoto& value) {
    value = readCapturedPhoto(reader);
}
static void readField(BoundaryReader& reader, PrinterDevice& value) {
    value = readPrinterDevice(reader);
}

CameraStatus readCameraStatus(BoundaryReader& reader) {
    // Three flags, then four texts. Swapping two members of one type still compiles and silently
    // mixes up their values.
    return readFields(reader, &CameraStatus::detected, &CameraStatus::connected,
                      &CameraStatus::previewing, &CameraStatus::name, &CameraStatus::code,
                      &CameraStatus::detail, &CameraStatus::message);
}

CapturedPhoto readCapturedPhoto(BoundaryReader& reader) {
    return readFields(reader, &CapturedPhoto::path, &CapturedPhoto::jpegBytes,
                      &CapturedPhoto::mimeType);
}

HardwareActionResult readHardwareActionResult(BoundaryReader& reader) {
    // The optional photo comes last, after the nested camera.
    return readFields(reader, &HardwareActionResult::ok, &HardwareActionResult::code,
                      &HardwareActionResult::detail, &HardwareActionResult::message,
                      &HardwareActionResult::camera, &HardwareActionResult::photo);
}

CameraPreviewFrame readCameraPreviewFrame(BoundaryReader& reader) {
    return readFields(reader, &CameraPreviewFrame::jpegBytes, &CameraPreviewFrame::mimeType,
                      &CameraPreviewFrame::width, &CameraPreviewFrame::height);
}

PrinterDevice readPrinterDevice(BoundaryReader& reader) {
    // All four members are read although the application keeps two, because the rest must still be
    // consumed.
    return readFields(reader, &PrinterDevice::name, &PrinterDevice::driver, &PrinterDevice::port,
                      &PrinterDevice::selected);
}

PrinterStatus readPrinterStatus(BoundaryReader& reader) {
    // The two optional counters differ in width, 32 bits for the media and 64 for the life
    // counter, as their declared types say.
    return readFields(reader, &PrinterStatus::printerName, &PrinterStatus::online,
                      &PrinterStatus::ready, &PrinterStatus::paperOut, &PrinterStatus::hasError,
                      &PrinterStatus::mediaRemaining, &PrinterStatus::mediaType,
                      &PrinterStatus::lifetimePrints, &PrinterStatus::serialNumber,
                      &PrinterStatus::code, &PrinterStatus::detail, &PrinterStatus::message);
}

PrintJobStatus readPrintJobStatus(BoundaryReader& reader) {
    // The printer name comes second, between the flag and the code.
    return readFields(reader, &PrintJobStatus::ok, &PrintJobStatus::printerName,
                      &PrintJobStatus::code, &PrintJobStatus::detail, &PrintJobStatus::message);
}

HardwareSnapshot readHardwareSnapshot(BoundaryReader& reader) {
    // The camera and the whole printer list come first, so an error in either layout also
    // displaces the plain fields that follow.
    return readFields(reader, &HardwareSnapshot::camera, &HardwareSnapshot::printers,
                      &HardwareSnapshot::selectedPrinter, &HardwareSnapshot::printerSupportsCut,
                      &HardwareSnapshot::gphotoRuntimeFolder, &HardwareSnapshot::lastPhotoPath,
                      &HardwareSnapshot::cameraMirrored, &HardwareSnapshot::studioFlash);
}

} // namespace mivo::devices::native
