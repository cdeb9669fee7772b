/*
 * Checks the order in which the path functions try their sources, and the capture file's name.
 * Each test that needs settings builds its own TestFolders, then changes variables or folders step
 * by step, so later expectations rest on the earlier steps. Times are passed in as fixed values,
 * which keeps the expected names independent of the clock.
 */
#include "core/hardware/runtime_folders.h"
#include "core/hardware/test_folders.h"

#include <gtest/gtest.h>

namespace nativecore::hardware {
namespace {

using testing_support::TestFolders;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(GphotoRuntimeDir, TakesTheVariableThenTheBundledCopyThenTheSystemInstallation) {
    TestFolders env;
    const fs::path program = env.root() / "app" / "mivobox";
    fs::create_directories(program.parent_path());

    // The bundled folder is not there yet, so a known program, an unknown one and one without a
    // parent folder all end at the fallback. This must come before the folder is created below.
    EXPECT_EQ(gphotoRuntimeDir(env.folders(), program), fs::path("/usr"));
    EXPECT_EQ(gphotoRuntimeDir(env.folders(), std::nullopt), fs::path("/usr"));
    EXPECT_EQ(gphotoRuntimeDir(env.folders(), fs::path("mivobox")), fs::path("/usr"));

    fs::create_directories(env.root() / "app" / "vendor" / "gphoto2");
    EXPECT_EQ(gphotoRuntimeDir(env.folders(), program), env.root() / "app" / "vendor" / "gphoto2");

    // Whether it exists is not asked.
    env.set("TARNWELL_GPHOTO_DIR", "/opt/nowhere/gphoto");
    EXPECT_EQ(gphotoRuntimeDir(env.folders(), program), fs::path("/opt/nowhere/gphoto"));
}

TEST(GphotoRuntimeDir, KnowsTheRunningProgram) {
    const auto program = runningProgramPath();
    ASSERT_TRUE(program);
    // The name of the test executable itself, so this expectation must change if the test is built
    // into a differently named program.
    EXPECT_EQ(program->filename(), "settings_files_test");
}

TEST(LegacyCapturePath, IsUnderTheProfileThenHomeThenTheCurrentFolder) {
    TestFolders env;
    const auto at = std::chrono::system_clock::time_point(1'700'000'000s);
    const fs::path tail = fs::path("Pictures") / "Tarnwell Booth" / legacyCaptureFolderName /
                          "capture-1700000000.jpg";

    EXPECT_EQ(legacyCapturePath(env.folders(), at), env.root() / "home" / tail);
    env.set("USERPROFILE", "/profiles/booth");
    EXPECT_EQ(legacyCapturePath(env.folders(), at), fs::path("/profiles/booth") / tail);
    // Both variables must go before "." is reached, since either one would be taken first.
    env.unset("USERPROFILE");
    env.unset("HOME");
    EXPECT_EQ(legacyCapturePath(env.folders(), at), fs::path(".") / tail);
}

TEST(LegacyCapturePath, CountsWholeSecondsAndNeverBefore1970) {
    TestFolders env;
    const auto at = std::chrono::system_clock::time_point(1'700'000'000s);
    // 999 ms later is still the same whole second, so the name repeats; a full second later it
    // differs.
    EXPECT_EQ(legacyCapturePath(env.folders(), at), legacyCapturePath(env.folders(), at + 999ms));
    EXPECT_NE(legacyCapturePath(env.folders(), at), legacyCapturePath(env.folders(), at + 1s));
    EXPECT_EQ(
        legacyCapturePath(env.folders(), std::chrono::system_clock::time_point(-5s)).filename(),
        "capture-0.jpg");
    // Asking for the path must not have created its folder.
    EXPECT_FALSE(fs::exists(legacyCapturePath(env.folders(), at).parent_path()));
}

} // namespace
} // namespace nativecore::hardware
