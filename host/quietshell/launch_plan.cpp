/*
 * Works out from environment variables which interpreter to start and where the log goes.
 * planLaunch rejects variables that are set but empty, then has interpreterFor choose the program
 * and derives the log paths from the same lookup.
 */
#include "launch_plan.h"

#include <cstdlib>

namespace quietshell {
namespace {

bool isSetButEmpty(const std::optional<std::string>& value) {
    return value && value->empty();
}

Interpreter interpreterFor(const platform::EnvironmentLookup& environment) {
    if (auto systemRoot = environment("SystemRoot"); systemRoot && !systemRoot->empty()) {
        return {*systemRoot + powerShellBelowSystemRoot, false};
    }
    if (auto setting = environment(interpreterSetting); setting && !setting->empty()) {
        // A slash marks a path: "/opt/pwsh" is started as given, while "pwsh-preview" is searched
        // on PATH.
        return {*setting, setting->find('/') == std::string::npos};
    }
    return {interpreterOnPath, true};
}

} // namespace

std::optional<std::string> readEnvironmentVariable(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value);
}

platform::EnvironmentLookup exactProcessEnvironment() {
    return [](const std::string& name) { return readEnvironmentVariable(name); };
}

std::optional<LaunchPlan> planLaunch(const platform::EnvironmentLookup& environment) {
    const auto localAppData = environment("LOCALAPPDATA");
    // This check has to come first, as interpreterFor treats an empty SystemRoot like an unset one
    // and would move on to the setting.
    if (isSetButEmpty(environment("SystemRoot")) || isSetButEmpty(localAppData)) {
        return std::nullopt;
    }
    LaunchPlan plan;
    plan.interpreter = interpreterFor(environment);
    plan.logFolder = platform::KnownFolders(environment).localAppData() / logFolderName;
    plan.logFile = plan.logFolder / logFileName;
    plan.makeLogFolderParents = !localAppData.has_value();
    return plan;
}

} // namespace quietshell
