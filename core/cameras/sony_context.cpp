/*
 * Builds the context a booth runs with, setting each field except the environment lookup and the
 * timings, which keep their defaults.
 */
#include "core/cameras/sony_context.h"

#include "core/cameras/camera_routing.h"
#include "core/cameras/gphoto_context.h"
#include "core/hardware/helper_log.h"
#include "core/hardware/helper_run.h"
#include "core/hardware/settings_files.h"

namespace nativecore::cameras {

SonyContext SonyContext::booth() {
    SonyContext context;
    context.helperEnvironment = hardware::inheritedEnvironment();
    context.executableFolder = GphotoContext::runningProgramFolder();
    // The error_code overload does not throw when the working folder is gone; the path then stays
    // empty.
    std::error_code ec;
    context.workingFolder = std::filesystem::current_path(ec);
    context.log = [](std::string_view message) { hardware::helperLog(message); };
    // The file is read at each call, so a changed setting applies without a new context.
    context.studioFlash = [] { return hardware::readFlagFile(hardware::studioFlashSettingPath()); };
    context.cameraMirrored = [] {
        return hardware::readFlagFile(hardware::cameraMirrorSettingPath());
    };
    context.nowUnixMs = now_unix_ms;
    context.maintenance = MaintenanceContext::booth();
    return context;
}

} // namespace nativecore::cameras
