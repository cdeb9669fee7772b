#pragma once

#include "platform/known_folders.h"

#include <filesystem>
#include <optional>
#include <string>

// Where quietshell finds its interpreter and writes its log.
//
// The interpreter is Windows PowerShell under SystemRoot when SystemRoot is set. Linux has no
// SystemRoot, so there the interpreter is the one that MIVOBOX_POWERSHELL names (a path, or a
// name looked up on PATH when it holds no slash), else "pwsh" on PATH.
//
// The log goes to "background-tasks.log" in the folder "Mivobox" under LOCALAPPDATA, which takes
// its XDG default ($XDG_DATA_HOME or ~/.local/share) when unset. A variable that is set but empty
// is a fault of the caller's environment: SystemRoot or LOCALAPPDATA empty stops the run.
namespace quietshell {

inline constexpr const char* powerShellBelowSystemRoot =
    "/System32/WindowsPowerShell/v1.0/powershell.exe";
inline constexpr const char* interpreterSetting = "MIVOBOX_POWERSHELL";
inline constexpr const char* interpreterOnPath = "pwsh";
inline constexpr const char* logFolderName = "Mivobox";
inline constexpr const char* logFileName = "background-tasks.log";

// One variable of the running process as it is: absent when unset, the empty text when set but
// empty (unlike platform::processEnvironment, which folds the two together).
std::optional<std::string> readEnvironmentVariable(const std::string& name);

// The process's environment through readEnvironmentVariable.
platform::EnvironmentLookup exactProcessEnvironment();

struct Interpreter {
    std::string program;
    // True when program is a bare name to look up on PATH.
    bool searchPath = false;

    bool operator==(const Interpreter&) const = default;
};

struct LaunchPlan {
    Interpreter interpreter;
    std::filesystem::path logFolder;
    std::filesystem::path logFile;
    // LOCALAPPDATA always exists on Windows; its XDG default need not exist on a fresh account,
    // so then its missing folders are made before the one level of the log folder.
    bool makeLogFolderParents = false;
};

// The plan for one run, or absent when SystemRoot or LOCALAPPDATA is set but empty. environment
// must tell an empty variable from an unset one.
std::optional<LaunchPlan> planLaunch(const platform::EnvironmentLookup& environment);

} // namespace quietshell
