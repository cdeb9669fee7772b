/*
 * Maps the facts of one USB device to Windows-style device nodes. usbDeviceNodes first decides
 * whether the device is composite, then lets functionOf choose class, service and name, classIds
 * build the compatible ids, and node clean the text fields and assemble the result. Everything is
 * computed from the argument; the only static data is the constant driver table.
 */
#include "core/hardware/usb_device_mapping.h"

#include "core/hardware/unicode_text.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

namespace nativecore::hardware {
namespace {

struct Function {
    std::string className;
    std::string service;
    std::string friendlyName; // empty: the product string
};

// The digits argument is a minimum width filled with zeros, so 0x4a9 with four digits in upper
// case gives "04A9".
std::string hex(unsigned value, int digits, bool upper) {
    char text[16];
    std::snprintf(text, sizeof text, upper ? "%0*X" : "%0*x", digits, value);
    return text;
}

// TAB, CR and LF become spaces and the ends are trimmed, as in the device manager's listing.
std::string clean(std::string text) {
    // Replacement comes before trimming, so a line end at the edge goes away while an inner tab
    // survives as a space: "C270\tWebcam" becomes "C270 Webcam".
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\t' || c == '\r' || c == '\n'; }, ' ');
    return trimUnicodeWhitespace(fromUtf8Lossy(text));
}

Function functionOf(const platform::UsbInterfaceFacts& interface) {
    const std::string& driver = interface.driver;
    // The printer class is tested before the driver, so a printer interface claimed through
    // "usbfs" still becomes a "usbprint" node and not a libusbK one.
    if (interface.interfaceClass == 0x07) {
        return {"Printer", "usbprint", "USB Printing Support"};
    }
    if (driver == "usbfs" || (interface.interfaceClass == 0x06 && driver.empty())) {
        return {"libusbK USB Devices", "libusbK", {}};
    }
    // Only an imaging interface with a driver other than "usbfs" gets this far, so the service is
    // never empty here.
    if (interface.interfaceClass == 0x06) {
        return {"Image", driver, {}};
    }
    struct Known {
        std::string_view driver;
        Function function;
    };
    static const std::array<Known, 7> known{{
        {"uvcvideo", {"Camera", "usbvideo", {}}},
        {"snd-usb-audio", {"MEDIA", "usbaudio", {}}},
        {"usbhid", {"HIDClass", "HidUsb", "USB Input Device"}},
        {"usb-storage", {"USB", "USBSTOR", "USB Mass Storage Device"}},
        {"uas", {"SCSIAdapter", "UASPStor", {}}},
        {"cdc_acm", {"Ports", "usbser", "USB Serial Device"}},
        {"hub", {"USB", "USBHUB3", "Generic USB Hub"}},
    }};
    for (const auto& entry : known) {
        if (entry.driver == driver) {
            return entry.function;
        }
    }
    // An interface without a driver gets empty class and service texts; its name then comes from
    // the caller's fallback.
    if (driver.empty()) {
        return {};
    }
    return {"USB", driver, {}};
}

std::vector<std::string> classIds(const char* prefix, unsigned cls, unsigned sub, unsigned prot) {
    const std::string base = std::string("USB\\") + prefix + "_" + hex(cls, 2, false);
    const std::string withSub = base + "&SubClass_" + hex(sub, 2, false);
    // The most specific id comes first and the bare class last.
    return {withSub + "&Prot_" + hex(prot, 2, false), withSub, base};
}

// Windows takes the serial number as the instance's own part only when it is a plain word.
bool usableSerial(const std::string& serial) {
    // all_of is true for an empty range, so the empty serial needs its own test.
    return !serial.empty() && std::all_of(serial.begin(), serial.end(), [](unsigned char c) {
        return c > 0x20 && c < 0x7F && c != '\\' && c != '&';
    });
}

UsbDevice node(const Function& function, std::string fallbackName, std::string instanceId,
               std::vector<std::string> compatibleIds) {
    UsbDevice device;
    // A fixed name from the function wins over the fallback, so an interface label or product
    // string shows only where functionOf left the name empty.
    device.friendly_name =
        clean(function.friendlyName.empty() ? std::move(fallbackName) : function.friendlyName);
    device.class_name = clean(function.className);
    device.service = clean(function.service);
    device.instance_id = clean(std::move(instanceId));
    device.compatible_ids = std::move(compatibleIds);
    return device;
}

} // namespace

std::vector<UsbDevice> usbDeviceNodes(const platform::UsbDeviceFacts& device) {
    const std::string product =
        clean(device.product).empty() ? "USB Device" : clean(device.product);
    const std::string key =
        "USB\\VID_" + hex(device.vendorId, 4, true) + "&PID_" + hex(device.productId, 4, true);
    // A serial such as "12 34" fails because of the blank, and the bus id takes its place.
    const std::string ownPart = usableSerial(device.serial) ? device.serial : device.busId;
    const bool associated =
        device.deviceClass == 0xEF && device.subClass == 0x02 && device.protocol == 0x01;
    // A device with a single interface is never split, even when its class would allow it.
    const bool composite =
        (device.deviceClass == 0x00 || associated) && device.interfaces.size() > 1;

    if (!composite) {
        Function function;
        std::vector<std::string> ids;
        if (!device.interfaces.empty()) {
            const auto& first = device.interfaces.front();
            function = functionOf(first);
            if (device.deviceClass == 0x00) {
                ids = classIds("Class", first.interfaceClass, first.subClass, first.protocol);
            }
        }
        // The device's own class is used when it is not 00, and also for a class 00 device that
        // has no interfaces, which then gets "USB\Class_00" ids.
        if (ids.empty()) {
            ids = classIds("Class", device.deviceClass, device.subClass, device.protocol);
        }
        return {node(function, product, key + "\\" + ownPart, std::move(ids))};
    }

    std::vector<UsbDevice> nodes;
    auto parentIds = classIds("DevClass", device.deviceClass, device.subClass, device.protocol);
    parentIds.push_back("USB\\COMPOSITE");
    nodes.push_back(node({"USB", "usbccgp", "USB Composite Device"}, product, key + "\\" + ownPart,
                         std::move(parentIds)));
    // Child instance ids use the bus id even when the serial is usable. Interface 2 on bus id 4-2
    // ends in "&MI_02\4-2&0002".
    for (const auto& interface : device.interfaces) {
        const std::string label = clean(interface.label);
        nodes.push_back(node(
            functionOf(interface), label.empty() ? product : label,
            key + "&MI_" + hex(interface.number, 2, true) + "\\" + device.busId + "&" +
                hex(interface.number, 4, true),
            classIds("Class", interface.interfaceClass, interface.subClass, interface.protocol)));
    }
    return nodes;
}

} // namespace nativecore::hardware
