#pragma once

#include "platform/proc_info.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

// The system-information state behind runtime health: the last readings of the processors, the
// memory and the process table, so that processor usage can be measured between two refreshes.
namespace nativecore::hardware {

struct SystemProcess {
    std::uint32_t pid = 0;
    std::optional<std::uint32_t> parentPid;
    std::string name;     // valid UTF-8
    float cpuPercent = 0; // since the previous process refresh, of one processor
    std::uint64_t memoryBytes = 0;
    std::uint64_t runSeconds = 0;
};

class SystemInfo {
  public:
    // Loads everything once, as the first refresh does.
    explicit SystemInfo(platform::ProcInfo proc);

    void refreshCpu();
    void refreshMemory();
    // Re-reads all processes; ended ones go.
    void refreshProcesses();

    // Busy share of all processors between the last two processor refreshes, 0 to 100.
    float globalCpuPercent() const;
    const platform::ProcMemory& memory() const { return memory_; }
    // Walked in ascending pid.
    const std::map<std::uint32_t, SystemProcess>& processes() const { return processes_; }
    std::uint32_t currentPid() const;

  private:
    platform::ProcInfo proc_;
    platform::ProcCpuTimes previousCpu_;
    platform::ProcCpuTimes cpu_;
    // Processor ticks of the whole machine since the previous process refresh, per processor.
    std::uint64_t cpuAtProcessRefresh_ = 0;
    platform::ProcMemory memory_;
    std::map<std::uint32_t, SystemProcess> processes_;
    struct TickReading {
        std::uint64_t startTicks = 0; // tells a reused pid from the process read before
        std::uint64_t cpuTicks = 0;
    };
    std::map<std::uint32_t, TickReading> processTicks_; // at the last process refresh
};

} // namespace nativecore::hardware
