#include "core/cameras/gphoto_context.h"

#include "core/hardware/helper_log.h"
#include "core/hardware/usb_inventory.h"

#include <fstream>
#include <sstream>
#include <system_error>

namespace nativecore::cameras {

std::filesystem::path GphotoContext::runningProgramFolder() {
    std::error_code ec;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : program.parent_path();
}

std::function<void(std::string_view)> GphotoContext::defaultLog() {
    return [](std::string_view message) { hardware::helperLog(message); };
}

std::function<std::vector<hardware::UsbDevice>()> GphotoContext::defaultUsbDevices() {
    return [] { return hardware::list_usb_devices(); };
}

std::function<bool()> GphotoContext::defaultStudioFlash() {
    // On only when the setting file holds exactly "1" (trimmed).
    return [] {
        const auto configured = platform::processEnvironment()("MIVOBOX_STUDIO_FLASH_PATH");
        const std::filesystem::path path =
            configured ? std::filesystem::path(*configured)
                       : platform::KnownFolders().localAppData() / "Mivobox" / "studio-flash.txt";
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            return false;
        }
        std::stringstream text;
        text << in.rdbuf();
        std::string value = text.str();
        const auto first = value.find_first_not_of(" \t\r\n");
        const auto last = value.find_last_not_of(" \t\r\n");
        return first != std::string::npos && value.substr(first, last - first + 1) == "1";
    };
}

} // namespace nativecore::cameras
