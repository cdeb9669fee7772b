#pragma once

#include "platform/known_folders.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The native core's own settings, each a small text file in the settings folder unless an
// environment variable names another path for it. Readers read the whole file at every call and
// keep nothing, so a change is seen by the next reader; they never fail.
namespace nativecore::hardware {

// The local application data folder joined with "Mivobox".
std::filesystem::path settingsDir(const platform::KnownFolders& folders = platform::KnownFolders());

// MIVOBOX_STUDIO_FLASH_PATH when set, else "studio-flash.txt" in the settings folder.
std::filesystem::path
studioFlashSettingPath(const platform::KnownFolders& folders = platform::KnownFolders());
// MIVOBOX_CAMERA_MIRROR_PATH when set, else "camera-mirror.txt" in the settings folder.
std::filesystem::path
cameraMirrorSettingPath(const platform::KnownFolders& folders = platform::KnownFolders());
// MIVOBOX_PRINTER_SELECTION_PATH when set, else "selected-printer.txt" in the settings folder.
std::filesystem::path
printerSelectionPath(const platform::KnownFolders& folders = platform::KnownFolders());

// MIVOBOX_PRINTER_CUT_OPTION_PATH when set, else "printer-cut-option.txt" in the settings folder.
std::filesystem::path
printerCutOptionPath(const platform::KnownFolders& folders = platform::KnownFolders());

// The driver option that chooses the DNP DS620's cut, as drivers name it differently:
// "<option>=<choice with the 2-inch cut>,<choice without>".
inline constexpr const char* defaultPrinterCutOption = "CutterControl=CUT_2INCH,CUT_STANDARD";

// The stored cut option without white space at either end; the default when the file is
// missing, unreadable, not UTF-8 or blank. Its form is checked where it is used.
std::string readPrinterCutOption(const platform::KnownFolders& folders = platform::KnownFolders());

// On exactly when the file is UTF-8 whose whole content, without white space at either end, is
// "1". Missing, unreadable and non-UTF-8 files and any other content are off.
bool readFlagFile(const std::filesystem::path& path);

// The stored printer name without white space at either end; absent when the file is missing,
// unreadable, not UTF-8 or blank.
std::optional<std::string>
readSelectedPrinter(const platform::KnownFolders& folders = platform::KnownFolders());

// Replaces the whole file with text, no line end added: the text goes to a new file beside it
// that then takes the old one's place, so a write that fails leaves what the file held before.
// The parent folder must exist. Throws std::system_error.
void writeSettingFile(const std::filesystem::path& path, std::string_view text);

} // namespace nativecore::hardware
