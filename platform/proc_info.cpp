/*
 * Reads processor times, memory, uptime and the process list from a proc tree under a root folder.
 * Each query reads its files afresh and keeps nothing between calls, so two results are separate
 * snapshots. Text goes from readFile through splitFields to parseNumber. What is missing or
 * unreadable becomes zero, an absent value or a skipped process, since processes may end while
 * they are being read.
 */
#include "platform/proc_info.h"

#include <charconv>
#include <fstream>
#include <sstream>
#include <string_view>
#include <unistd.h>

namespace platform {
namespace {

// Reads to the end of the stream instead of asking for a size, because proc files commonly report
// a size of 0. An empty file gives an empty string; nullopt means that it could not be opened.
std::optional<std::string> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// The whole text must be the number: "12x", an empty text, a leading blank or a value too large
// for Number all give nullopt, and so does a minus sign when Number is unsigned.
template <typename Number>
std::optional<Number> parseNumber(std::string_view text) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// The fields are views into text, which must outlive them. A run of separators counts as one, so
// "cpu  10 20" gives three fields and none is empty.
std::vector<std::string_view> splitFields(std::string_view text) {
    std::vector<std::string_view> fields;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto start = text.find_first_not_of(" \t\n", at);
        if (start == std::string_view::npos) {
            break;
        }
        const auto end = text.find_first_of(" \t\n", start);
        fields.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        at = end == std::string_view::npos ? text.size() : end;
    }
    return fields;
}

// One /proc/<pid>/stat line. The command name sits in parentheses and may hold blanks and
// parentheses itself, so the fields after it are counted from the last ")".
std::optional<ProcProcess> parseStat(std::string_view line, long pageSize) {
    // First "(" and last ")": "42 (a) b) S 1" yields the name "a) b".
    const auto open = line.find('(');
    const auto close = line.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
        return std::nullopt;
    }
    ProcProcess process;
    const auto head = splitFields(line.substr(0, open));
    const auto pid = head.empty() ? std::nullopt : parseNumber<std::uint32_t>(head.front());
    if (!pid) {
        return std::nullopt;
    }
    process.pid = *pid;
    process.name = std::string(line.substr(open + 1, close - open - 1));
    // After the name: state(3) ppid(4) ... utime(14) stime(15) ... starttime(22) vsize(23) rss(24).
    const auto rest = splitFields(line.substr(close + 1));
    // Takes field numbers as the stat line counts them. rest begins at field 3, so field 24 is
    // rest[21], which is why at least 22 entries are demanded below. A value that is not an
    // unsigned number counts as 0.
    auto field = [&](std::size_t number) -> std::uint64_t {
        const std::size_t index = number - 3;
        if (index >= rest.size()) {
            return 0;
        }
        return parseNumber<std::uint64_t>(rest[index]).value_or(0);
    };
    if (rest.size() < 22) {
        return std::nullopt;
    }
    process.parentPid = static_cast<std::uint32_t>(field(4));
    process.cpuTicks = field(14) + field(15);
    process.startTicks = field(22);
    // The resident size is counted in pages: 100 pages of 4096 bytes are 409600 bytes.
    process.residentBytes = field(24) * static_cast<std::uint64_t>(pageSize);
    return process;
}

// The kernel keeps at most 15 bytes of a command name. A name cut there is completed from the
// program path of the command line when that path's file name begins with it.
std::string fullName(const std::filesystem::path& folder, std::string name) {
    constexpr std::size_t kernelLimit = 15;
    // Exactly 15 bytes may be a cut name or a complete one; any other length cannot have been cut.
    if (name.size() != kernelLimit) {
        return name;
    }
    const auto cmdline = readFile(folder / "cmdline");
    // Kernel threads and ended processes have an empty command line and keep the short name.
    if (!cmdline || cmdline->empty()) {
        return name;
    }
    const std::string program = cmdline->substr(0, cmdline->find('\0'));
    const std::string file = std::filesystem::path(program).filename().string();
    // "background-work" with "/usr/bin/background-worker" becomes "background-worker". A script
    // started through an interpreter shows the interpreter's path here, so its name stays as it
    // was.
    return file.starts_with(name) ? file : name;
}

} // namespace

// A tick rate or page size of zero or less is replaced by the running system's own; a positive one
// is taken as given, which suits a tree recorded elsewhere.
ProcInfo::ProcInfo(std::filesystem::path root, long ticksPerSecond, long pageSize)
    : root_(std::move(root)),
      ticksPerSecond_(ticksPerSecond > 0 ? ticksPerSecond : ::sysconf(_SC_CLK_TCK)),
      pageSize_(pageSize > 0 ? pageSize : ::sysconf(_SC_PAGESIZE)) {}

