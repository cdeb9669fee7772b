/*
 * Checks the settings files against real folders on disk: where each file lies, how a switch and a
 * printer name are read, and how a file is replaced. Each test builds its own TestFolders and
 * hands folders(), or a path below root(), to the functions under test. Content goes in through
 * writeBytes and comes back through readBytes, so the reading and writing functions are each
 * checked against plain file streams and not against each other.
 */
#include "core/hardware/settings_files.h"
#include "core/hardware/test_folders.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace nativecore::hardware {
namespace {

using testing_support::TestFolders;
namespace fs = std::filesystem;

// Missing parent folders are created first, since an ofstream creates only the file itself. Binary
// mode keeps "\r\n" and other bytes as given, and the temporary stream closes at the end of its
// statement, so the bytes can be read back at once.
void writeBytes(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// A file that cannot be opened reads as an empty string, not as a failure.
std::string readBytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

// Ties an environment variable to the default file name it overrides and to the function that
// applies both, so that one loop can check all the settings alike.
struct SettingFile {
    const char* variable;
    const char* fileName;
    fs::path (*path)(const platform::KnownFolders&);
};

const SettingFile settingFiles[] = {
    {"MIVOBOX_STUDIO_FLASH_PATH", "studio-flash.txt", studioFlashSettingPath},
    {"MIVOBOX_CAMERA_MIRROR_PATH", "camera-mirror.txt", cameraMirrorSettingPath},
    {"MIVOBOX_PRINTER_SELECTION_PATH", "selected-printer.txt", printerSelectionPath},
};

TEST(SettingsFiles, LiveInTheLocalApplicationDataFolderUnlessAVariableNamesAnotherPath) {
    TestFolders env;
    for (const auto& setting : settingFiles) {
        SCOPED_TRACE(setting.fileName);
        EXPECT_EQ(setting.path(env.folders()), env.root() / "local" / "Mivobox" / setting.fileName);

        // Used unchanged as the whole path, wherever it points.
        const std::string elsewhere = (env.root() / "not-yet" / "chosen.cfg").string();
        env.set(setting.variable, elsewhere);
        EXPECT_EQ(setting.path(env.folders()), fs::path(elsewhere));
        // Removed again so that the override ends with this round of the loop.
        env.unset(setting.variable);
    }
}

TEST(SettingsFiles, WithoutLocalAppDataTheFolderIsTheUsersDataFolder) {
    TestFolders env;
    env.unset("LOCALAPPDATA");
    env.set("XDG_DATA_HOME", (env.root() / "data").string());
    EXPECT_EQ(settingsDir(env.folders()), env.root() / "data" / "Mivobox");
    env.unset("XDG_DATA_HOME");
    EXPECT_EQ(settingsDir(env.folders()), env.root() / "home" / ".local" / "share" / "Mivobox");
}

TEST(SettingsFiles, ASwitchIsOnOnlyForASingleOneBetweenWhiteSpace) {
    // The rows cover white space beyond ASCII, text that merely contains a one, and bytes that do
    // not decode as UTF-8. The row with a NUL gives its length, because a plain literal would end
    // at the NUL and turn into the valid "1".
    const struct {
        std::string content;
        bool on;
    } cases[] = {
        {"1", true},
        {"1\n", true},
        {"1\r\n", true},
        {"  1 \t", true},
        {"\xC2\xA0"
         "1\xE3\x80\x80",
         true}, // no-break space and ideographic space
        {"11", false},
        {"true", false},
        {"0", false},
        {"", false},
        {"1 1", false},
        {"\xFF"
         "1",
         false}, // not UTF-8
        {"1\xC3", false},
        {std::string("1\0", 2), false},
    };
    TestFolders env;
    const fs::path path = env.root() / "flag.txt";
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.content));
        writeBytes(path, c.content);
        EXPECT_EQ(readFlagFile(path), c.on);
    }
}

TEST(SettingsFiles, AMissingOrUnreadableSwitchIsOff) {
    TestFolders env;
    EXPECT_FALSE(readFlagFile(env.root() / "missing.txt"));
    EXPECT_FALSE(readFlagFile(env.root())); // a folder cannot be read as a file
    // Nothing has been written in this test, so both default paths name files that do not exist.
    EXPECT_FALSE(readFlagFile(studioFlashSettingPath(env.folders())));
    EXPECT_FALSE(readFlagFile(cameraMirrorSettingPath(env.folders())));
}

TEST(SettingsFiles, TheSelectedPrinterIsTheTrimmedContent) {
    const struct {
        std::string content;
        std::optional<std::string> printer;
    } cases[] = {
        {"DP-DS620", "DP-DS620"},
        {"  DP-DS620 \r\n", "DP-DS620"},
        {"Office Printer", "Office Printer"},
        {"Drucker Büro\n", "Drucker Büro"},
        {"   \n\t", std::nullopt},
        {"", std::nullopt},
        {"DP\xFF", std::nullopt}, // not UTF-8: unreadable as text
    };
    TestFolders env;
    const fs::path path = printerSelectionPath(env.folders());
    EXPECT_EQ(readSelectedPrinter(env.folders()), std::nullopt); // no file at all
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.content));
        writeBytes(path, c.content);
        EXPECT_EQ(readSelectedPrinter(env.folders()), c.printer);
    }
    // The file has to go first: a folder cannot be created at a path that a regular file holds.
    fs::remove(path);
    fs::create_directories(path);
    EXPECT_EQ(readSelectedPrinter(env.folders()), std::nullopt);
}

TEST(SettingsFiles, AWriteReplacesTheWholeFileAndLeavesNothingBeside) {
    TestFolders env;
    const fs::path path = env.root() / "setting.txt";
    // Longer than either later write, so a tail left over from it would show in the comparison.
    writeBytes(path, "a much longer earlier content\n");
    writeSettingFile(path, "1");
    EXPECT_EQ(readBytes(path), "1");
    writeSettingFile(path, "Office");
    EXPECT_EQ(readBytes(path), "Office");
    // The root holds just setting.txt, so a temporary file left behind would make the count 2.
    EXPECT_EQ(std::distance(fs::directory_iterator(env.root()), fs::directory_iterator()), 1);
}

TEST(SettingsFiles, AFailedWriteKeepsWhatWasThereAndLeavesNothingBeside) {
    TestFolders env;
    // The path is a folder: the new file cannot take its place.
    const fs::path path = env.root() / "taken";
    // The inner folder shows afterwards that the failed write did not clear the folder in its way.
    fs::create_directories(path / "inside");
    EXPECT_THROW(writeSettingFile(path, "1"), std::system_error);
    EXPECT_TRUE(fs::is_directory(path / "inside"));
    EXPECT_EQ(std::distance(fs::directory_iterator(env.root()), fs::directory_iterator()), 1);

    // A missing parent folder is an error for the writer, which does not create it.
    EXPECT_THROW(writeSettingFile(env.root() / "no-such-folder" / "setting.txt", "1"),
                 std::system_error);
}

} // namespace
} // namespace nativecore::hardware
