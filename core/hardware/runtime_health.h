#pragma once

#include "core/hardware/poisonable_mutex.h"
#include "core/hardware/runtime_health_records.h"
#include "core/hardware/system_info.h"

#include <cstdint>
#include <filesystem>
#include <set>
#include <vector>

// The booth computer's load for the health monitor: the whole system, the booth process, the
// processes it started, and the heaviest other programs.
namespace nativecore::hardware {

inline constexpr std::size_t largestGroupLimit = 8;

// Every process whose chain of parents leads to `own`, walked in the table's order.
std::set<std::uint32_t> descendantsOf(const std::map<std::uint32_t, SystemProcess>& table,
                                      std::uint32_t own);

// The other programs' processes (those not in `excluded`) grouped by lower-cased name: at most
// `largestGroupLimit` groups, most memory first and, where equal, by name.
std::vector<RuntimeProcessGroupSnapshot>
largestGroups(const std::map<std::uint32_t, SystemProcess>& table,
              const std::set<std::uint32_t>& excluded);

// The sample from one refreshed state.
RuntimeHealthSnapshot assembleRuntimeHealth(const SystemInfo& info);

// Measures anew on every call; processor figures cover the time since the previous call.
class RuntimeHealth {
  public:
    explicit RuntimeHealth(platform::ProcInfo proc = platform::ProcInfo());

    RuntimeHealthSnapshot snapshot();

  private:
    platform::ProcInfo proc_;
    PoisonableMutex lock_;
    std::optional<SystemInfo> info_; // guarded by lock_; made by the first call
};

// The process-wide state behind the numbered operation.
RuntimeHealthSnapshot runtime_health_snapshot();

} // namespace nativecore::hardware
