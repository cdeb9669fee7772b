#pragma once

#include "platform/exit_status.h"
#include "platform/known_folders.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The printer-status helper printprobe: an outside program, placed under the running program's
// folder at tools/dnp_status/printprobe, that asks a DNP printer for its state and answers with
// "KEY=value" lines on its standard output and exit code 0.
namespace nativecore::hardware {

// printprobe normally answers within seconds; one that has not ended after this is taken for hung.
inline constexpr std::chrono::milliseconds printprobeTimeLimit{30000};

std::filesystem::path printprobePath(const std::filesystem::path& programFolder);

// What one run gave: the output to read (absent after a failure) and the failure text (absent
// after exit code 0).
struct PrintprobeOutcome {
    std::optional<std::string> output;
    std::optional<std::string> failure;
};

// Exit code 0: the standard output. Otherwise "helper exited with <code>: <standard error>" (or
// without the colon part when standard error is blank). The streams are decoded as UTF-8 with
// invalid bytes replaced.
PrintprobeOutcome printprobe_outcome(const platform::ExitStatus& status, std::string_view out,
                                     std::string_view err);

// Runs printprobe from under the folder of programFile with no arguments, killing it after
// timeLimit.
PrintprobeOutcome run_printprobe(const std::optional<std::filesystem::path>& programFile,
                                 const std::vector<std::string>& environment,
                                 std::chrono::milliseconds timeLimit);

// The rest of the first line (lines split at line feeds, a carriage return before one dropped,
// each trimmed) that begins with key, trimmed; empty when no line does.
std::string line_value(std::string_view text, std::string_view key);

// Decimal numbers as printprobe writes them; absent for anything else, out of range included.
std::optional<std::int64_t> parseSignedStatus(std::string_view value); // optional "+" or "-"
std::optional<std::uint32_t> parseUnsigned32(std::string_view value);  // optional "+"
std::optional<std::uint64_t> parseUnsigned64(std::string_view value);  // optional "+"

// Logs when printprobe stops or starts answering, once per change: the first failure and every
// different one as "DNP status helper unavailable: <text>", the first success after a failure as
// "DNP status helper is available again.".
class PrintprobeAvailability {
  public:
    void note(const std::optional<std::string>& failure, const platform::KnownFolders& folders);

  private:
    std::mutex mutex_;
    std::optional<std::string> remembered_; // the last failure; absent after a success
};

} // namespace nativecore::hardware
