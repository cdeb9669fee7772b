#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// A stand-in for PowerShell: a shell script that records how it was started into the folder
// named by FAKE_RECORD, writes a fixed sequence of lines to its standard output and error, and
// ends with the exit code in FAKE_EXIT (0 when unset) or by the signal named in FAKE_SIGNAL.
namespace quietshell::test {

// The lines the fake writes, in order, as they appear when both streams share one file.
inline constexpr const char* fakeOutput = "first line to standard output\n"
                                          "then a line to standard error\n"
                                          "last line to standard output\n";

// Writes the fake at path, making its folders; executable unless told otherwise.
void writeFakeInterpreter(const std::filesystem::path& path, bool executable = true);

// What the fake recorded about the start.
struct FakeRecord {
    std::string program;                // $0: the path the program was started by
    std::vector<std::string> arguments; // its arguments, byte for byte
    std::string standardInput;          // what its standard input is open on
    std::string sessionId;
    std::string processId;
};

// The record in folder, or absent when the fake did not run.
std::optional<FakeRecord> readFakeRecord(const std::filesystem::path& folder);

// The whole content of a file; empty when it cannot be read.
std::string readWholeFile(const std::filesystem::path& path);

} // namespace quietshell::test
