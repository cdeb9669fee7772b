#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Process and processor figures read from procfs. The root folder is replaceable, so tests can
// point it at a fixture tree laid out like /proc.
namespace platform {

// Processor time of all processors together, in clock ticks since boot.
struct ProcCpuTimes {
    std::uint64_t total = 0; // user, nice, system, idle, iowait, irq, softirq, steal
    std::uint64_t idle = 0;  // idle and iowait
    unsigned processors = 0; // logical processors listed
};

struct ProcMemory {
    std::uint64_t totalBytes = 0;
    std::uint64_t availableBytes = 0;
    std::uint64_t swapTotalBytes = 0;
    std::uint64_t swapFreeBytes = 0;
};

struct ProcProcess {
    std::uint32_t pid = 0;
    std::uint32_t parentPid = 0; // 0 when the process has none
    std::string name;            // the command name as the kernel keeps it, raw bytes
    std::uint64_t cpuTicks = 0;  // user and system time
    std::uint64_t residentBytes = 0;
    std::uint64_t startTicks = 0; // start time after boot
};

class ProcInfo {
  public:
    // ticksPerSecond and pageSize of 0 take the running system's values.
    explicit ProcInfo(std::filesystem::path root = "/proc", long ticksPerSecond = 0,
                      long pageSize = 0);

    // Figures that cannot be read come back as 0.
    ProcCpuTimes cpuTimes() const;
    ProcMemory memory() const;
    double uptimeSeconds() const;
    // Every process that could be read; ones that end while they are read are left out.
    std::vector<ProcProcess> processes() const;
    // The process that /proc/self names.
    std::optional<std::uint32_t> selfPid() const;

    long ticksPerSecond() const { return ticksPerSecond_; }

  private:
    std::filesystem::path root_;
    long ticksPerSecond_;
    long pageSize_;
};

} // namespace platform
