#include "core/hardware/spooler_state.h"

#include <array>
#include <string_view>

namespace nativecore::hardware {
namespace {

using namespace spooler_bits;

// printer-state-reasons keywords and the printer status bits they stand for. A keyword counts
// as given here or with the suffix "-error"; the "-warning" and "-report" forms are notes that
// do not stop printing, except a printer that reports itself offline.
struct ReasonBits {
    std::string_view reason;
    std::uint32_t bits;
};
constexpr std::array printerReasonBits{
    ReasonBits{"paused", paused},
    ReasonBits{"media-jam", paperJam},
    ReasonBits{"media-empty", paperOut},
    ReasonBits{"media-needed", paperOut},
    ReasonBits{"input-tray-missing", paperProblem},
    ReasonBits{"media-path-failure", paperProblem},
    ReasonBits{"offline", offline},
    ReasonBits{"offline-report", offline},
    ReasonBits{"shutdown", offline},
    ReasonBits{"output-area-full", outputBinFull},
    ReasonBits{"toner-empty", noToner},
    ReasonBits{"marker-supply-empty", noToner},
    ReasonBits{"spool-area-full", outOfMemory},
    ReasonBits{"door-open", doorOpen},
    ReasonBits{"cover-open", doorOpen},
    ReasonBits{"interlock-open", doorOpen},
    ReasonBits{"other", error},
};

// IPP printer-state and job-state values.
constexpr int printerStopped = 5;
constexpr int jobHeld = 4;
constexpr int jobStopped = 6;

std::uint32_t reasonBits(std::string_view reason) {
    constexpr std::string_view errorSuffix = "-error";
    if (reason.ends_with(errorSuffix)) {
        reason.remove_suffix(errorSuffix.size());
    }
    for (const auto& entry : printerReasonBits) {
        if (entry.reason == reason) {
            return entry.bits;
        }
    }
    return 0;
}

} // namespace

SpoolerState spoolerStateOf(const platform::SpooledQueue& queue) {
    SpoolerState state;
    // A stopped queue prints nothing, as a paused Windows printer; a queue that refuses new jobs
    // is in error, since the next print would fail.
    if (queue.state == printerStopped) {
        state.printer_status |= paused;
    }
    if (!queue.acceptingJobs) {
        state.printer_status |= error;
    }
    for (const auto& reason : queue.reasons) {
        state.printer_status |= reasonBits(reason);
    }
    for (const auto& job : queue.jobs) {
        std::uint32_t bits = 0;
        if (job.state == jobHeld) {
            bits |= paused;
        } else if (job.state == jobStopped) {
            bits |= error;
        }
        state.job_status |= bits & jobMask;
    }
    state.jobs = static_cast<std::uint32_t>(queue.jobs.size());
    return state;
}

std::variant<SpoolerState, std::string> read_spooler_state(platform::PrintSpooler& spooler,
                                                           const std::string& name) {
    auto queue = spooler.queue(name);
    if (auto* reason = std::get_if<std::string>(&queue)) {
        return "Windows could not open printer '" + name + "': " + *reason;
    }
    return spoolerStateOf(std::get<platform::SpooledQueue>(queue));
}

} // namespace nativecore::hardware
