/*
 * Checks how the gPhoto folders are found and how a child's environment is built from them. The
 * RuntimeFolders tests lay out a bare temporary folder by hand and pass it to the lookup
 * functions. Later tests go through a TestRuntime, whose environment map and folders they change
 * between calls. Each lookup is expected to follow the disk and the map as they are at that
 * moment, so the order of statements within a test matters.
 */
#include "core/cameras/gphoto_command.h"
#include "core/cameras/gphoto_runtime.h"
#include "core/cameras/tests/gphoto_test_runtime.h"
#include "platform/scoped_temp_folder.h"

#include <fstream>
#include <gtest/gtest.h>

namespace nativecore::cameras {
namespace {

namespace fs = std::filesystem;
using testing::TestRuntime;

class RuntimeFolders : public ::testing::Test {
  protected:
    platform::ScopedTempFolder temp{"gphoto-runtime"};
    // Must stay declared after temp: members are initialised in declaration order, and this one
    // reads temp's path.
    fs::path root = temp.path();

    void folders(const fs::path& parent, std::initializer_list<const char*> names) {
        for (const char* name : names) {
            fs::create_directories(parent / name);
        }
    }
};

TEST_F(RuntimeFolders, ProgramFolderIsBinWhenPresentElseTheRoot) {
    EXPECT_EQ(gphoto_bin_dir(root), root);
    EXPECT_FALSE(gphoto_exe_path(root));
    // The file is empty and not executable, which is enough for the lookup to accept it.
    std::ofstream(root / "gphoto2") << "";
    EXPECT_TRUE(gphoto_exe_path(root));
    // From here on bin wins even though it is empty. The gphoto2 file in the root no longer
    // counts, so the same lookup now fails.
    fs::create_directories(root / "bin");
    EXPECT_EQ(gphoto_bin_dir(root), root / "bin");
    EXPECT_EQ(gphoto_exe_path(root).error(),
              "gPhoto runtime was not found at " + root.string() +
                  ". Install the gPhoto runtime or set TARNWELL_GPHOTO_DIR.");
}

TEST_F(RuntimeFolders, HighestVersionSubfolder) {
    const fs::path camlibs = root / "lib" / "libgphoto2";
    folders(camlibs, {"2.5.30", "2.5.32"});
    // 2.6 would be the highest version, but it is a plain file, so 2.5.32 has to win.
    std::ofstream(camlibs / "2.6") << "a file, not a folder";
    EXPECT_EQ(gphoto_camlibs_dir(root).value(), camlibs / "2.5.32");

    const fs::path prefix = root / "prefix";
    // With a missing part read as 0 these two names would tie; the expected answer is the longer
    // one.
    folders(prefix, {"2.5", "2.5.0"});
    EXPECT_EQ(highest_version_subfolder(prefix), prefix / "2.5.0");

    const fs::path words = root / "words";
    folders(words, {"2.4.9", "2.5.x"}); // 2.5.x reads as 2, 5, 0
    // 2, 5, 0 beats 2, 4, 9 at the second number, so a part that is not a number does not rule a
    // folder out.
    EXPECT_EQ(highest_version_subfolder(words), words / "2.5.x");

    EXPECT_EQ(highest_version_subfolder(root / "missing"), std::nullopt);
}

TEST_F(RuntimeFolders, PortDriversHoldingOnlyFilesAreMissing) {
    fs::create_directories(root / "lib" / "libgphoto2_port");
    // The port folder exists but has no subfolder, while lib/libgphoto2 does not exist at all.
    // Both cases must end in an error.
    std::ofstream(root / "lib" / "libgphoto2_port" / "0.12.1") << "";
    EXPECT_EQ(gphoto_iolibs_dir(root).error(), "Bundled gPhoto USB driver directory is missing.");
    EXPECT_EQ(gphoto_camlibs_dir(root).error(),
              "Bundled gPhoto camera driver directory is missing.");
}

TEST(DebianLayout, DriverFoldersUnderUsrAreFound) {
    if (!fs::exists("/usr/bin/gphoto2")) {
        GTEST_SKIP() << "Debian's gphoto2 is not installed";
    }
    EXPECT_EQ(gphoto_bin_dir("/usr"), "/usr/bin");
    EXPECT_TRUE(gphoto_exe_path("/usr"));
    const auto camlibs = gphoto_camlibs_dir("/usr");
    ASSERT_TRUE(camlibs) << camlibs.error();
    // Looking for a driver file shows that the result is the folder holding the drivers and not
    // its parent.
    EXPECT_TRUE(fs::exists(camlibs.value() / "directory.so"));
    EXPECT_TRUE(gphoto_iolibs_dir("/usr"));
}

TEST(RuntimeRoot, VariableThenBesideTheProgramThenTheSystem) {
    auto runtime = TestRuntime::withFake("{}");
    EXPECT_EQ(gphoto_runtime_dir(runtime->context), runtime->root);
    // withFake sets this variable to the runtime root, so it has to go before the other places are
    // tried. The vendor folder is not there yet, which leaves /usr.
    runtime->environment.erase("TARNWELL_GPHOTO_DIR");
    EXPECT_EQ(gphoto_runtime_dir(runtime->context), "/usr");
    fs::create_directories(runtime->context.executableFolder / "vendor" / "gphoto2");
    EXPECT_EQ(gphoto_runtime_dir(runtime->context),
              runtime->context.executableFolder / "vendor" / "gphoto2");
}

TEST(ChildEnvironment, ExactlyTheVariablesOfAGphotoChild) {
    auto runtime = TestRuntime::withFake("{}");
    runtime->environment["WINDIR"] = "D:\\Win";
    // The exact comparison below fails if this variable is passed on to the child.
    runtime->environment["SECRET_TOKEN"] = "not for gphoto2";
    const auto command = gphoto_command_env(runtime->context);
    ASSERT_TRUE(command) << command.error();
    const std::string path = runtime->bin.string() + ":/usr/local/bin:/usr/bin:/bin";
    // Order counts as well as content, since whole vectors are compared. SystemRoot is not in the
    // test's map and so shows the default, while WINDIR shows the value set above.
    EXPECT_EQ(command->environment,
              (std::vector<std::string>{
                  "SystemRoot=C:\\Windows", "WINDIR=D:\\Win", "TEMP=" + runtime->tmp.string(),
                  "TMP=" + runtime->tmp.string(),
                  "USERPROFILE=" + runtime->environment["USERPROFILE"], "Path=" + path,
                  "PATH=" + path, "CAMLIBS=" + (runtime->root / "lib/libgphoto2/2.5.30").string(),
                  "IOLIBS=" + (runtime->root / "lib/libgphoto2_port/0.12.1").string(), "LANG=C"}));
    // The path has four entries and the head keeps three, so /bin is cut off.
    EXPECT_EQ(pathHead(path), runtime->bin.string() + ":/usr/local/bin:/usr/bin");
}

TEST(ChildEnvironment, ProgramFolderIsNotAddedTwice) {
    auto runtime = TestRuntime::withFake("{}");
    runtime->environment["PATH"] = runtime->bin.string() + ":/usr/bin";
    const auto first = gphoto_command_env(runtime->context);
    const auto second = gphoto_command_env(runtime->context);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->pathValue, runtime->bin.string() + ":/usr/bin");
    EXPECT_EQ(second->pathValue, first->pathValue);
    // With no PATH the value is the program folder and a separator with nothing after it.
    runtime->environment.erase("PATH");
    EXPECT_EQ(gphoto_command_env(runtime->context)->pathValue, runtime->bin.string() + ":");
}

TEST(ChildEnvironment, MissingPartsFailCameraDriversFirst) {
    auto runtime = TestRuntime::withFake("{}");
    // This takes both driver folders away at once, so the message shows which of them is reported
    // first.
    fs::remove_all(runtime->root / "lib");
    EXPECT_EQ(gphoto_command_env(runtime->context).error(),
              "Bundled gPhoto camera driver directory is missing.");
    // Removes only the link, not the fake program it points to. The drivers are still missing, so
    // the new message shows that the program is looked for before them.
    fs::remove(runtime->bin / "gphoto2");
    EXPECT_EQ(gphoto_command_env(runtime->context).error(),
              "gPhoto runtime was not found at " + runtime->root.string() +
                  ". Install the gPhoto runtime or set TARNWELL_GPHOTO_DIR.");
}

} // namespace
} // namespace nativecore::cameras
