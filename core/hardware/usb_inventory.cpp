/*
 * Supplies the list of USB device nodes without printers and keeps it for a short time. list()
 * answers from the cache while it is young; otherwise it runs the query, drops the printers and
 * stores the result, all under one lock that invalidate() takes too. The process-wide functions
 * share a single inventory whose query reads sysfs facts and expands each device through
 * usbDeviceNodes.
 */
#include "core/hardware/usb_inventory.h"

#include "core/hardware/unicode_text.h"
#include "core/hardware/usb_device_mapping.h"
#include "platform/usb_devices.h"

#include <algorithm>
#include <cstdlib>
#include <set>

namespace nativecore::hardware {

std::optional<std::string> usb_vid_pid_key(const UsbDevice& device) {
    const std::string id = toUnicodeUpper(device.instance_id);
    const auto at = id.find("VID_");
    // The key has 17 characters: "VID_" and four more, "&PID_" and four more. The length test runs
    // before compare, which would throw if at + 8 lay beyond the end.
    if (at == std::string::npos || id.size() - at < 17 || id.compare(at + 8, 5, "&PID_") != 0) {
        return std::nullopt;
    }
    return id.substr(at, 17);
}

bool is_usb_printer_device(const UsbDevice& device) {
    for (const auto& id : device.compatible_ids) {
        const std::string upper = toUnicodeUpper(id);
        // The id must end after 07 or go on with "&", so "USB\CLASS_070" does not count as a
        // printer.
        if (upper == "USB\\CLASS_07" || upper.starts_with("USB\\CLASS_07&")) {
            return true;
        }
    }
    return equalsIgnoringAsciiCase(device.service, "usbprint") ||
           equalsIgnoringAsciiCase(device.class_name, "printer") ||
           device.friendly_name.starts_with("USB Printing Support");
}

std::vector<UsbDevice> drop_printer_devices(std::vector<UsbDevice> devices) {
    // Keys are collected in a full pass before anything is erased, because a composite parent
    // stands ahead of the child that reveals the printer. A printer without a key stays in the
    // list.
    std::set<std::string> printerKeys;
    for (const auto& device : devices) {
        if (is_usb_printer_device(device)) {
            if (auto key = usb_vid_pid_key(device)) {
                printerKeys.insert(*key);
            }
        }
    }
    std::erase_if(devices, [&](const UsbDevice& device) {
        const auto key = usb_vid_pid_key(device);
        return key && printerKeys.contains(*key);
    });
    return devices;
}

std::vector<UsbDevice> querySysfsUsbDevices(const std::filesystem::path& sysRoot,
                                            std::chrono::milliseconds timeLimit) {
    const auto facts =
        platform::readUsbDevices(sysRoot, std::chrono::steady_clock::now() + timeLimit);
    std::vector<UsbDevice> devices;
    if (!facts) {
        return devices;
    }
    for (const auto& device : *facts) {
        for (auto& node : usbDeviceNodes(device)) {
            devices.push_back(std::move(node));
        }
    }
    return devices;
}

UsbInventory::UsbInventory(Query query, Clock clock)
    : query_(std::move(query)), clock_(std::move(clock)) {}

std::vector<UsbDevice> UsbInventory::list() {
    // A holder that ended abnormally left the cache whole or empty; carry on regardless.
    return lock_.run([&](bool) {
        if (cache_) {
            const auto age =
                std::chrono::duration_cast<std::chrono::seconds>(clock_() - cache_->takenAt);
            // The cast to seconds drops the fraction, so 9.9 seconds counts as 9 and is still
            // served, while 10.0 seconds leads to a new query.
            if (age.count() <= 9) {
                return cache_->devices;
            }
        }
        auto devices = drop_printer_devices(query_());
        // The clock is read after the query, so the age excludes the time the query took. If the
        // query throws, this line is not reached and the cache keeps its former state.
        cache_ = Cached{devices, clock_()};
        return devices;
    });
}

void UsbInventory::invalidate() {
    lock_.run([&](bool) { cache_.reset(); });
}

namespace {

UsbInventory& processInventory() {
    // The inventory is created on the first call and lives on, but the variable is read again at
    // each query.
    static UsbInventory inventory([] {
        const char* root = std::getenv("MIVOBOX_SYSFS_ROOT");
        return querySysfsUsbDevices(root != nullptr && *root != '\0' ? root : "/sys",
                                    usbQueryTimeLimit);
    });
    return inventory;
}

} // namespace

std::vector<UsbDevice> list_usb_devices() {
    return processInventory().list();
}

void invalidate_usb_devices() {
    processInventory().invalidate();
}

} // namespace nativecore::hardware
