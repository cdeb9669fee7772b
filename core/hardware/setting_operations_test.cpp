/*
 * Checks the setting operations through the files they leave, the value they return and the exact
 * text of their errors. The two switches run through the same tests by way of the switches table,
 * while printer selection uses a fixture with two made-up printers. Each test works in the folders
 * of its own TestFolders, and environment variables set on it can point a setting at a path that
 * cannot be written. A handler installed through setStudioFlashHandler shows what reaches the
 * camera.
 */
#include "core/hardware/fixture_spooler.h"
#include "core/hardware/setting_operations.h"
#include "core/hardware/settings_files.h"
#include "core/hardware/studio_flash_hook.h"
#include "core/hardware/test_folders.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <vector>

namespace nativecore::hardware {
namespace {

using testing_support::FixtureSpooler;
using testing_support::TestFolders;
namespace fs = std::filesystem;

// Reads without trimming, so a stray line end would show. A missing file gives an empty string.
std::string readSettingBytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

// Only a SettingError becomes text; another exception type escapes and fails the test, which holds
// the operations to their own error type.
std::string errorText(const std::function<void()>& action) {
    try {
        action();
    } catch (const SettingError& error) {
        return error.what();
    }
    return "(no error)";
}

std::string systemText(std::errc code) {
    return std::make_error_code(code).message();
}

// Records what reaches the camera drivers, and goes back to doing nothing afterwards.
class StudioFlashCalls {
  public:
    // The handler captures this, so the destructor must remove it before the object goes.
    StudioFlashCalls() {
        setStudioFlashHandler([this](bool enabled) { calls.push_back(enabled); });
    }
    ~StudioFlashCalls() { setStudioFlashHandler({}); }
    std::vector<bool> calls;
};

// What differs between the two switches: the variable naming the path, the setter, the path lookup
// and the start of the error text.
struct Switch {
    const char* name;
    const char* variable;
    // Default arguments do not carry over to a function pointer, so callers pass the folders
    // themselves.
    bool (*set)(bool, const platform::KnownFolders&);
    fs::path (*path)(const platform::KnownFolders&);
    const char* failure;
};

const Switch switches[] = {
    {"studio flash", "MIVOBOX_STUDIO_FLASH_PATH", set_studio_flash, studioFlashSettingPath,
     "Could not save the studio flash setting: "},
    {"camera mirror", "MIVOBOX_CAMERA_MIRROR_PATH", set_camera_mirror, cameraMirrorSettingPath,
     "Could not save the camera mirroring setting: "},
};

TEST(SwitchOperations, StoreExactlyOneDigitAndReturnIt) {
    for (const auto& s : switches) {
        SCOPED_TRACE(s.name);
        TestFolders env;
        const fs::path path = s.path(env.folders());
        EXPECT_TRUE(s.set(true, env.folders()));
        EXPECT_EQ(readSettingBytes(path), "1");
        EXPECT_TRUE(readFlagFile(path));
        EXPECT_FALSE(s.set(false, env.folders()));
        EXPECT_EQ(readSettingBytes(path), "0");
        EXPECT_FALSE(readFlagFile(path));
    }
}

TEST(SwitchOperations, CreateTheFoldersAVariableNames) {
    for (const auto& s : switches) {
        SCOPED_TRACE(s.name);
        TestFolders env;
        const fs::path path = env.root() / "a" / "b" / "switch.cfg";
        env.set(s.variable, path.string());
        EXPECT_TRUE(s.set(true, env.folders()));
        EXPECT_EQ(readSettingBytes(path), "1");
        // The variable points elsewhere, so the operation must not create this folder as well.
        EXPECT_FALSE(fs::exists(env.root() / "local"));
    }
}

TEST(SwitchOperations, FailWithTheirOwnTextAndTheSystemsReason) {
    for (const auto& s : switches) {
        SCOPED_TRACE(s.name);
        TestFolders env;
        std::ofstream(env.root() / "plain-file") << "x";
        // A regular file stands where a folder is needed, so the failure comes from creating the
        // parent folder, before a setting file is attempted.
        env.set(s.variable, (env.root() / "plain-file" / "switch.txt").string());
        EXPECT_EQ(errorText([&] { s.set(true, env.folders()); }),
                  s.failure + systemText(std::errc::not_a_directory));

        // The path is a folder: it cannot become the file.
        env.set(s.variable, env.root().string());
        // Here the parent exists and the new text is written beside the target; it is the final
        // rename onto a folder that fails.
        EXPECT_EQ(errorText([&] { s.set(false, env.folders()); }),
                  s.failure + systemText(std::errc::is_a_directory));
    }
}

TEST(SwitchOperations, OnlyTheStudioFlashReachesTheCameraAndOnlyOnceStored) {
    TestFolders env;
    StudioFlashCalls camera;
    EXPECT_TRUE(set_studio_flash(true, env.folders()));
    EXPECT_FALSE(set_studio_flash(false, env.folders()));
    EXPECT_TRUE(set_camera_mirror(true, env.folders()));
    EXPECT_EQ(camera.calls, (std::vector<bool>{true, false}));

    env.set("MIVOBOX_STUDIO_FLASH_PATH", env.root().string());
    // The failed store must not call the handler: the count stays at the two calls above.
    EXPECT_THROW(set_studio_flash(true, env.folders()), SettingError);
    EXPECT_EQ(camera.calls.size(), 2u);
}

TEST(SwitchOperations, CameraTroubleDoesNotChangeTheAnswer) {
    TestFolders env;
    // set_studio_flash has no catch around the camera call, so the answer survives only if the
    // hook keeps the handler's exception to itself.
    setStudioFlashHandler([](bool) { throw std::runtime_error("camera.not_detected"); });
    EXPECT_TRUE(set_studio_flash(true, env.folders()));
    setStudioFlashHandler({});
    EXPECT_EQ(readSettingBytes(studioFlashSettingPath(env.folders())), "1");
}

class SelectPrinter : public ::testing::Test {
  protected:
    TestFolders env;
    FixtureSpooler spooler{{{"DP-DS620", "DNP DS620", "usb://DNP/DS620?serial=1"},
                            {"Office Laser", "HP LaserJet 4", "socket://10.0.0.9"}},
                           "Office Laser"};
    // Built from env and spooler, so both are declared before it.
    PrinterCatalog printers{spooler, env.folders(), env.root() / "no-sysfs"};

