/*
 * Builds a list of USB devices with their interfaces from the attribute files in a sysfs tree. One
 * pass over the listing reads the devices and sets the interface folders aside; a second pass
 * attaches each interface to its device by bus id. The results are then put in order and moved
 * out. Running past the deadline or failing to list the folder gives no result at all, while a
 * missing attribute just leaves its field zero or empty.
 */
#include "platform/usb_devices.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <map>
#include <sstream>

namespace platform {
namespace {

namespace fs = std::filesystem;

// A sysfs attribute without its line end; empty when missing.
std::string attribute(const fs::path& folder, const char* name) {
    std::ifstream in(folder / name, std::ios::binary);
    if (!in) {
        return {};
    }
    std::ostringstream content;
    content << in.rdbuf();
    std::string text = content.str();
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

// Reads the text as base 16, so "0010" gives 16. A missing, blank or non-hex attribute gives 0,
// which callers cannot tell from a real zero.
template <typename Number>
Number hexAttribute(const fs::path& folder, const char* name) {
    std::string text = attribute(folder, name);
    // from_chars does not skip blanks itself, so a padded value would otherwise be read as 0.
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        return 0;
    }
    unsigned value = 0;
    std::from_chars(text.data() + first, text.data() + text.size(), value, 16);
    return static_cast<Number>(value);
}

std::string driverOf(const fs::path& folder) {
    std::error_code ec;
    // The link is read but not followed; the last part of its target is the driver's name. Having
    // no link is the normal case for an interface without a driver, so the error becomes an empty
    // string.
    const auto target = fs::read_symlink(folder / "driver", ec);
    return ec ? std::string() : target.filename().string();
}

} // namespace

std::optional<std::vector<UsbDeviceFacts>>
readUsbDevices(const fs::path& sysRoot, std::chrono::steady_clock::time_point deadline) {
    const fs::path listing = sysRoot / "bus" / "usb" / "devices";
    std::error_code ec;
    std::map<std::string, UsbDeviceFacts> devices;
    std::vector<std::pair<std::string, fs::path>> interfaceFolders;
    for (fs::directory_iterator it(listing, ec), end; it != end; it.increment(ec)) {
        if (ec) {
            return std::nullopt;
        }
        const auto name = it->path().filename().string();
        if (name.starts_with("usb")) {
            continue; // root hubs: the host controller, not a device
        }
        if (const auto colon = name.find(':'); colon != std::string::npos) {
            // The part before the colon is the owning device: "1-2:1.0" belongs to "1-2".
            // Directory order is unspecified, so an interface may turn up before its device and
            // has to wait for the second pass.
            interfaceFolders.emplace_back(name.substr(0, colon), it->path());
            continue;
        }
        // The time is checked between folders; reads already under way for one device are not
        // interrupted.
        if (std::chrono::steady_clock::now() > deadline) {
            return std::nullopt;
        }
        const auto& folder = it->path();
        UsbDeviceFacts device;
        device.busId = name;
        device.vendorId = hexAttribute<std::uint16_t>(folder, "idVendor");
        device.productId = hexAttribute<std::uint16_t>(folder, "idProduct");
        device.deviceClass = hexAttribute<std::uint8_t>(folder, "bDeviceClass");
        device.subClass = hexAttribute<std::uint8_t>(folder, "bDeviceSubClass");
        device.protocol = hexAttribute<std::uint8_t>(folder, "bDeviceProtocol");
        device.manufacturer = attribute(folder, "manufacturer");
        device.product = attribute(folder, "product");
        device.serial = attribute(folder, "serial");
        devices[name] = std::move(device);
    }
    // A failed increment turns the iterator into the end iterator, so the loop stops without
    // reaching its own check. Without this test a partial list would pass as complete.
    if (ec) {
        return std::nullopt;
    }
    for (const auto& [busId, folder] : interfaceFolders) {
        const auto device = devices.find(busId);
        // A hub's interface is named like "1-0:1.0" while the hub itself is "usb1", so no entry
        // "1-0" exists.
        if (device == devices.end()) {
            continue; // an interface of a root hub
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return std::nullopt;
        }
        UsbInterfaceFacts facts;
        facts.number = hexAttribute<std::uint8_t>(folder, "bInterfaceNumber");
        facts.interfaceClass = hexAttribute<std::uint8_t>(folder, "bInterfaceClass");
        facts.subClass = hexAttribute<std::uint8_t>(folder, "bInterfaceSubClass");
        facts.protocol = hexAttribute<std::uint8_t>(folder, "bInterfaceProtocol");
        facts.driver = driverOf(folder);
        facts.label = attribute(folder, "interface");
        device->second.interfaces.push_back(std::move(facts));
    }
    std::vector<UsbDeviceFacts> ordered;
    // The map yields bus ids in text order, so "1-10" comes before "1-2".
    for (auto& [busId, device] : devices) {
        std::sort(device.interfaces.begin(), device.interfaces.end(),
                  [](const auto& a, const auto& b) { return a.number < b.number; });
        ordered.push_back(std::move(device));
    }
    return ordered;
}

} // namespace platform
