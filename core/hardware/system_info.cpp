/*
 * Keeps snapshots of processor, memory and process readings and derives usage from the difference
 * between two of them. refreshCpu has to run before refreshProcesses for new process percentages,
 * because the latter measures elapsed time by the processor total that refreshCpu stored.
 */
#include "core/hardware/system_info.h"

#include "core/hardware/unicode_text.h"

#include <algorithm>
#include <cmath>
#include <unistd.h>

namespace nativecore::hardware {

SystemInfo::SystemInfo(platform::ProcInfo proc) : proc_(std::move(proc)) {
    // Both readings start out equal, so globalCpuPercent gives 0 until a later refreshCpu finds
    // more ticks.
    cpu_ = proc_.cpuTimes();
    previousCpu_ = cpu_;
    cpuAtProcessRefresh_ = cpu_.total;
    refreshMemory();
    refreshProcesses();
}

void SystemInfo::refreshCpu() {
    previousCpu_ = cpu_;
    cpu_ = proc_.cpuTimes();
}

void SystemInfo::refreshMemory() {
    memory_ = proc_.memory();
}

void SystemInfo::refreshProcesses() {
    const unsigned processors = std::max(1u, cpu_.processors);
    // Dividing by the processors makes 100 percent mean one full processor. If the total grew by
    // 800 ticks on 4 processors, 200 elapsed, and a process that used 100 gets 50 percent.
    const double elapsedTicks =
        cpu_.total > cpuAtProcessRefresh_
            ? static_cast<double>(cpu_.total - cpuAtProcessRefresh_) / processors
            : 0.0;
    cpuAtProcessRefresh_ = cpu_.total;

    const double uptime = proc_.uptimeSeconds();
    const double ticksPerSecond = static_cast<double>(std::max(1L, proc_.ticksPerSecond()));
    std::map<std::uint32_t, SystemProcess> processes;
    std::map<std::uint32_t, TickReading> ticks;
    for (const auto& raw : proc_.processes()) {
        SystemProcess process;
        process.pid = raw.pid;
        if (raw.parentPid != 0) {
            process.parentPid = raw.parentPid;
        }
        process.name = fromUtf8Lossy(raw.name);
        process.memoryBytes = raw.residentBytes;
        const double age = uptime - static_cast<double>(raw.startTicks) / ticksPerSecond;
        process.runSeconds = age > 0 ? static_cast<std::uint64_t>(std::floor(age)) : 0;
        const auto before = processTicks_.find(raw.pid);
        // The start time must match because a pid can be reused by a new process.
        if (before != processTicks_.end() && before->second.startTicks == raw.startTicks &&
            raw.cpuTicks >= before->second.cpuTicks && elapsedTicks > 0) {
            process.cpuPercent = static_cast<float>(
                static_cast<double>(raw.cpuTicks - before->second.cpuTicks) / elapsedTicks * 100.0);
        }
        ticks[raw.pid] = {raw.startTicks, raw.cpuTicks};
        processes[raw.pid] = std::move(process);
    }
    // Replacing both maps drops processes that have ended.
    processes_ = std::move(processes);
    processTicks_ = std::move(ticks);
}

float SystemInfo::globalCpuPercent() const {
    if (cpu_.total <= previousCpu_.total) {
        return 0;
    }
    const double total = static_cast<double>(cpu_.total - previousCpu_.total);
    const double idle =
        cpu_.idle >= previousCpu_.idle ? static_cast<double>(cpu_.idle - previousCpu_.idle) : 0;
    // With 200 ticks in total and 150 of them idle this gives 25.
    return static_cast<float>(std::clamp(100.0 - idle / total * 100.0, 0.0, 100.0));
}

std::uint32_t SystemInfo::currentPid() const {
    return proc_.selfPid().value_or(static_cast<std::uint32_t>(::getpid()));
}

} // namespace nativecore::hardware
