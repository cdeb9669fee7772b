#pragma once

#include "platform/child_process.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// One run of a short-lived helper program (the print job, printprobe): started with an argument
// vector, its standard input empty, its two output streams collected, and killed when it takes
// longer than its time limit, so that a hung helper never holds a worker of the call pool.
namespace nativecore::hardware {

struct HelperRun {
    std::optional<platform::ExitStatus> status; // absent: the time limit passed and it was killed
    std::string out;                            // standard output as it came, not decoded
    std::string err;
};

// Throws std::system_error when the program cannot be started.
HelperRun runHelper(platform::ChildProcessOptions options, std::chrono::milliseconds timeLimit);

// This process's own environment, NAME=VALUE each, for helpers that should see what it sees (the
// spooler address above all).
std::vector<std::string> inheritedEnvironment();

} // namespace nativecore::hardware
