/*
 * Lists the connected USB printers by looking for printer interfaces in a sysfs tree. The first
 * pass gathers the names of devices that own such an interface; the second drops those that are
 * absent or deauthorized and reads the text attributes of the rest. Nothing is kept between calls.
 */
#include "platform/usb_printers.h"

#include "platform/utf8_text.h"

#include <fstream>
#include <set>
#include <sstream>
#include <system_error>

namespace platform {
namespace {

// One sysfs printerAttribute without its line end; empty when it cannot be read.
std::string printerAttribute(const std::filesystem::path& folder, const char* name) {
    std::ifstream file(folder / name, std::ios::binary);
    if (!file) {
        return {};
    }
    std::ostringstream content;
    content << file.rdbuf();
    std::string value = content.str();
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) {
        value.pop_back();
    }
    return replaceInvalidUtf8(value);
}

// Compared as text with the attribute, so the leading zero is needed.
constexpr const char* printerInterfaceClass = "07";

} // namespace

std::vector<UsbPrinterNode> presentUsbPrinters(const std::filesystem::path& sysfsRoot) {
    const std::filesystem::path devices = sysfsRoot / "bus" / "usb" / "devices";
    std::error_code error;
    std::filesystem::directory_iterator entries(devices, error);
    if (error) {
        return {};
    }
    // Interfaces are named "<device>:<configuration>.<interface>" beside their device.
    std::set<std::string> printerDevices;
    for (const auto& entry : entries) {
        const std::string name = entry.path().filename().string();
        const auto colon = name.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        if (printerAttribute(entry.path(), "bInterfaceClass") == printerInterfaceClass) {
            // For "1-2:1.0" this stores "1-2", the name of the device's own folder.
            printerDevices.insert(name.substr(0, colon));
        }
    }
    std::vector<UsbPrinterNode> printers;
    for (const std::string& device : printerDevices) {
        const std::filesystem::path folder = devices / device;
        // The device may have been unplugged since the first pass.
        if (!std::filesystem::is_directory(folder, error)) {
            continue;
        }
        // Just an explicit "0" excludes a device; a missing or unreadable attribute reads as empty
        // and the printer still counts.
        if (printerAttribute(folder, "authorized") == "0") {
            continue;
        }
        printers.push_back({printerAttribute(folder, "manufacturer"),
                            printerAttribute(folder, "product"),
                            printerAttribute(folder, "serial")});
    }
    return printers;
}

} // namespace platform
