#include "testing/soak/process_sample.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>

namespace mivo::soak {

namespace {

namespace fs = std::filesystem;

fs::path procEntry(pid_t pid, const char* name) {
    return fs::path("/proc") / std::to_string(pid) / name;
}

// A figure of /proc/<pid>/status given in kB, such as "VmRSS:     123456 kB".
std::int64_t statusBytes(const std::string& status, const std::string& key) {
    const std::string::size_type at = status.find("\n" + key + ":");
    if (at == std::string::npos) {
        throw std::runtime_error("no " + key + " in the process's status");
    }
    std::istringstream line(status.substr(at + key.size() + 2));
    std::int64_t kilobytes = -1;
    line >> kilobytes;
    if (kilobytes < 0) {
        throw std::runtime_error("unreadable " + key + " in the process's status");
    }
    return kilobytes * 1024;
}

int entriesIn(const fs::path& folder) {
    std::error_code error;
    int count = 0;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        ++count;
    }
    if (error) {
        throw std::runtime_error("cannot list " + folder.string() + ": " + error.message());
    }
    return count;
}

struct StatLine {
    char state = '?';
    pid_t parent = -1;
};

// /proc/<pid>/stat: "pid (comm) state ppid ..."; the command name may hold blanks and
// parentheses, so the fields are read after the last ')'.
std::optional<StatLine> readStat(const fs::path& file) {
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string::size_type close = text.rfind(')');
    if (close == std::string::npos) {
        return std::nullopt;
    }
    std::istringstream fields(text.substr(close + 1));
    StatLine line;
    fields >> line.state >> line.parent;
    if (!fields) {
        return std::nullopt;
    }
    return line;
}

} // namespace

ProcessSample sampleProcess(pid_t pid) {
    std::ifstream statusFile(procEntry(pid, "status"));
    if (!statusFile) {
        throw std::runtime_error("process " + std::to_string(pid) + " is gone");
    }
    const std::string status = "\n" + std::string((std::istreambuf_iterator<char>(statusFile)),
                                                  std::istreambuf_iterator<char>());
    ProcessSample sample;
    sample.residentBytes = statusBytes(status, "VmRSS");
    sample.peakResidentBytes = statusBytes(status, "VmHWM");
    sample.openFiles = entriesIn(procEntry(pid, "fd"));
    sample.threads = entriesIn(procEntry(pid, "task"));
    std::error_code error;
    for (fs::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        // A process may end between the listing and the read; it is then no child any more.
        const std::optional<StatLine> stat = readStat(it->path() / "stat");
        if (stat && stat->parent == pid) {
            ++sample.children;
            if (stat->state == 'Z') {
                ++sample.zombieChildren;
            }
        }
    }
    return sample;
}

} // namespace mivo::soak
