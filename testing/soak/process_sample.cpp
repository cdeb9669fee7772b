#include "testing/soak/process_sample.h"

#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <unistd.h>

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

// The whole of a small /proc file; none when it cannot be read (the process or thread ended since
// it was listed, which reads fail with ESRCH, and the standard streams throw on).
std::optional<std::string> readProcFile(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    std::string text;
    char buffer[4096];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        text.append(buffer, std::size_t(n));
    }
    ::close(fd);
    return text;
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
    std::string name;
    char state = '?';
    pid_t parent = -1;
};

// /proc/<pid>/stat: "pid (comm) state ppid ..."; the command name may hold blanks and
// parentheses, so the fields are read after the last ')'.
std::optional<StatLine> readStat(const fs::path& file) {
    const std::optional<std::string> read = readProcFile(file);
    if (!read) {
        return std::nullopt;
    }
    const std::string& text = *read;
    const std::string::size_type open = text.find('(');
    const std::string::size_type close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) {
        return std::nullopt;
    }
    std::istringstream fields(text.substr(close + 1));
    StatLine line;
    line.name = text.substr(open + 1, close - open - 1);
    fields >> line.state >> line.parent;
    if (!fields) {
        return std::nullopt;
    }
    return line;
}

} // namespace

ProcessSample sampleProcess(pid_t pid) {
    const std::optional<std::string> statusText = readProcFile(procEntry(pid, "status"));
    if (!statusText) {
        throw std::runtime_error("process " + std::to_string(pid) + " is gone");
    }
    const std::string status = "\n" + *statusText;
    ProcessSample sample;
    sample.residentBytes = statusBytes(status, "VmRSS");
    sample.peakResidentBytes = statusBytes(status, "VmHWM");
    sample.anonymousResidentBytes = statusBytes(status, "RssAnon");
    sample.fileResidentBytes = statusBytes(status, "RssFile");
    sample.openFiles = entriesIn(procEntry(pid, "fd"));
    sample.threads = entriesIn(procEntry(pid, "task"));
    std::error_code taskError;
    for (fs::directory_iterator it(procEntry(pid, "task"), taskError), end; !taskError && it != end;
         it.increment(taskError)) {
        // A thread that ended since the listing has no name to read.
        if (const std::optional<std::string> comm = readProcFile(it->path() / "comm")) {
            ++sample.threadNames[comm->substr(0, comm->find('\n'))];
        }
    }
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
                ++sample.childNames[stat->name + " (zombie)"];
            } else {
                ++sample.childNames[stat->name];
            }
        }
    }
    return sample;
}

} // namespace mivo::soak
