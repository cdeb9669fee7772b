/*
 * Switches the camera's driver by starting a scheduled task and reading what it appends to a log.
 * A driver code is mapped to its task, the gPhoto session is ended, and the new log lines are
 * collected until the completion marker or the time limit. That text is both the message for the
 * caller and the evidence parsed for success, so a start that worked does not yet count as a
 * switch.
 */
#include "core/cameras/driver_switch.h"

#include "core/cameras/task_log_wait.h"
#include "core/hardware/unicode_text.h"

#include <array>
#include <mutex>
#include <sstream>
#include <system_error>

namespace nativecore::cameras {

namespace {

constexpr std::array<DriverTask, 2> driverTasks{{
    {"mivobox", "MivoboxDriverMivo", "Mivobox (libusbK)"},
    {"dslrbooth", "MivoboxDriverDslr", "manufacturer (Canon/Sony)"},
}};

constexpr const char* switchMarker = "Camera driver switch task finished";

// The switch run: the new log lines and, when the completion line is missing, a line saying the
// task still runs. Empty when the runner could not be run at all.
std::string runSwitchTask(const DriverTask& task, const MaintenanceContext& context) {
    const auto log = context.taskLogFolder / switchTaskLogName;
    const std::size_t baseline = countLogLines(log);
    platform::TaskStart start;
    try {
        start = context.tasks->start(task.taskName);
    } catch (const std::system_error& error) {
        context.log(std::string("camera driver switch could not run its task: ") + error.what());
        return {};
    }
    std::vector<std::string> lines;
    // A task that did not start will write no completion line, so this returns at once instead of
    // waiting out the limit.
    if (start.exitCode != 0) {
        lines.push_back("Camera driver switch task could not start (exit " +
                        std::to_string(start.exitCode) + ").");
        if (!start.outputLines.empty()) {
            lines.push_back(joinLines(start.outputLines));
        }
        return joinLines(lines);
    }
    const auto seen = waitForTaskLog(log, baseline, switchMarker, context.timings.switchLimit,
                                     context.timings.switchPoll, context);
    if (!seen.newLines.empty()) {
        lines.push_back(joinLines(seen.newLines));
    }
    // Lines that came in before the limit are kept ahead of this one. Without a completion line
    // the parser reports failure, though the task may still finish later.
    if (!seen.finished) {
        lines.push_back("Camera driver switch task is still running.");
    }
    return joinLines(lines);
}

} // namespace

std::optional<DriverTask> driverTaskFor(std::string_view code) {
    for (const auto& task : driverTasks) {
        if (code == task.code) {
            return task;
        }
    }
    return std::nullopt;
}

bool parse_driver_switch_output(std::string_view output, std::string_view code) {
    std::istringstream lines{std::string(output)};
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.find("Camera driver switch task finished.") == std::string::npos) {
            continue;
        }
        bool ok = false;
        bool driver = false;
        std::istringstream words(line);
        // Whole words are compared: for the code "mivobox", "driver=mivobox result=ok" sets both
        // flags in either order, while "result=okay" or "driver=mivobox2" sets none.
        for (std::string word; words >> word;) {
            ok = ok || word == "result=ok";
            driver = driver || word == "driver=" + std::string(code);
        }
        // The first completion line decides, even when a later one would report success.
        return ok && driver;
    }
    return false;
}

MaintenanceResult gphoto_switch_driver(const std::string& code, const MaintenanceContext& context) {
    const auto task = driverTaskFor(code);
    if (!task) {
        return {false, "Unknown camera driver '" + code + "'."};
    }
    // Taken after the code check, so an unknown code fails without waiting for other maintenance
    // or ending the session.
    std::lock_guard maintenance(maintenanceLock());
    context.log("camera driver switch requested driver=" + code + " task=" + task->taskName);
    context.endGphotoSession();
    const std::string output = hardware::trimUnicodeWhitespace(runSwitchTask(*task, context));
    context.log("camera driver switch output: " + output);
    if (parse_driver_switch_output(output, code)) {
        return {true, output};
    }
    // Reached for instance when starting the task threw a system_error; the cause is then in the
    // log only.
    if (output.empty()) {
        return {false,
                std::string("Switching to the ") + task->label + " driver failed without output."};
    }
    return {false, output};
}

} // namespace nativecore::cameras
