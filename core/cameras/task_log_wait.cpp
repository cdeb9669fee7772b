/*
 * Reads a task's append-only log and waits, on the context's clock, until a line added since the
 * baseline holds the marker. The caller takes countLogLines before starting the task and passes
 * that number to waitForTaskLog; both count through the same reader, so the two numbers agree.
 */
#include "core/cameras/task_log_wait.h"

#include <algorithm>
#include <cctype>
#include <fstream>

namespace nativecore::cameras {

namespace {

// Binary mode leaves CRLF alone, so the carriage return is dropped by hand. A log that cannot be
// opened gives no lines.
std::vector<std::string> readLogLines(const std::filesystem::path& log) {
    std::vector<std::string> lines;
    std::ifstream in(log, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

// std::tolower is undefined for negative values, which UTF-8 bytes can be in a signed char, hence
// the cast.
char lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

} // namespace

std::size_t countLogLines(const std::filesystem::path& log) {
    return readLogLines(log).size();
}

TaskLogLines waitForTaskLog(const std::filesystem::path& log, std::size_t baseline,
                            const std::string& marker, milliseconds limit, milliseconds poll,
                            const MaintenanceContext& context) {
    TaskLogLines result;
    const auto deadline = context.now() + limit;
    while (context.now() < deadline) {
        context.sleep(poll);
        std::error_code ec;
        if (!std::filesystem::exists(log, ec)) {
            continue;
        }
        auto lines = readLogLines(log);
        // The clamp keeps the start iterator in range: baseline 10 with a 4-line log gives no new
        // lines.
        result.newLines.assign(lines.begin() +
                                   static_cast<std::ptrdiff_t>(std::min(baseline, lines.size())),
                               lines.end());
        // On a time-out the lines of the last read stay in the result with finished false.
        result.finished =
            std::any_of(result.newLines.begin(), result.newLines.end(),
                        [&](const std::string& line) { return containsNoCase(line, marker); });
        if (result.finished) {
            break;
        }
    }
    return result;
}

bool containsNoCase(const std::string& text, const std::string& part) {
    return std::search(text.begin(), text.end(), part.begin(), part.end(),
                       [](char a, char b) { return lower(a) == lower(b); }) != text.end();
}

std::string joinLines(const std::vector<std::string>& lines) {
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        joined += (i == 0 ? "" : "\n") + lines[i];
    }
    return joined;
}

std::mutex& maintenanceLock() {
    static std::mutex lock;
    return lock;
}

} // namespace nativecore::cameras
