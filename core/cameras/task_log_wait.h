#pragma once

#include "core/cameras/maintenance_context.h"

#include <cstddef>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

// A maintenance task appends to its log across runs and never truncates it, so a run's lines are
// those after the count taken just before the task was started.
namespace nativecore::cameras {

// The number of lines of the log; 0 when it is missing or unreadable.
std::size_t countLogLines(const std::filesystem::path& log);

struct TaskLogLines {
    std::vector<std::string> newLines;
    bool finished = false; // a new line holds the marker
};

// Until limit has passed, every poll (sleeping first): reads the log when it exists and takes the
// lines after the baseline; stops early when one of them holds the marker (any case).
TaskLogLines waitForTaskLog(const std::filesystem::path& log, std::size_t baseline,
                            const std::string& marker, milliseconds limit, milliseconds poll,
                            const MaintenanceContext& context);

// True when text holds part, compared without regard to ASCII case.
bool containsNoCase(const std::string& text, const std::string& part);

std::string joinLines(const std::vector<std::string>& lines);

// Keeps two maintenance runs of this process from sharing the task logs and their baselines.
std::mutex& maintenanceLock();

} // namespace nativecore::cameras
