#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The USB devices that sysfs reports, as plain descriptor facts. The root folder (normally /sys)
// is replaceable so that tests can point it at a fixture tree laid out the same way.
namespace platform {

struct UsbInterfaceFacts {
    std::uint8_t number = 0;
    std::uint8_t interfaceClass = 0;
    std::uint8_t subClass = 0;
    std::uint8_t protocol = 0;
    std::string
        driver; // the kernel driver bound to it ("usbfs" while libusb holds it); empty when none
    std::string label; // the interface string descriptor; often empty
};

struct UsbDeviceFacts {
    std::string busId; // the sysfs name, which is the port path: "1-2", "3-1.4"
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint8_t deviceClass = 0;
    std::uint8_t subClass = 0;
    std::uint8_t protocol = 0;
    std::string manufacturer;
    std::string product;
    std::string serial;
    std::vector<UsbInterfaceFacts> interfaces; // of the active configuration, by number
};

// Every USB device under sysRoot/bus/usb/devices except the root hubs, ordered by bus id.
// Absent when the folder cannot be read or the walk has not finished by `deadline`.
std::optional<std::vector<UsbDeviceFacts>>
readUsbDevices(const std::filesystem::path& sysRoot,
               std::chrono::steady_clock::time_point deadline);

} // namespace platform
