#pragma once

#include "core/hardware/device_matching.h"

#include <string>
#include <vector>

// The settings every new gphoto2 shell sends before its first use, per camera vendor.
namespace nativecore::cameras {

using hardware::CameraVendor;

// The vendor's text form in the shell's log lines: "Canon", "Sony", "Nikon", "Other".
const char* cameraVendorText(CameraVendor vendor);

// The exposure-mode commands that go with the studio-flash setting: none while the flash is on
// (the flash sets its own exposure) and none for Sony and Nikon bodies; otherwise program mode.
std::vector<std::string> gphoto_set_program_mode(CameraVendor vendor, bool studioFlash);

// Every set-up command for a new shell, in the order they are sent.
std::vector<std::string> gphotoSetupCommands(CameraVendor vendor, bool studioFlash);

} // namespace nativecore::cameras
