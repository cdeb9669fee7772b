#pragma once

#include "platform/known_folders.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// The print log that printing and the printer status share: "print.log" in the folder "Mivobox"
// of the common application data folder. Each entry is "[<epoch milliseconds>] <message>\n".
// It is never rotated or truncated here.
namespace nativecore::hardware {

// Whole milliseconds since 1970 UTC in decimal digits, or "unknown-time" for a clock before 1970.
std::string
epoch_millis_text(std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// Milliseconds since 1970 UTC; 0 for a clock before 1970.
std::uint64_t
epochMillis(std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

std::filesystem::path
printLogPath(const platform::KnownFolders& folders = platform::KnownFolders());

// Appends one entry with one write, creating the folder and the file when missing. Never fails: a
// line that cannot be written is lost and nothing else. Safe from any thread and process.
void print_log(std::string_view message,
               const platform::KnownFolders& folders = platform::KnownFolders()) noexcept;

} // namespace nativecore::hardware
