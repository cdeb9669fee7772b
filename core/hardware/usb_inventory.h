#pragma once

#include "core/hardware/poisonable_mutex.h"
#include "core/hardware/usb_device.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The short-lived list of present USB device nodes that the camera drivers read: taken from
// sysfs, cleaned of every node that belongs to a USB printer, and reused for up to ten seconds.
namespace nativecore::hardware {

// "VID_xxxx&PID_yyyy" from the upper-cased instance id; absent when the first "VID_" is not
// followed by that shape.
std::optional<std::string> usb_vid_pid_key(const UsbDevice& device);

bool is_usb_printer_device(const UsbDevice& device);

// Removes the printer nodes and every other node that shares a printer's vendor and product id.
std::vector<UsbDevice> drop_printer_devices(std::vector<UsbDevice> devices);

// The device nodes under sysRoot, in bus order, before printer removal. A tree that cannot be
// read, or a walk that takes longer than timeLimit, gives an empty list.
std::vector<UsbDevice> querySysfsUsbDevices(const std::filesystem::path& sysRoot,
                                            std::chrono::milliseconds timeLimit);

inline constexpr std::chrono::milliseconds usbQueryTimeLimit{5000};

class UsbInventory {
  public:
    using Query = std::function<std::vector<UsbDevice>()>;
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    explicit UsbInventory(Query query, Clock clock = &std::chrono::steady_clock::now);

    // A copy of the cached list while it is younger than ten seconds, else a new query.
    std::vector<UsbDevice> list();
    // The next list() runs a new query.
    void invalidate();

  private:
    struct Cached {
        std::vector<UsbDevice> devices;
        std::chrono::steady_clock::time_point takenAt;
    };

    Query query_;
    Clock clock_;
    PoisonableMutex lock_; // held for a whole query, so concurrent readers share its result
    std::optional<Cached> cache_;
};

// The process-wide inventory over /sys, or over the folder that MIVOBOX_SYSFS_ROOT names.
std::vector<UsbDevice> list_usb_devices();
void invalidate_usb_devices();

} // namespace nativecore::hardware
