#pragma once

#include "core/hardware/usb_device.h"
#include "platform/usb_devices.h"

#include <string>
#include <vector>

// Turns the descriptor facts that sysfs gives into the device nodes that Windows would list,
// so that the matching rules and the camera drivers compare the same values on both systems.
//
// Nodes of one device:
//   - a composite device (device class 00, or the interface-association class EF/02/01, with
//     more than one interface) gives a parent node bound to "usbccgp" and one child node per
//     interface;
//   - any other device gives one node, whose function is that of its first interface.
//
// Fields of a node:
//   instance_id     parent or single node: "USB\VID_vvvv&PID_pppp\" + the serial number, or the
//                   bus id (port path) when the device has none or it is not a plain word;
//                   child node: "USB\VID_vvvv&PID_pppp&MI_nn\" + bus id + "&" + nnnn.
//                   vvvv, pppp, nn, nnnn are upper-case hexadecimal.
//   compatible_ids  "USB\Class_cc&SubClass_ss&Prot_pp", "USB\Class_cc&SubClass_ss",
//                   "USB\Class_cc" in lower-case hexadecimal, from the interface (from the
//                   device descriptor when its class is not 00); a composite parent has
//                   "USB\DevClass_00&SubClass_00&Prot_00", "USB\DevClass_00&SubClass_00",
//                   "USB\DevClass_00", "USB\COMPOSITE".
//   class_name, service, friendly_name by the interface's function (first match wins):
//
//   | Linux fact                                   | class_name          | service   |
//   friendly_name          |
//   |----------------------------------------------|---------------------|-----------|------------------------|
//   | composite parent                             | USB                 | usbccgp   | USB
//   Composite Device   | | interface class 07 (printer), any driver     | Printer             |
//   usbprint  | USB Printing Support   | | driver "usbfs" (claimed through libusb)      | libusbK
//   USB Devices | libusbK   | product string         | | class 06 (imaging), no kernel driver |
//   libusbK USB Devices | libusbK   | product string         | | class 06 with any other kernel
//   driver        | Image               | driver    | product string         | | driver "uvcvideo"
//   | Camera              | usbvideo  | product string         | | driver "snd-usb-audio" | MEDIA
//   | usbaudio  | product string         | | driver "usbhid"                              |
//   HIDClass            | HidUsb    | USB Input Device       | | driver "usb-storage" | USB |
//   USBSTOR   | USB Mass Storage Device| | driver "uas"                                 |
//   SCSIAdapter         | UASPStor  | product string         | | driver "cdc_acm" | Ports | usbser
//   | USB Serial Device      | | driver "hub"                                 | USB | USBHUB3   |
//   Generic USB Hub        | | any other kernel driver                      | USB                 |
//   driver    | product string         | | no kernel driver                             | (empty)
//   | (empty)   | product string         |
//
//   A camera that gphoto2 drives has no kernel driver (gphoto2 reaches it through libusb), which
//   is what a camera bound to libusbK is on Windows; hence the libusbK names. "product string"
//   is the interface string of a child node when it has one, else the device's product string,
//   else "USB Device".
namespace nativecore::hardware {

std::vector<UsbDevice> usbDeviceNodes(const platform::UsbDeviceFacts& device);

} // namespace nativecore::hardware
