#pragma once

#include "core/cameras/maintenance_context.h"
#include "core/cameras/maintenance_result.h"
#include "core/cameras/outcome.h"

#include <string>

// The camera USB reset: the elevated reset task rebinds the camera to libusbK, which resets its
// USB connection; when the task cannot be started, the port of a camera already on libusbK is
// power-cycled without it.
namespace nativecore::cameras {

// The reset of the gPhoto back end: ends the gPhoto shell, runs the reset task (or the
// fallback) and classifies what it wrote. Holds the maintenance lock throughout.
MaintenanceResult gphoto_reset_usb(const MaintenanceContext& context);

// The classification of a reset's trimmed output.
MaintenanceResult classifyResetOutput(const std::string& trimmedOutput);

// The reset run itself: its output text, or a failure when the task runner could not be run at
// all. The caller holds the maintenance lock.
Outcome<std::string> runResetTask(const MaintenanceContext& context);

// The Sony back end's shorter run of the same task: the new log lines, or "result=task-start-
// failed" with exit code 1 when the task did not start. Fails when the runner cannot be run.
struct SonyResetRun {
    int exitCode = 0;
    std::string output;
};
Outcome<SonyResetRun> runSonyResetTask(const MaintenanceContext& context);

} // namespace nativecore::cameras
