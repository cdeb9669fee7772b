/*
 * Changes settings by making sure the target folder exists, replacing the file, and turning a
 * system error into a SettingError whose text names the setting and the system's reason. The two
 * switches share storeSwitch; the printer choice is first checked against the catalog, so a
 * refused name touches no file. Paths are looked up afresh in each call.
 */
#include "core/hardware/setting_operations.h"

#include "core/hardware/setting_text.h"
#include "core/hardware/settings_files.h"
#include "core/hardware/studio_flash_hook.h"

#include <system_error>

namespace nativecore::hardware {
namespace {

// Creates the file's folder, with any missing folders above it, when the path names one.
void createParentFolder(const std::filesystem::path& path) {
    if (!path.has_parent_path()) {
        return;
    }
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) {
        throw std::system_error(error);
    }
}

// failure is the start of the error text; a folder that cannot be made and a file that cannot be
// written share it.
void storeSwitch(const std::filesystem::path& path, bool enabled, const char* failure) {
    try {
        createParentFolder(path);
        writeSettingFile(path, enabled ? "1" : "0");
    } catch (const std::system_error& error) {
        throw SettingError(failure + error.code().message());
    }
}

} // namespace

bool set_studio_flash(bool enabled, const platform::KnownFolders& folders) {
    storeSwitch(studioFlashSettingPath(folders), enabled,
                "Could not save the studio flash setting: ");
    // Reached only once the file holds the value, since a failed store throws before it.
    cameraApplyStudioFlash(enabled);
    return enabled;
}

bool set_camera_mirror(bool enabled, const platform::KnownFolders& folders) {
    storeSwitch(cameraMirrorSettingPath(folders), enabled,
                "Could not save the camera mirroring setting: ");
    return enabled;
}

std::string select_printer(std::string_view name, const PrinterCatalog& printers) {
    const std::string trimmed(trimWhitespace(name));
    // Line breaks at the ends are already trimmed, so this refuses only those inside a name, such
    // as "A\nB".
    if (trimmed.empty() || trimmed.find_first_of("\r\n") != std::string::npos) {
        throw SettingError("Choose an installed printer.");
    }
    bool installed = false;
    for (const auto& printer : printers.listPrinters()) {
        installed = installed || printer.name == trimmed;
    }
    if (!installed) {
        throw SettingError("Printer '" + trimmed + "' is not installed.");
    }
    const std::filesystem::path path = printerSelectionPath(printers.folders());
    try {
        createParentFolder(path);
    } catch (const std::system_error& error) {
        throw SettingError("Could not create printer settings folder: " + error.code().message());
    }
    try {
        writeSettingFile(path, trimmed);
    } catch (const std::system_error& error) {
        throw SettingError("Could not save the selected printer: " + error.code().message());
    }
    return trimmed;
}

} // namespace nativecore::hardware
