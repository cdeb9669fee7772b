#pragma once

#include "app/devices/hardware_records.h"
#include "app/devices/native_records.h"

// The converters from the native core's records to the application's. Only the native hardware
// client calls them; they sit in their own file so that the rules (fields dropped, the life
// counter clamped) are tested on their own.
namespace mivo::devices::detail {

HardwareSnapshot mapSnapshot(const native::HardwareSnapshot& record);
CameraStatus mapCameraStatus(const native::CameraStatus& record);
PrinterDevice mapPrinterDevice(const native::PrinterDevice& record);
PrinterStatus mapPrinterStatus(const native::PrinterStatus& record);
PrintJobStatus mapPrintJobStatus(const native::PrintJobStatus& record);
HardwareActionResult mapActionResult(const native::HardwareActionResult& record);
CapturedPhoto mapCapturedPhoto(const native::CapturedPhoto& record);
CameraPreviewFrame mapPreviewFrame(const native::CameraPreviewFrame& record);

} // namespace mivo::devices::detail
