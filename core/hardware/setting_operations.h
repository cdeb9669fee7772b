#pragma once

#include "core/hardware/installed_printers.h"
#include "platform/known_folders.h"

#include <stdexcept>
#include <string>
#include <string_view>

// The operations that change the native core's settings files. Each fails only with one of its
// own error texts, as a SettingError; a failed write leaves what the file held before.
namespace nativecore::hardware {

class SettingError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Stores the studio-flash switch ("1" or "0"), then hands it to the camera drivers whatever
// camera is connected; returns enabled.
bool set_studio_flash(bool enabled,
                      const platform::KnownFolders& folders = platform::KnownFolders());

// Stores the camera-mirror switch, which the next saved photo follows; returns enabled.
bool set_camera_mirror(bool enabled,
                       const platform::KnownFolders& folders = platform::KnownFolders());

// Stores the name, without white space at either end, of one installed printer (letter case
// counts) as the selected printer; returns the stored name.
std::string select_printer(std::string_view name, const PrinterCatalog& printers);

} // namespace nativecore::hardware