    fs::path selectionFile() const { return printerSelectionPath(env.folders()); }
};

TEST_F(SelectPrinter, StoresAndReturnsTheNameWithoutSurroundingBlanks) {
    EXPECT_EQ(select_printer("  DP-DS620 \t", printers), "DP-DS620");
    EXPECT_EQ(readSettingBytes(selectionFile()), "DP-DS620");
    // The three leading bytes are U+3000, a white space character outside ASCII.
    EXPECT_EQ(select_printer("\xE3\x80\x80Office Laser\n", printers), "Office Laser");
    EXPECT_EQ(readSettingBytes(selectionFile()), "Office Laser");
    EXPECT_EQ(readSelectedPrinter(env.folders()), "Office Laser");
}

TEST_F(SelectPrinter, RefusesNamesThatNameNoInstalledPrinter) {
    // A valid choice is stored first so that each refusal can be shown to leave it in place.
    select_printer("DP-DS620", printers);
    const struct {
        std::string name;
        std::string error;
    } cases[] = {
        {"", "Choose an installed printer."},
        {"   \t ", "Choose an installed printer."},
        {"DP-DS620\nOffice Laser", "Choose an installed printer."},
        {"Office\rLaser", "Choose an installed printer."},
        {"dp-ds620", "Printer 'dp-ds620' is not installed."},
        {"  OFFICE LASER ", "Printer 'OFFICE LASER' is not installed."},
        {"Office", "Printer 'Office' is not installed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.name));
        EXPECT_EQ(errorText([&] { select_printer(c.name, printers); }), c.error);
        EXPECT_EQ(readSettingBytes(selectionFile()), "DP-DS620");
    }
}

TEST_F(SelectPrinter, NoPrinterIsInstalled) {
    FixtureSpooler empty{{}, std::nullopt};
    EXPECT_EQ(errorText([&] { select_printer("DP-DS620", PrinterCatalog(empty, env.folders())); }),
              "Printer 'DP-DS620' is not installed.");
    // The name is checked before a folder or file is created.
    EXPECT_FALSE(fs::exists(selectionFile()));
}

TEST_F(SelectPrinter, ReportsAFolderOrFileThatCannotBeWritten) {
    std::ofstream(env.root() / "plain-file") << "x";
    // Creating the folder and writing the file have separate error texts here, unlike the
    // switches.
    env.set("MIVOBOX_PRINTER_SELECTION_PATH", (env.root() / "plain-file" / "sel.txt").string());
    EXPECT_EQ(errorText([&] { select_printer("DP-DS620", printers); }),
              "Could not create printer settings folder: " +
                  systemText(std::errc::not_a_directory));

    env.set("MIVOBOX_PRINTER_SELECTION_PATH", env.root().string());
    EXPECT_EQ(errorText([&] { select_printer("DP-DS620", printers); }),
              "Could not save the selected printer: " + systemText(std::errc::is_a_directory));
}

} // namespace
} // namespace nativecore::hardware
