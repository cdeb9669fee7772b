#pragma once

#include <string>
#include <vector>

namespace nativecore::hardware {

// One present USB device node, with the fields the Windows device manager shows for it. Every
// text may be empty. How the Linux facts fill these fields is written down in
// usb_device_mapping.h.
struct UsbDevice {
    std::string friendly_name;
    std::string class_name;  // the device setup class ("Class"), e.g. "libusbK USB Devices"
    std::string service;     // the driver service, e.g. "usbprint", "usbccgp", "libusbK"
    std::string instance_id; // begins "USB\VID_xxxx&PID_yyyy"
    std::vector<std::string> compatible_ids;

    friend bool operator==(const UsbDevice&, const UsbDevice&) = default;
};

} // namespace nativecore::hardware
