#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The USB printers that are plugged in, read from sysfs: every USB device with a printer
// interface (class 7). The sysfs root is replaceable so that tests can lay out a tree of their
// own.
namespace platform {

struct UsbPrinterNode {
    std::string manufacturer; // the device's manufacturer string; may be empty
    std::string product;      // its product string; may be empty
    std::string serial;       // its serial number string; may be empty
};

// The present USB printers under sysfsRoot/bus/usb/devices. A device the kernel holds
// deauthorised (its "authorized" attribute is 0) is not started and does not count. A root
// that cannot be read gives an empty list.
std::vector<UsbPrinterNode> presentUsbPrinters(const std::filesystem::path& sysfsRoot = "/sys");

} // namespace platform
