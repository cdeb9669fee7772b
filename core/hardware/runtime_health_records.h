#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The runtime health sample that crosses the native core's boundary. Fields are declared in the
// order in which they are sent.
namespace nativecore::hardware {

struct RuntimeProcessSnapshot {
    std::uint32_t pid = 0;
    std::optional<std::uint32_t> parent_pid; // absent when the system names none
    std::string name;
    float cpu_percent = 0;          // of one logical processor: two busy processors show 200
    std::uint64_t memory_bytes = 0; // resident set
    std::uint64_t run_seconds = 0;

    friend bool operator==(const RuntimeProcessSnapshot&, const RuntimeProcessSnapshot&) = default;
};

// Other programs' processes of one name.
struct RuntimeProcessGroupSnapshot {
    std::string name; // as the first member met spells it
    std::uint32_t count = 0;
    float cpu_percent = 0;
    std::uint64_t memory_bytes = 0;

    friend bool operator==(const RuntimeProcessGroupSnapshot&,
                           const RuntimeProcessGroupSnapshot&) = default;
};

struct RuntimeHealthSnapshot {
    float system_cpu_percent = 0; // 0 to 100
    std::uint64_t total_memory_bytes = 0;
    std::uint64_t available_memory_bytes = 0;
    std::uint64_t page_file_total_bytes = 0; // swap stands in for the page file
    std::uint64_t page_file_used_bytes = 0;
    RuntimeProcessSnapshot app_process;
    std::vector<RuntimeProcessSnapshot> descendants;         // ascending pid
    std::vector<RuntimeProcessGroupSnapshot> largest_groups; // at most 8, most memory first

    friend bool operator==(const RuntimeHealthSnapshot&, const RuntimeHealthSnapshot&) = default;
};

} // namespace nativecore::hardware
