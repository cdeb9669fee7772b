#pragma once

#include "platform/usb_printers.h"

#include <string_view>
#include <vector>

// Whether a printer's port is a USB port and whether the printer behind it is plugged in.
namespace nativecore::hardware {

// The port, with its ASCII letters upper-cased, begins with "USB" (a CUPS "usb://" device URI).
bool isUsbPort(std::string_view port);

// For a USB port: whether one of the present USB printers is the one the port names. A "usb://"
// URI with a serial number names the device with that serial number; one without names the
// device whose manufacturer and product strings are the URI's make and model. ASCII letter case
// does not count. A USB port that names no device this way, or no present printer, is absent.
bool usbPortPresent(std::string_view port, const std::vector<platform::UsbPrinterNode>& present);

} // namespace nativecore::hardware
