#pragma once

#include <string>
#include <vector>

// Runs one PowerShell command line with no terminal of its own and appends everything it writes
// to the log.
namespace quietshell {

// The whole program: ERROR_INVALID_PARAMETER (87) without arguments, else runHiddenPowerShell.
int quietShellMain(const std::vector<std::string>& commandLine);

// Starts the interpreter with commandLine as its arguments, unchanged, its standard input the
// null device and its standard output and error both appended to the log; waits for it and
// returns its exit code, or the Windows error code of the step that failed. An interpreter that
// ends by a signal gives 128 plus the signal's number, as a shell would report it.
int runHiddenPowerShell(const std::vector<std::string>& commandLine);

// The line written to the log when the interpreter cannot be started.
std::string launchFailureLine(int windowsError);

} // namespace quietshell
