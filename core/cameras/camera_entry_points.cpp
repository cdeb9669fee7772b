/*
 * Sends each camera request to either the Sony or the gPhoto back end. Connecting, refreshing and,
 * in one case, the USB reset determine the route afresh and store it; preview, frames, capture,
 * autofocus, flash and capture stage ask the routing for its first-use decision. The routing
 * object is thus the state that ties the calls together, and a choice stored by one call is meant
 * to guide the later ones.
 */
#include "core/cameras/camera_entry_points.h"

#include "core/cameras/camera_detection.h"
#include "core/cameras/capture_stage.h"
#include "core/cameras/gphoto_calls.h"
#include "core/cameras/usb_reset.h"
#include "core/hardware/usb_inventory.h"

namespace nativecore::cameras {

namespace {

// Asks the routing for the current answer but stores nothing; a caller that wants the choice to
// last must store it.
CameraBackend routeNow(CameraDrivers& drivers) {
    return drivers.routing.route_camera_backend() ? CameraBackend::sony : CameraBackend::gphoto;
}

bool sonyOnFirstUse(CameraDrivers& drivers) {
    return drivers.routing.decideOnFirstUse() == CameraBackend::sony;
}

} // namespace

CameraDrivers& CameraDrivers::booth() {
    // Created once, on first use, and deliberately never deleted, so the reference stays valid for
    // threads still running while the process exits. The initializers follow the order of the
    // struct's members.
    static auto* drivers = new CameraDrivers{CameraRouting::process(),
                                             SonyBackend::process(),
                                             GphotoWorker::process(),
                                             MaintenanceContext::booth(),
                                             [] { hardware::invalidate_usb_devices(); },
                                             GphotoContext{}};
    return *drivers;
}

hardware::CameraStatus camera_connect(const hardware::CameraStatus& current,
                                      CameraDrivers& drivers) {
    // Only the stored choice moves: a helper left running is stopped by a later status refresh.
    const CameraBackend choice = routeNow(drivers);
    // Stored before connecting, so the choice stands even when the connection attempt does not
    // succeed.
    drivers.routing.store(choice);
    if (choice == CameraBackend::sony) {
        return drivers.sony.connect(current);
    }
    return gphoto_connect(current, drivers.gphoto);
}

hardware::CameraStatus refresh_camera_status(const hardware::CameraStatus& current,
                                             CameraDrivers& drivers) {
    // Must come first, so that the detection below does not answer from a device list taken before
    // a camera was plugged in or removed.
    drivers.invalidateUsbDevices();
    if (routeNow(drivers) == CameraBackend::sony) {
        drivers.routing.store(CameraBackend::sony);
        return drivers.sony.status(current);
    }
    // The exchange returns the earlier choice, so the session is closed only on the move from Sony
    // to gPhoto. A second refresh in a row finds gPhoto stored and closes nothing.
    if (drivers.routing.exchange(CameraBackend::gphoto) == CameraBackend::sony) {
        drivers.sony.closeSession();
    }
    return gphoto_camera_status(drivers.gphotoContext, current);
}

hardware::CameraStatus camera_start_preview(const hardware::CameraStatus& current,
                                            CameraDrivers& drivers) {
    if (sonyOnFirstUse(drivers)) {
        return drivers.sony.startPreview(current);
    }
    return gphoto_start_preview(current, drivers.gphoto);
}

std::optional<hardware::CameraPreviewFrame> latest_camera_frame(CameraDrivers& drivers) {
    if (sonyOnFirstUse(drivers)) {
        return drivers.sony.previewFrame();
    }
    return gphoto_latest_frame(drivers.gphoto);
}

CameraCaptureResult camera_capture_to_paths(const std::string& originalPath,
                                            const std::string& finalPath, bool blackAndWhite,
                                            CameraDrivers& drivers) {
    if (sonyOnFirstUse(drivers)) {
        return drivers.sony.capture(originalPath, finalPath, blackAndWhite);
    }
    return gphoto_capture(originalPath, finalPath, blackAndWhite, drivers.gphoto);
}

void camera_autofocus_preview(CameraDrivers& drivers) {
    if (sonyOnFirstUse(drivers)) {
        drivers.sony.autofocus();
        return;
    }
    gphoto_preview_autofocus(drivers.gphoto);
}

void camera_apply_studio_flash(bool enabled, CameraDrivers& drivers) {
    if (sonyOnFirstUse(drivers)) {
        drivers.sony.studioFlash(enabled);
        return;
    }
    gphoto_studio_flash(enabled, drivers.gphoto);
}

MaintenanceResult camera_reset_usb(CameraDrivers& drivers) {
    bool sony = sonyOnFirstUse(drivers);
    // A gPhoto decision is checked once more, so a reset reaches a Sony camera that turned up
    // later. The reverse is not checked: a Sony decision stands without asking for the current
    // route.
    if (!sony && routeNow(drivers) == CameraBackend::sony) {
        drivers.routing.store(CameraBackend::sony);
        sony = true;
    }
    MaintenanceResult result =
        sony ? drivers.sony.resetUsb() : gphoto_reset_usb(drivers.maintenance);
    // Devices may reappear differently after a reset, so the list from before it is dropped for
    // the next reader.
    drivers.invalidateUsbDevices();
    return result;
}

std::string camera_driver_code(CameraDrivers& drivers) {
    // Looks at the current route without storing it, so asking for the driver code does not switch
    // back ends.
    if (drivers.routing.route_camera_backend()) {
        const auto body = drivers.routing.find_sony_body();
        // The Sony route can be chosen without a body being found, so this case needs its own
        // answer.
        if (!body) {
            return "absent";
        }
        return body->on_sony_driver ? "sony" : "sony-wrong-driver";
    }
    return usb_camera_driver_code(drivers.gphotoContext.usbDevices());
}

std::string camera_capture_stage(CameraDrivers& drivers) {
    if (sonyOnFirstUse(drivers)) {
        return drivers.sony.captureStageText();
    }
    // The gPhoto stage is read without passing the worker, unlike the other gPhoto calls here.
    return gphoto_capture_stage();
}

} // namespace nativecore::cameras
