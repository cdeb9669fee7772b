#pragma once

#include "core/cameras/camera_routing.h"
#include "core/cameras/gphoto_worker.h"
#include "core/cameras/maintenance_context.h"
#include "core/cameras/maintenance_result.h"
#include "core/cameras/sony_backend.h"
#include "core/hardware/boundary_records.h"

#include <functional>
#include <optional>
#include <string>

// The nine ways the native core's device state reaches the camera. Each decides the back end
// (Sony helper or gphoto2) and runs that back end's routine; the results pass through unchanged.
// They run on the call pool's threads, after the hardware-state lock has been released.
namespace nativecore::cameras {

// The back ends and what routes between them: the booth's unless a test brings its own.
struct CameraDrivers {
    CameraRouting& routing;
    SonyBackend& sony;
    GphotoWorker& gphoto;
    MaintenanceContext maintenance; // the gPhoto reset
    std::function<void()> invalidateUsbDevices;
    // The gPhoto detection's view of the world (USB devices, environment, log).
    GphotoContext gphotoContext;

    static CameraDrivers& booth();
};

// Routes on every call and stores the choice.
hardware::CameraStatus camera_connect(const hardware::CameraStatus& current,
                                      CameraDrivers& drivers = CameraDrivers::booth());
// Drops the USB device list first; leaving the Sony back end here stops the helper.
hardware::CameraStatus refresh_camera_status(const hardware::CameraStatus& current,
                                             CameraDrivers& drivers = CameraDrivers::booth());
hardware::CameraStatus camera_start_preview(const hardware::CameraStatus& current,
                                            CameraDrivers& drivers = CameraDrivers::booth());
std::optional<hardware::CameraPreviewFrame>
latest_camera_frame(CameraDrivers& drivers = CameraDrivers::booth());
CameraCaptureResult camera_capture_to_paths(const std::string& originalPath,
                                            const std::string& finalPath, bool blackAndWhite,
                                            CameraDrivers& drivers = CameraDrivers::booth());
void camera_autofocus_preview(CameraDrivers& drivers = CameraDrivers::booth());
void camera_apply_studio_flash(bool enabled, CameraDrivers& drivers = CameraDrivers::booth());
MaintenanceResult camera_reset_usb(CameraDrivers& drivers = CameraDrivers::booth());
// "absent", "sony", "sony-wrong-driver", "mivobox" or "dslrbooth".
std::string camera_driver_code(CameraDrivers& drivers = CameraDrivers::booth());

// The capture stage of the routed back end: "idle", "capturing" or "downloading".
std::string camera_capture_stage(CameraDrivers& drivers = CameraDrivers::booth());

} // namespace nativecore::cameras
