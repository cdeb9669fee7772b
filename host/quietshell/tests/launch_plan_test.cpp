/*
 * Checks planLaunch against environments held in maps, so that the variables of the process
 * running the tests have no part in the result. One parameterised test goes through the
 * environments that give a plan, and a plain test goes through those that must give none. Both
 * build their environments by laying a few variables over a shared base and pass them on through
 * lookupIn.
 */
#include "host/quietshell/launch_plan.h"

#include <gtest/gtest.h>
#include <map>

namespace quietshell {

// GoogleTest finds this through the argument's namespace, so it has to stand in quietshell itself,
// where Interpreter is declared, and not in the unnamed namespace below.
void PrintTo(const Interpreter& interpreter, std::ostream* out) {
    *out << (interpreter.searchPath ? "on PATH: " : "path: ") << interpreter.program;
}

namespace {

using Environment = std::map<std::string, std::string>;

// The lookup holds its own copy of the map, so it stays valid after the argument is gone. An empty
// value is returned as an empty string and a missing one as nullopt, the difference planLaunch
// depends on.
platform::EnvironmentLookup lookupIn(const Environment& environment) {
    return [environment](const std::string& name) -> std::optional<std::string> {
        if (auto it = environment.find(name); it != environment.end()) {
            return it->second;
        }
        return std::nullopt;
    };
}

// One environment and the plan expected from it. The name becomes part of the test's name, so it
// must be unique and free of spaces and punctuation.
struct PlanCase {
    const char* name;
    Environment environment;
    Interpreter interpreter;
    std::string logFolder;
    bool makeParents;
};

void PrintTo(const PlanCase& c, std::ostream* out) {
    *out << c.name;
}

class PlanTest : public testing::TestWithParam<PlanCase> {};

TEST_P(PlanTest, PicksInterpreterAndLogFolder) {
    const PlanCase& c = GetParam();
    const auto plan = planLaunch(lookupIn(c.environment));
    ASSERT_TRUE(plan.has_value());
    EXPECT_EQ(plan->interpreter, c.interpreter);
    EXPECT_EQ(plan->logFolder, c.logFolder);
    EXPECT_EQ(plan->logFile, std::filesystem::path(c.logFolder) / "background-tasks.log");
    EXPECT_EQ(plan->makeLogFolderParents, c.makeParents);
}

// HOME is in each environment here, because the default log folder is derived from it when neither
// LOCALAPPDATA nor XDG_DATA_HOME is set.
const Environment home = {{"HOME", "/home/booth"}};

// Takes base by value, so the shared home map stays unchanged; where both hold a name, the value
// in more wins.
Environment with(Environment base, const Environment& more) {
    for (const auto& [key, value] : more) {
        base[key] = value;
    }
    return base;
}

// The last flag is true just where LOCALAPPDATA is unset. With only HOME=/home/booth, the log
// folder becomes /home/booth/.local/share/Mivobox and its parents may have to be made.
INSTANTIATE_TEST_SUITE_P(
    Rules, PlanTest,
    testing::Values(PlanCase{"SystemRootGivesWindowsPowerShell",
                             with(home, {{"SystemRoot", "/win"}, {"LOCALAPPDATA", "/data/local"}}),
                             {"/win/System32/WindowsPowerShell/v1.0/powershell.exe", false},
                             "/data/local/Mivobox",
                             false},
                    PlanCase{"SystemRootWinsOverTheSetting",
                             with(home, {{"SystemRoot", "/win"},
                                         {"MIVOBOX_POWERSHELL", "/opt/pwsh"},
                                         {"LOCALAPPDATA", "/l"}}),
                             {"/win/System32/WindowsPowerShell/v1.0/powershell.exe", false},
                             "/l/Mivobox",
                             false},
                    PlanCase{"SettingPathUsedAsGiven",
                             with(home, {{"MIVOBOX_POWERSHELL", "/opt/microsoft/powershell/7/pwsh"},
                                         {"LOCALAPPDATA", "/l"}}),
                             {"/opt/microsoft/powershell/7/pwsh", false},
                             "/l/Mivobox",
                             false},
                    PlanCase{"SettingNameSearchedOnPath",
                             with(home,
                                  {{"MIVOBOX_POWERSHELL", "pwsh-preview"}, {"LOCALAPPDATA", "/l"}}),
                             {"pwsh-preview", true},
                             "/l/Mivobox",
                             false},
                    PlanCase{"EmptySettingFallsBackToPwsh",
                             with(home, {{"MIVOBOX_POWERSHELL", ""}, {"LOCALAPPDATA", "/l"}}),
                             {"pwsh", true},
                             "/l/Mivobox",
                             false},
                    PlanCase{"NothingSetGivesPwshUnderXdgDataHome",
                             with(home, {{"XDG_DATA_HOME", "/xdg/data"}}),
                             {"pwsh", true},
                             "/xdg/data/Mivobox",
                             true},
                    PlanCase{"NothingSetGivesPwshUnderHome",
                             home,
                             {"pwsh", true},
                             "/home/booth/.local/share/Mivobox",
                             true}),
    [](const testing::TestParamInfo<PlanCase>& info) { return std::string(info.param.name); });

TEST(PlanTest, EmptySystemRootOrLocalAppDataStopsTheRun) {
    // The third environment shows that an empty LOCALAPPDATA is not replaced by the XDG default,
    // even when XDG_DATA_HOME is usable. The fourth shows that an empty SystemRoot is enough when
    // LOCALAPPDATA is merely unset.
    const Environment cases[] = {
        with(home, {{"SystemRoot", ""}, {"LOCALAPPDATA", "/l"}}),
        with(home, {{"SystemRoot", "/win"}, {"LOCALAPPDATA", ""}}),
        with(home, {{"LOCALAPPDATA", ""}, {"XDG_DATA_HOME", "/xdg"}}),
        with(home, {{"SystemRoot", ""}}),
    };
    for (const auto& environment : cases) {
        EXPECT_FALSE(planLaunch(lookupIn(environment)).has_value())
            << testing::PrintToString(environment);
    }
}

} // namespace
} // namespace quietshell
