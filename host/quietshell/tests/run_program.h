#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quietshell::test {

// Changes to the test's own environment: a value sets the variable, absent removes it.
using EnvironmentChanges = std::map<std::string, std::optional<std::string>>;

// Runs program with arguments and the test's environment changed as given, waits for it and
// returns its exit code; -1 when it did not exit normally.
int runProgram(const std::string& program, const std::vector<std::string>& arguments,
               const EnvironmentChanges& changes);

} // namespace quietshell::test
