/*
 * Supplies the real defaults for GphotoContext, each wrapped in a function so that the lookup
 * happens when it is called and not when the context is built.
 */
#include "core/cameras/gphoto_context.h"

#include "core/hardware/helper_log.h"
#include "core/hardware/settings_files.h"
#include "core/hardware/usb_inventory.h"

#include <system_error>

namespace nativecore::cameras {

std::filesystem::path GphotoContext::runningProgramFolder() {
    std::error_code ec;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", ec);
    // An unreadable link gives an empty path instead of an exception; gphoto_runtime_dir then
    // skips the bundled runtime.
    return ec ? std::filesystem::path() : program.parent_path();
}

std::function<void(std::string_view)> GphotoContext::defaultLog() {
    return [](std::string_view message) { hardware::helperLog(message); };
}

std::function<std::vector<hardware::UsbDevice>()> GphotoContext::defaultUsbDevices() {
    return [] { return hardware::list_usb_devices(); };
}

std::function<bool()> GphotoContext::defaultStudioFlash() {
    return [] { return hardware::readFlagFile(hardware::studioFlashSettingPath()); };
}

std::function<bool()> GphotoContext::defaultCameraMirrored() {
    return [] { return hardware::readFlagFile(hardware::cameraMirrorSettingPath()); };
}

} // namespace nativecore::cameras