ProcCpuTimes ProcInfo::cpuTimes() const {
    ProcCpuTimes times;
    const auto content = readFile(root_ / "stat");
    if (!content) {
        return times;
    }
    std::istringstream lines(*content);
    std::string line;
    while (std::getline(lines, line)) {
        const auto fields = splitFields(line);
        if (fields.empty() || !fields[0].starts_with("cpu")) {
            continue;
        }
        // Lines such as "cpu0" only count processors. Their times are already summed in the "cpu"
        // line, so adding them would double the total.
        if (fields[0] != "cpu") {
            ++times.processors;
            continue;
        }
        // Stops after the eighth value because the guest times that follow are already part of
        // user and nice. Values 4 and 5 are idle and iowait: "cpu 10 0 5 80 5 0 0 0 3 0" gives
        // total 100 and idle 85.
        for (std::size_t i = 1; i < fields.size() && i <= 8; ++i) {
            const auto value = parseNumber<std::uint64_t>(fields[i]).value_or(0);
            times.total += value;
            if (i == 4 || i == 5) {
                times.idle += value;
            }
        }
    }
    return times;
}

ProcMemory ProcInfo::memory() const {
    ProcMemory memory;
    const auto content = readFile(root_ / "meminfo");
    if (!content) {
        return memory;
    }
    // Optional, so that a reported 0 is kept and only a missing line leads to the estimate from
    // the three values below.
    std::optional<std::uint64_t> available;
    std::uint64_t free = 0;
    std::uint64_t buffers = 0;
    std::uint64_t cached = 0;
    std::istringstream lines(*content);
    std::string line;
    while (std::getline(lines, line)) {
        const auto fields = splitFields(line);
        if (fields.size() < 2) {
            continue;
        }
        // The file gives these amounts in kB, meaning 1024 bytes: 16 becomes 16384.
        const std::uint64_t bytes = parseNumber<std::uint64_t>(fields[1]).value_or(0) * 1024;
        // The key keeps its colon and is compared whole, so "SwapCached:" is not taken for
        // "Cached:".
        const auto key = fields[0];
        if (key == "MemTotal:") {
            memory.totalBytes = bytes;
        } else if (key == "MemAvailable:") {
            available = bytes;
        } else if (key == "MemFree:") {
            free = bytes;
        } else if (key == "Buffers:") {
            buffers = bytes;
        } else if (key == "Cached:") {
            cached = bytes;
        } else if (key == "SwapTotal:") {
            memory.swapTotalBytes = bytes;
        } else if (key == "SwapFree:") {
            memory.swapFreeBytes = bytes;
        }
    }
    // Kernels before 3.14 do not report MemAvailable.
    memory.availableBytes = available.value_or(free + buffers + cached);
    return memory;
}

double ProcInfo::uptimeSeconds() const {
    const auto content = readFile(root_ / "uptime");
    if (!content) {
        return 0;
    }
    const auto fields = splitFields(*content);
    if (fields.empty()) {
        return 0;
    }
    // stod throws when the text does not start with a number or is out of range; both end as 0,
    // the same answer as for a missing file.
    try {
        return std::stod(std::string(fields[0]));
    } catch (const std::exception&) {
        return 0;
    }
}

std::vector<ProcProcess> ProcInfo::processes() const {
    std::vector<ProcProcess> processes;
    std::error_code ec;
    // The error_code forms keep a failing listing from throwing: a missing root gives an empty
    // list, and an error midway ends the loop with what was gathered so far.
    for (std::filesystem::directory_iterator it(root_, ec), end; !ec && it != end;
         it.increment(ec)) {
        const auto name = it->path().filename().string();
        // Process folders have purely numeric names; entries such as "self" or "meminfo" drop out
        // here.
        if (!parseNumber<std::uint32_t>(name)) {
            continue;
        }
        const auto stat = readFile(it->path() / "stat");
        if (!stat) {
            continue; // ended meanwhile
        }
        if (auto process = parseStat(*stat, pageSize_)) {
            process->name = fullName(it->path(), std::move(process->name));
            processes.push_back(std::move(*process));
        }
    }
    return processes;
}

std::optional<std::uint32_t> ProcInfo::selfPid() const {
    std::error_code ec;
    // Reads the link's text without following it. In a real proc tree the target is the reader's
    // pid as that mount numbers it, which inside a pid namespace can differ from getpid().
    const auto target = std::filesystem::read_symlink(root_ / "self", ec);
    if (ec) {
        return std::nullopt;
    }
    return parseNumber<std::uint32_t>(target.filename().string());
}

} // namespace platform
