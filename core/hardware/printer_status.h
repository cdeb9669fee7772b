#pragma once

#include "core/hardware/boundary_records.h"
#include "core/hardware/installed_printers.h"
#include "core/hardware/printprobe.h"
#include "core/hardware/spooler_state.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The state of the selected printer in one PrinterStatus, from the spooler and, for a DNP DS620,
// from printprobe. Changes are written to the print log.
namespace nativecore::hardware {

// printprobe is left alone this long after a job was handed to the spooler.
inline constexpr std::uint64_t printprobeQuietMs = 20000;

struct PrinterStatusSetup {
    PrinterCatalog printers;                          // also names the print log's folder
    std::optional<std::filesystem::path> programFile; // printprobe lives under its folder
    std::vector<std::string> environment;             // printprobe's whole environment
    std::chrono::milliseconds probeTimeLimit = printprobeTimeLimit;
    const std::atomic<std::uint64_t>* lastSubmitted = nullptr; // the print jobs' clock
};

// The system's printers, printprobe under the running program, this process's environment.
PrinterStatusSetup shippingPrinterStatusSetup();

// The flags and the code that the spooler facts and printprobe's status number (when it gave
// one) add up to; the media fields are left empty.
PrinterStatus decidePrinterStatus(const SpoolerState& spooler, std::optional<std::int64_t> status);

// The status of a printer that cannot be examined, with its code and detail.
PrinterStatus unavailablePrinterStatus(std::string printer, const std::string& code,
                                       std::string detail);

// "None" or "Some(<n>)", and a text in double quotes with backslash escapes: how the log writes
// the remaining prints and the media type.
std::string optionalNumberText(const std::optional<std::uint32_t>& value);
std::string quotedLogText(std::string_view text);

// What printer_status remembers between calls: the pair last logged and printprobe's last
// failure, each behind its own lock.
class PrinterStatusMonitor {
  public:
    // Never fails.
    PrinterStatus printer_status(const PrinterStatusSetup& setup);
    PrinterStatus query_printer_status(const std::string& name, bool dnp_enhancements,
                                       const PrinterStatusSetup& setup);

  private:
    void logChange(const PrinterStatus& status, const platform::KnownFolders& folders);

    std::mutex logMutex_;
    std::optional<std::pair<std::string, std::string>> logged_; // printer name and code
    PrintprobeAvailability probe_;
};

// The one monitor of the library.
PrinterStatusMonitor& printerStatusMonitor();

} // namespace nativecore::hardware
