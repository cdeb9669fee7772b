/*
 * Checks the environment settings the host prepares for the gphoto2 camera tools and for the web
 * engine. Inherited variables reach the code through a lookup function, so a case hands over a
 * small map and leaves the test process's own environment alone. Driver folders are laid out in a
 * temporary program folder, and the settings that come back are compared by name or, for PATH, by
 * position.
 */
#include "host/gphoto_environment.h"
#include "host/web_engine_sandbox.h"
#include "platform/scoped_temp_folder.h"

#include <fstream>
#include <gtest/gtest.h>
#include <map>

namespace mivo::host {
namespace {

namespace fs = std::filesystem;
using Variables = std::map<std::string, std::string>;

// An empty value is reported as not set, so callers cannot tell the two apart. The map moves into
// the lambda, which keeps the lookup valid after this function returns.
platform::EnvironmentLookup lookupIn(Variables variables) {
    return [variables = std::move(variables)](const std::string& name) {
        const auto found = variables.find(name);
        return found == variables.end() || found->second.empty()
                   ? std::nullopt
                   : std::optional<std::string>(found->second);
    };
}

void touch(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file).put('x');
}

// The settings as a map, each name once.
std::map<std::string, std::string> byName(const std::vector<EnvironmentSetting>& settings) {
    std::map<std::string, std::string> names;
    for (const auto& setting : settings) {
        // emplace refuses a second entry for the same name, so a duplicate setting fails the test
        // instead of silently replacing the first.
        EXPECT_TRUE(names.emplace(setting.name, setting.value).second) << setting.name;
    }
    return names;
}

TEST(GphotoEnvironmentTest, DriverFoldersAreTheirFirstSubfolder) {
    platform::ScopedTempFolder program;
    const fs::path runtime = program.path() / "vendor" / "gphoto2";
    // A plain file lies beside the version folder: it must not be taken for the driver folder.
    touch(runtime / "lib" / "libgphoto2" / "README");
    fs::create_directories(runtime / "lib" / "libgphoto2" / "2.5.30");
    fs::create_directories(runtime / "lib" / "libgphoto2_port" / "0.12.1");

    const auto settings = byName(gphotoEnvironment(program.path(), lookupIn({})));
    EXPECT_EQ(settings.at("CAMLIBS"), (runtime / "lib" / "libgphoto2" / "2.5.30").string());
    EXPECT_EQ(settings.at("CAMLIBS_PREFIX"), runtime.string());
    EXPECT_EQ(settings.at("IOLIBS"), (runtime / "lib" / "libgphoto2_port" / "0.12.1").string());
    EXPECT_EQ(settings.at("IOLIBS_PREFIX"), runtime.string());
}

TEST(GphotoEnvironmentTest, WithoutASubfolderTheInheritedDriverFolderStays) {
    platform::ScopedTempFolder program;
    const fs::path runtime = program.path() / "vendor" / "gphoto2";
    struct Case {
        const char* name;
        std::function<void()> prepare;
    };
    // The cases share one folder and build on each other, so their order matters: empty driver
    // folders first, then a file added to one of them, then the whole runtime removed.
    const Case cases[] = {
        {"empty driver folders",
         [&] {
             fs::create_directories(runtime / "lib" / "libgphoto2");
             fs::create_directories(runtime / "lib" / "libgphoto2_port");
         }},
        {"only files in them", [&] { touch(runtime / "lib" / "libgphoto2" / "ptp2.so"); }},
        {"no runtime at all", [&] { fs::remove_all(runtime); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        const auto settings =
            gphotoEnvironment(program.path(), lookupIn({{"CAMLIBS", "/inherited"}}));
        const auto names = byName(settings);
        EXPECT_FALSE(names.contains("CAMLIBS")) << "an inherited CAMLIBS must stay as it is";
        EXPECT_FALSE(names.contains("IOLIBS"));
        // The prefixes do not depend on what is on disk: they are set even in the last case, where
        // the runtime folder is gone.
        EXPECT_EQ(names.at("CAMLIBS_PREFIX"), runtime.string());
        EXPECT_EQ(names.at("IOLIBS_PREFIX"), runtime.string());
    }
}

TEST(GphotoEnvironmentTest, BinFolderGoesFirstOnPath) {
    const fs::path program("/opt/mivobox");
    const std::string bin = "/opt/mivobox/vendor/gphoto2/bin";
    struct Case {
        const char* name;
        Variables variables;
        std::string expected;
    };
    // With nothing inherited the result is the bin folder alone, without a trailing colon; an
    // empty PATH entry would mean the current directory.
    const Case cases[] = {
        {"inherited", {{"PATH", "/usr/bin:/bin"}}, bin + ":/usr/bin:/bin"},
        {"empty", {{"PATH", ""}}, bin},
        {"unset", {}, bin},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto settings = gphotoEnvironment(program, lookupIn(c.variables));
        // Stops here on an empty list, because front() below needs at least one setting.
        ASSERT_FALSE(settings.empty());
        EXPECT_EQ(settings.front(), (EnvironmentSetting{"PATH", c.expected}));
    }
}

TEST(GphotoEnvironmentTest, FirstSubdirectoryFollowsLinks) {
    platform::ScopedTempFolder temp;
    fs::create_directories(temp.path() / "real" / "2.5.30");
    fs::create_directories(temp.path() / "drivers");
    touch(temp.path() / "drivers" / "file");
    fs::create_directory_symlink(temp.path() / "real" / "2.5.30", temp.path() / "drivers" / "link");
    // The link counts as a folder, the plain file beside it does not, and the result is the link's
    // own path rather than its target.
    EXPECT_EQ(firstSubdirectory(temp.path() / "drivers"), temp.path() / "drivers" / "link");
    // A missing folder, or a file given in place of one, yields an empty path and no exception.
    EXPECT_EQ(firstSubdirectory(temp.path() / "missing"), fs::path());
    EXPECT_EQ(firstSubdirectory(temp.path() / "drivers" / "file"), fs::path());
}

TEST(GphotoEnvironmentTest, ExecutableDirectoryIsTheRunningProgramsFolder) {
    // Relies on the build placing host_kiosk_steps_test in the same folder as the running test
    // program; renaming or moving that file breaks this check.
    EXPECT_TRUE(fs::exists(executableDirectory() / "host_kiosk_steps_test"));
}

// The web engine starts without its sandbox only for root, and never over the operator's own
// setting.
TEST(WebEngineSandboxTest, RootAloneTurnsTheSandboxOff) {
    struct Case {
        const char* name;
        bool root;
        Variables variables;
        std::optional<EnvironmentSetting> expected;
    };
    // In the second case even the value 0 counts as the operator's choice: being set is what
    // matters, not what it is set to.
    const Case cases[] = {
        {"root", true, {}, EnvironmentSetting{"QTWEBENGINE_DISABLE_SANDBOX", "1"}},
        {"root, set already", true, {{"QTWEBENGINE_DISABLE_SANDBOX", "0"}}, std::nullopt},
        {"another user", false, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(webEngineSandboxSetting(c.root, lookupIn(c.variables)), c.expected) << c.name;
    }
}

} // namespace
} // namespace mivo::host
