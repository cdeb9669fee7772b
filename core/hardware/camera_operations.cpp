/*
 * Runs the camera operations by moving one CameraStatus between the shared hardware state and the
 * camera drivers. Connecting, starting the preview, resetting USB and switching the driver take
 * the stored status through a small helper, pass it to a driver call, put the answer back and turn
 * it into a HardwareActionResult. Outcomes decided here get their message from status_text, while
 * driver answers carry the text already in the status. A session must exist before a preview or a
 * capture, because both check the stored connected flag first.
 */
#include "core/hardware/camera_operations.h"

#include "core/cameras/driver_switch.h"
#include "core/cameras/gphoto_calls.h"
#include "core/cameras/gphoto_runtime.h"
#include "core/hardware/runtime_folders.h"
#include "core/hardware/settings_files.h"
#include "core/hardware/status_text.h"

#include <utility>

namespace nativecore::hardware {

namespace {

using cameras::CameraBackend;

// For outcomes that the status itself does not describe. The camera is attached unchanged, so
// result.code can differ from result.camera.code: a refused preview answers
// "camera.connect_before_preview" while the camera keeps its own code.
HardwareActionResult actionResult(bool ok, const std::string& code, std::string detail,
                                  const CameraStatus& camera) {
    StatusText text = status_text(code, std::move(detail));
    HardwareActionResult result;
    result.ok = ok;
    result.code = std::move(text.code);
    result.detail = std::move(text.detail);
    result.message = std::move(text.message);
    result.camera = camera;
    return result;
}

// The lambda returns by value, so callers work on a private copy that stays valid after the lock
// is released.
CameraStatus copyCamera(const CameraOperationsSetup& setup) {
    return setup.state.with([](HardwareState& state) { return state.camera; });
}

// Clears the session flags of the stored status and answers a copy of it.
CameraStatus endSession(const CameraOperationsSetup& setup) {
    // Only the two flags change; the code, the message and the other fields stay as they were
    // until the caller stores a refreshed status.
    return setup.state.with([](HardwareState& state) {
        state.camera.connected = false;
        state.camera.previewing = false;
        return state.camera;
    });
}

// Stores the new status and answers a copy of it.
CameraStatus store(const CameraOperationsSetup& setup, CameraStatus camera) {
    // The answer is copied from the state in the same locked step as the store, so the caller
    // reports what it stored even if another operation replaces it right afterwards.
    return setup.state.with([&](HardwareState& state) {
        state.camera = std::move(camera);
        return state.camera;
    });
}

} // namespace

CameraOperationsSetup CameraOperationsSetup::booth() {
    // Drivers and state are held by reference, so copying a setup copies neither. Both lambdas
    // fetch the printer catalog when they are called, so building a setup lists no printers.
    return CameraOperationsSetup{cameras::CameraDrivers::booth(), hardwareState(),
                                 platform::KnownFolders(),
                                 [] { return systemPrinterCatalog().listPrintersWithSelection(); },
                                 [](const InstalledPrinter& printer) {
                                     return printerSupportsCut(printer, systemPrinterCatalog());
                                 }};
}

// The caller judges success, because the same status serves different questions: connect_camera
// passes connected, start_preview passes previewing.
HardwareActionResult camera_action_result(bool ok, const CameraStatus& camera) {
    HardwareActionResult result;
    result.ok = ok;
    result.code = camera.code;
    result.detail = camera.detail;
    result.message = camera.message;
    result.camera = camera;
    return result;
}

HardwareSnapshot hardware_snapshot(const CameraOperationsSetup& setup) {
    // The lock is held throughout, detection and printer listing included: every other state
    // operation waits until the snapshot is whole.
    return setup.state.with([&](HardwareState& state) {
        // The refreshed status replaces the stored one, so a snapshot also changes what later
        // operations start from.
        state.camera = cameras::refresh_camera_status(state.camera, setup.drivers);
        const std::vector<InstalledPrinter> printers = setup.listPrinters();
        // The selection and the device list come from the same listing, so they cannot disagree
        // about which printers were present.
        PrinterSelection selection = printerSelection(printers, setup.printerCuts);
        HardwareSnapshot snapshot;
        snapshot.camera = state.camera;
        snapshot.printers = printerDevices(printers);
        snapshot.selected_printer = std::move(selection.selected_printer);
        snapshot.printer_supports_cut = selection.printer_supports_cut;
        snapshot.gphoto_runtime_folder =
            cameras::gphoto_runtime_dir(setup.drivers.gphotoContext).string();
        // An empty path means that the state holds no last photo.
        snapshot.last_photo_path = state.last_photo ? state.last_photo->path : std::string();
        snapshot.camera_mirrored = readFlagFile(cameraMirrorSettingPath(setup.folders));
        snapshot.studio_flash = readFlagFile(studioFlashSettingPath(setup.folders));
        return snapshot;
    });
}

HardwareActionResult connect_camera(const CameraOperationsSetup& setup) {
    // A failed connect is stored too, so its code and message remain in the state for later
    // readers.
    const CameraStatus next =
        store(setup, cameras::camera_connect(copyCamera(setup), setup.drivers));
    return camera_action_result(next.connected, next);
}

HardwareActionResult start_preview(const CameraOperationsSetup& setup) {
    const CameraStatus current = copyCamera(setup);
    if (!current.connected) {
        return actionResult(false, "camera.connect_before_preview", "", current);
    }
    // The driver gets the same copy that passed the check above, not a newly read one.
    const CameraStatus next = store(setup, cameras::camera_start_preview(current, setup.drivers));
    return camera_action_result(next.previewing, next);
}

void stop_preview(const CameraOperationsSetup& setup) {
    // The Sony helper's live view needs no stopping: it only answers when asked for a frame.
    if (setup.drivers.routing.decideOnFirstUse() == CameraBackend::gphoto) {
        cameras::gphoto_stop_preview(setup.drivers.gphoto);
    }
    // Cleared for either back end, and after the gPhoto stop call. From here on
    // latest_preview_frame answers nothing without asking the drivers.
    setup.state.with([](HardwareState& state) { state.camera.previewing = false; });
}

std::optional<CameraPreviewFrame> latest_preview_frame(const CameraOperationsSetup& setup) {
    // Only the flag is read under the lock. The frame is fetched after its release, so a slow
    // frame does not hold up other state operations.
    const bool previewing =
        setup.state.with([](HardwareState& state) { return state.camera.previewing; });
    if (!previewing) {
        return std::nullopt;
    }
    return cameras::latest_camera_frame(setup.drivers);
}

void autofocus_preview(const CameraOperationsSetup& setup) {
    cameras::camera_autofocus_preview(setup.drivers);
}

std::string capture_stage(const CameraOperationsSetup& setup) {
    return cameras::camera_capture_stage(setup.drivers);
}

HardwareActionResult take_photo_to_paths(const std::string& originalPath,
                                         const std::string& finalPath, bool blackAndWhite,
                                         const CameraOperationsSetup& setup) {
    const CameraStatus before = copyCamera(setup);
    if (!before.connected) {
        return actionResult(false, "camera.connect_before_capture", "", before);
    }
    cameras::CameraCaptureResult capture =
        cameras::camera_capture_to_paths(originalPath, finalPath, blackAndWhite, setup.drivers);
    // Returning here leaves last_photo untouched, so a failed shot does not replace the photo of
    // an earlier one.
    if (!capture.ok()) {
        return actionResult(false, capture.error.code, std::move(capture.error.detail), before);
    }
    if (before.previewing) {
        // The frame slot may still hold a frame from before the shot; it is not shown again.
        (void)cameras::latest_camera_frame(setup.drivers);
    }
    // The photo is copied into the state before it is moved into the result below; in the opposite
    // order the state would receive a moved-from photo.
    setup.state.with([&](HardwareState& state) { state.last_photo = capture.saved->photo; });
    HardwareActionResult result =
        actionResult(true, capture.saved->code, std::move(capture.saved->detail), before);
    result.photo = std::move(capture.saved->photo);
    return result;
}

HardwareActionResult take_photo(const CameraOperationsSetup& setup) {
    const std::string path = legacyCapturePath(setup.folders).string();
    return take_photo_to_paths(path, path, false, setup);
}

HardwareActionResult reset_camera_usb(const CameraOperationsSetup& setup) {
    const CameraStatus ended = endSession(setup);
    const cameras::MaintenanceResult reset = cameras::camera_reset_usb(setup.drivers);
    // Runs after a failed reset as well, so that both answers describe the camera as it is found
    // now. It starts from the status with the session flags already cleared.
    const CameraStatus next = store(setup, cameras::refresh_camera_status(ended, setup.drivers));
    if (!reset.ok) {
        return actionResult(false, "camera.usb_reset_failed",
                            reset.text + "\n\nCamera status after reset: " + next.message, next);
    }
    // The reset counts as successful even when no camera is found afterwards; detected only
    // chooses between the two codes.
    return actionResult(
        true, next.detected ? "camera.usb_reset_complete_ready" : "camera.usb_reset_complete", "",
        next);
}

std::string camera_driver_status(const CameraOperationsSetup& setup) {
    return cameras::camera_driver_code(setup.drivers);
}

HardwareActionResult set_camera_driver(const std::string& driver,
                                       const CameraOperationsSetup& setup) {
    const CameraStatus ended = endSession(setup);
    std::optional<cameras::MaintenanceResult> switched;
    const bool freshRouteIsSony = setup.drivers.routing.route_camera_backend();
    // Both conditions must hold for a switch. Otherwise switched stays empty, which is how the
    // code below tells "not supported" from "tried and failed".
    if (!freshRouteIsSony && setup.drivers.routing.decideOnFirstUse() == CameraBackend::gphoto) {
        switched = cameras::gphoto_switch_driver(driver, setup.drivers.maintenance);
        // Done whether or not the switch succeeded, and before the refresh below, so that the new
        // status does not rest on devices listed before the switch.
        setup.drivers.invalidateUsbDevices();
    }
    const CameraStatus next = store(setup, cameras::refresh_camera_status(ended, setup.drivers));
    if (!switched) {
        return actionResult(false, "camera.driver_switch_unsupported", "", next);
    }
    if (!switched->ok) {
        return actionResult(false, "camera.driver_switch_failed",
                            switched->text + "\n\nCamera status: " + next.message, next);
    }
    // gphoto_switch_driver succeeds only for the two codes it knows.
    return actionResult(true,
                        driver == "mivobox" ? "camera.driver_switched_mivobox"
                                            : "camera.driver_switched_manufacturer",
                        "", next);
}

} // namespace nativecore::hardware
