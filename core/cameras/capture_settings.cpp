/*
 * Builds the gphoto2 set-up commands as plain text, without sending them. Sony and Nikon bodies
 * get fixed lists that ignore the studio flash, while all others share the Canon list, which the
 * flash setting shortens.
 */
#include "core/cameras/capture_settings.h"

namespace nativecore::cameras {

const char* cameraVendorText(CameraVendor vendor) {
    switch (vendor) {
    case CameraVendor::canon:
        return "Canon";
    case CameraVendor::sony:
        return "Sony";
    case CameraVendor::nikon:
        return "Nikon";
    case CameraVendor::other:
        break;
    }
    return "Other";
}

std::vector<std::string> gphoto_set_program_mode(CameraVendor vendor, bool studioFlash) {
    // The flash test comes first in effect: with the flash on, no vendor gets a mode command.
    if (studioFlash || vendor == CameraVendor::sony || vendor == CameraVendor::nikon) {
        return {};
    }
    return {"set-config /main/capturesettings/autoexposuremodedial=P",
            "set-config /main/capturesettings/autoexposuremode=P"};
}

std::vector<std::string> gphotoSetupCommands(CameraVendor vendor, bool studioFlash) {
    switch (vendor) {
    case CameraVendor::sony:
        return {"set-config /main/settings/capturetarget=0"};
    case CameraVendor::nikon:
        return {"set-config /main/settings/autofocus=On",
                "set-config /main/imgsettings/imagesize=2784x1856",
                "set-config /main/settings/capturetarget=0"};
    case CameraVendor::canon:
    case CameraVendor::other:
        break;
    }
    // Other bodies are set up as Canon bodies are.
    std::vector<std::string> commands = gphoto_set_program_mode(CameraVendor::canon, studioFlash);
    // These follow the exposure-mode commands, so the list has eight entries without the studio
    // flash and six with it. Both capture=1 and capturetarget=0 stay in either case.
    for (const char* command :
         {"set-config /main/imgsettings/imageformat=S1",
          "set-config /main/imgsettings/imageformatsd=S1",
          "set-config /main/capturesettings/continuousaf=Off",
          "set-config /main/capturesettings/focusmode=One Shot",
          "set-config /main/settings/capture=1", "set-config /main/settings/capturetarget=0"}) {
        commands.emplace_back(command);
    }
    return commands;
}

} // namespace nativecore::cameras
