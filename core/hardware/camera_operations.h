#pragma once

#include "core/cameras/camera_entry_points.h"
#include "core/hardware/boundary_records.h"
#include "core/hardware/hardware_state.h"
#include "core/hardware/installed_printers.h"
#include "platform/known_folders.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// The operations that report or drive the camera. They keep the hardware state consistent around
// the camera drivers: the camera status is copied under the state lock, the drivers are called
// without it and their answer is stored under it again (the later store wins). Only the hardware
// snapshot holds the lock for its whole run, so every other state operation waits for a snapshot
// to finish. Camera trouble never fails an operation; it comes back as a status code.
namespace nativecore::hardware {

// What the operations work on: the booth's unless a test brings its own.
struct CameraOperationsSetup {
    cameras::CameraDrivers& drivers;
    HardwareStateCell& state;
    platform::KnownFolders folders; // the settings files and the legacy capture folder
    // The installed printers with their selection, as the snapshot reports them.
    std::function<std::vector<InstalledPrinter>()> listPrinters;
    // Whether the selected printer cuts, as its prints are cut.
    PrinterCutCheck printerCuts;

    static CameraOperationsSetup booth();
};

// ok as given; code, detail and message copied from the status; the status itself; no photo.
HardwareActionResult camera_action_result(bool ok, const CameraStatus& camera);

HardwareSnapshot hardware_snapshot(const CameraOperationsSetup& setup);
HardwareActionResult connect_camera(const CameraOperationsSetup& setup);
// Without a session answers "camera.connect_before_preview" and leaves the camera alone.
HardwareActionResult start_preview(const CameraOperationsSetup& setup);
void stop_preview(const CameraOperationsSetup& setup);
// Asks the camera drivers only while the stored status says previewing.
std::optional<CameraPreviewFrame> latest_preview_frame(const CameraOperationsSetup& setup);
void autofocus_preview(const CameraOperationsSetup& setup);
// "idle", "capturing" or "downloading"; takes no lock.
std::string capture_stage(const CameraOperationsSetup& setup);
// Without a session answers "camera.connect_before_capture" and writes nothing. A capture leaves
// the stored camera status alone and answers with the status from before it.
HardwareActionResult take_photo_to_paths(const std::string& originalPath,
                                         const std::string& finalPath, bool blackAndWhite,
                                         const CameraOperationsSetup& setup);
// The legacy capture: one file in the legacy capture folder, both original and final.
HardwareActionResult take_photo(const CameraOperationsSetup& setup);
// Ends the session first, so a reset always ends it, even when it fails.
HardwareActionResult reset_camera_usb(const CameraOperationsSetup& setup);
// "absent", "mivobox", "dslrbooth", "sony" or "sony-wrong-driver"; takes no lock.
std::string camera_driver_status(const CameraOperationsSetup& setup);
// Ends the session first; switches only on the gPhoto back end.
HardwareActionResult set_camera_driver(const std::string& driver,
                                       const CameraOperationsSetup& setup);

} // namespace nativecore::hardware
