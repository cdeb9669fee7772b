#pragma once

#include <filesystem>
#include <string_view>

namespace nativecore::hardware {

// The camera log: "gphoto-helper.log" in the folder "Mivobox" of the common application data
// folder (PROGRAMDATA).
std::filesystem::path helperLogPath();

// Appends "timestamp_ms=<epoch milliseconds> <message>\n" to the camera log with one write,
// creating the folder and the file when missing. Messages are written as they are, line feeds
// included. Never fails: a line that cannot be written is dropped. Safe from any thread.
void helperLog(std::string_view message) noexcept;

} // namespace nativecore::hardware
