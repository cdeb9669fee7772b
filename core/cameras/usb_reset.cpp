/*
 * Starts the scheduled reset task, follows its log and turns the collected text into a result.
 * gphoto_reset_usb takes the lock, ends the gPhoto session, runs runResetTask, trims the text and
 * classifies it; a task that exits with an error leads to resetWithoutTask. The functions are tied
 * together by wording, as classifyResetOutput searches for phrases that resetWithoutTask and the
 * tools write. The Sony run waits on the same log and marker but returns the raw lines and has no
 * fallback.
 */
#include "core/cameras/usb_reset.h"

#include "core/cameras/task_log_wait.h"
#include "core/hardware/device_matching.h"
#include "core/hardware/unicode_text.h"

#include <array>
#include <mutex>
#include <system_error>

namespace nativecore::cameras {

namespace {

// Both log waits take this text as the sign of a finished run, so it must stay in step with what
// the task writes.
constexpr const char* resetMarker = "Camera USB reset task finished";

// The instance id holds "USB\VID_" and Canon's, Sony's or Nikon's vendor id somewhere, compared
// without regard to case as Windows' -match does.
bool matchesCameraVendor(const std::string& instanceId) {
    for (const auto& vendor : hardware::cameraVendorIds) {
        // The "USB\VID_" in front ties the match to the vendor field; the bare id could also turn
        // up in a product id or serial number.
        if (containsNoCase(instanceId, "USB\\VID_" + vendor)) {
            return true;
        }
    }
    return false;
}

// Without elevation only a device already on libusbK can be power-cycled.
std::vector<std::string> resetWithoutTask(const MaintenanceContext& context) {
    std::vector<CameraPort> cameras;
    for (auto& port : context.presentPorts()) {
        if (matchesCameraVendor(port.node.instance_id)) {
            cameras.push_back(std::move(port));
        }
    }
    if (cameras.empty()) {
        return {"No camera device found for reset."};
    }
    // Points into cameras, which must not change from here on. The first match wins, so one port
    // is cycled even with several cameras attached.
    const CameraPort* libusbk = nullptr;
    for (const auto& port : cameras) {
        if (hardware::is_libusbk_device(port.node)) {
            libusbk = &port;
            break;
        }
    }
    if (libusbk == nullptr) {
        // "Failed to" is one of the phrases classifyResetOutput looks for, so rewording this line
        // can turn the failure into a success.
        return {"Failed to rebind: the camera is not on the libusbK driver and needs an elevated "
                "driver reinstall (run scripts\\install-camera-driver.ps1 as administrator)."};
    }
    std::vector<std::string> lines;
    const auto restart = context.ports->restart(libusbk->busId);
    lines.push_back(restart.output);
    // The second way to cut the power: off, a pause, on. The port is enabled whatever disable
    // reported, since a disabled port would leave the camera unreachable.
    if (!restart.ok) {
        lines.push_back(context.ports->disable(libusbk->busId).output);
        context.sleep(context.timings.disablePause);
        lines.push_back(context.ports->enable(libusbk->busId).output);
    }
    return lines;
}

} // namespace

Outcome<std::string> runResetTask(const MaintenanceContext& context) {
    const auto log = context.taskLogFolder / resetTaskLogName;
    const std::size_t baseline = countLogLines(log);
    platform::TaskStart start;
    try {
        start = context.tasks->start(resetTaskName);
    } catch (const std::system_error& error) {
        return fail(std::string("Could not start the camera USB reset: ") + error.what());
    }
    std::vector<std::string> lines;
    if (start.exitCode == 0) {
        const auto seen = waitForTaskLog(log, baseline, resetMarker, context.timings.resetLimit,
                                         context.timings.resetPoll, context);
        lines.push_back("Scheduled camera USB reset task started.");
        lines.push_back(seen.newLines.empty() ? "Camera reset task log is not available yet."
                                              : joinLines(seen.newLines));
        if (!seen.finished) {
            lines.push_back("Camera reset task is still running.");
        }
        return joinLines(lines);
    }
    // Holds none of the failure phrases, so this line alone doesn't spoil a fallback that works.
    lines.push_back("Scheduled camera USB reset task could not start (exit " +
                    std::to_string(start.exitCode) + ").");
    if (!start.outputLines.empty()) {
        lines.push_back(joinLines(start.outputLines));
    }
    for (auto& line : resetWithoutTask(context)) {
        lines.push_back(std::move(line));
    }
    return joinLines(lines);
}

MaintenanceResult classifyResetOutput(const std::string& output) {
    // Tested before the failure phrases, so the operator gets this advice instead of the raw
    // output even when both are present.
    if (output.find("result=needs-driver-switch") != std::string::npos) {
        return {false, "The camera is still on the manufacturer's USB driver. Switch it to the "
                       "Mivobox driver below to let the booth control it."};
    }
    // The search is case-sensitive: "Failed to" matches, "failed to" doesn't. Access denial is
    // listed in English and Czech because Windows words it in the system's language.
    static const std::array<const char*, 8> failureWords{"ERROR:",
                                                         "Failed to",
                                                         "Access is denied",
                                                         "Přístup byl odepřen",
                                                         "result=reboot-required",
                                                         "System reboot is needed",
                                                         "pending system reboot",
                                                         "reboot is needed"};
    for (const char* word : failureWords) {
        if (output.find(word) != std::string::npos) {
            return {false,
                    output.empty() ? "Camera USB reset command failed without output." : output};
        }
    }
    return {true, output.empty() ? "Camera USB reset command finished without output." : output};
}

MaintenanceResult gphoto_reset_usb(const MaintenanceContext& context) {
    std::lock_guard maintenance(maintenanceLock());
    context.log("gphoto USB reset requested");
    // Comes before the reset, because an open gPhoto shell could still hold the camera.
    context.endGphotoSession();
    auto output = runResetTask(context);
    if (!output) {
        // Nothing ran, so nothing was reset: that is no success without output.
        context.log("gphoto USB reset output: " + output.error());
        return {false, output.error()};
    }
    // Trimmed before classification, so output of nothing but blanks counts as empty and gets the
    // fixed sentence.
    const std::string trimmed = hardware::trimUnicodeWhitespace(*output);
    context.log("gphoto USB reset output: " + trimmed);
    return classifyResetOutput(trimmed);
}

Outcome<SonyResetRun> runSonyResetTask(const MaintenanceContext& context) {
    const auto log = context.taskLogFolder / resetTaskLogName;
    const std::size_t baseline = countLogLines(log);
    platform::TaskStart start;
    try {
        start = context.tasks->start(resetTaskName);
    } catch (const std::system_error& error) {
        return fail(error.what());
    }
    if (start.exitCode != 0) {
        // The task's own exit code is replaced: a start that ends with 5 is still reported as 1.
        return SonyResetRun{1, "result=task-start-failed"};
    }
    const auto seen = waitForTaskLog(log, baseline, resetMarker, context.timings.sonyResetLimit,
                                     context.timings.sonyResetPoll, context);
    return SonyResetRun{0, joinLines(seen.newLines)};
}

} // namespace nativecore::cameras
