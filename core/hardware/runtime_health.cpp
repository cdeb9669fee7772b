/*
 * Builds one health sample from a refreshed view of the system's processes and memory.
 * RuntimeHealth keeps a single SystemInfo between calls and, under its lock, refreshes it before
 * handing it to assembleRuntimeHealth. That function splits the process table into the program
 * itself, its descendants and the rest, and only the rest is grouped by name and ranked. The
 * helper functions work on plain tables and hold no state.
 */
#include "core/hardware/runtime_health.h"

#include "core/hardware/unicode_text.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

namespace nativecore::hardware {
namespace {

RuntimeProcessSnapshot toSnapshot(const SystemProcess& process) {
    return {process.pid,        process.parentPid,   process.name,
            process.cpuPercent, process.memoryBytes, process.runSeconds};
}

template <typename Number>
Number saturatingAdd(Number a, Number b) {
    // Compares against max - b because a + b could already have wrapped around for unsigned
    // numbers.
    return a > std::numeric_limits<Number>::max() - b ? std::numeric_limits<Number>::max() : a + b;
}

} // namespace

std::set<std::uint32_t> descendantsOf(const std::map<std::uint32_t, SystemProcess>& table,
                                      std::uint32_t own) {
    std::set<std::uint32_t> found;
    bool grew = true;
    // Repeats until a pass adds nothing, because a child can have a lower pid than its parent.
    // With own 100, 300 started by 100 and 200 started by 300, the first pass meets 200 too early
    // and adds only 300; the second adds 200. Each further pass needs a new find, so even a loop
    // of parents ends.
    while (grew) {
        grew = false;
        for (const auto& [pid, process] : table) {
            if (!process.parentPid || found.contains(pid)) {
                continue;
            }
            if (*process.parentPid == own || found.contains(*process.parentPid)) {
                found.insert(pid);
                grew = true;
            }
        }
    }
    return found;
}

std::vector<RuntimeProcessGroupSnapshot>
largestGroups(const std::map<std::uint32_t, SystemProcess>& table,
              const std::set<std::uint32_t>& excluded) {
    std::vector<RuntimeProcessGroupSnapshot> groups;
    std::unordered_map<std::string, std::size_t> groupByKey;
    for (const auto& [pid, process] : table) {
        if (excluded.contains(pid)) {
            continue;
        }
        const auto key = toUnicodeLower(process.name);
        // Stores an index, not a reference, since push_back may move the groups. For a new key,
        // groups.size() is the place the next push_back fills.
        auto [at, added] = groupByKey.try_emplace(key, groups.size());
        if (added) {
            groups.push_back({process.name, 0, 0, 0});
        }
        auto& group = groups[at->second];
        group.count = saturatingAdd<std::uint32_t>(group.count, 1);
        group.cpu_percent += process.cpuPercent;
        group.memory_bytes = saturatingAdd(group.memory_bytes, process.memoryBytes);
    }

    std::sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) {
        if (a.memory_bytes != b.memory_bytes) {
            return a.memory_bytes > b.memory_bytes;
        }
        // Two groups never share a name, as equal names give equal keys, so the order is fully
        // determined. Sorting must come before the cut to the limit.
        return a.name < b.name;
    });
    if (groups.size() > largestGroupLimit) {
        groups.resize(largestGroupLimit);
    }
    return groups;
}

RuntimeHealthSnapshot assembleRuntimeHealth(const SystemInfo& info) {
    const auto& table = info.processes();
    const std::uint32_t own = info.currentPid();
    RuntimeHealthSnapshot snapshot;

    const auto descendants = descendantsOf(table, own);
    if (const auto self = table.find(own); self != table.end()) {
        snapshot.app_process = toSnapshot(self->second);
    } else {
        // Stands in when the table lacks the program's own entry, so the sample still carries its
        // pid.
        snapshot.app_process = {own, std::nullopt, "Mivobox", 0, 0, 0};
    }

    auto excluded = descendants;
    // descendantsOf leaves out the program itself, which would otherwise appear among the other
    // programs.
    excluded.insert(own);
    snapshot.largest_groups = largestGroups(table, excluded);

    for (const auto pid : descendants) {
        if (const auto it = table.find(pid); it != table.end()) {
            snapshot.descendants.push_back(toSnapshot(it->second));
        }
    }

    const auto& memory = info.memory();
    snapshot.system_cpu_percent = info.globalCpuPercent();
    snapshot.total_memory_bytes = memory.totalBytes;
    snapshot.available_memory_bytes = memory.availableBytes;
    snapshot.page_file_total_bytes = memory.swapTotalBytes;
    // The subtraction is unsigned; more free than total swap would wrap to a huge number, so it
    // gives 0.
    snapshot.page_file_used_bytes = memory.swapTotalBytes > memory.swapFreeBytes
                                        ? memory.swapTotalBytes - memory.swapFreeBytes
                                        : 0;
    return snapshot;
}

RuntimeHealth::RuntimeHealth(platform::ProcInfo proc) : proc_(std::move(proc)) {}

RuntimeHealthSnapshot RuntimeHealth::snapshot() {
    // A call that ended abnormally leaves nothing half-done that the next refresh does not
    // replace, so a poisoned lock is used anyway.
    return lock_.run([&](bool) {
        // Made once and then kept, because processor use is measured against the previous refresh.
        if (!info_) {
            info_.emplace(proc_);
        }
        info_->refreshCpu();
        info_->refreshMemory();
        info_->refreshProcesses();
        return assembleRuntimeHealth(*info_);
    });
}

RuntimeHealthSnapshot runtime_health_snapshot() {
    // One shared instance, so that all callers measure from the same previous call.
    static RuntimeHealth health;
    return health.snapshot();
}

} // namespace nativecore::hardware
