/*
 * Resets, disables or enables one USB device by its bus id through sysfs and the device node. Each
 * step first checks the id, then opens a kernel file, performs one operation on it and closes it.
 * Failures come back as a step with ok false and a message carrying the reason, built in one
 * helper. The object holds just the two root paths, so each call looks the device up afresh.
 */
#include "platform/usb_port_reset.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <linux/usbdevice_fs.h>
#include <optional>
#include <sys/ioctl.h>
#include <unistd.h>

namespace platform {

namespace {

// The id becomes one path component. A slash or ".." would lead out of the devices folder, and an
// empty id would name that folder itself.
bool plainBusId(const std::string& busId) {
    return !busId.empty() && busId.find('/') == std::string::npos && busId != "." && busId != "..";
}

std::optional<int> readNumber(const std::filesystem::path& file) {
    std::ifstream in(file);
    int value = 0;
    if (in >> value) {
        return value;
    }
    return std::nullopt;
}

UsbPortStep failed(const std::string& what, const std::string& busId, const std::string& why) {
    return {false, "Failed to " + what + " device " + busId + ": " + why};
}

} // namespace

KernelUsbPortReset::KernelUsbPortReset(std::filesystem::path sysRoot, std::filesystem::path devRoot)
    : sysRoot_(std::move(sysRoot)), devRoot_(std::move(devRoot)) {}

UsbPortStep KernelUsbPortReset::restart(const std::string& busId) {
    if (!plainBusId(busId)) {
        return failed("restart", busId, "not a USB port");
    }
    const auto device = sysRoot_ / "bus" / "usb" / "devices" / busId;
    // These two numbers locate the node. The kernel can give a device a new number when it is
    // plugged in again, so they are read on each call.
    const auto bus = readNumber(device / "busnum");
    const auto number = readNumber(device / "devnum");
    if (!bus || !number) {
        return failed("restart", busId, "the device is not present");
    }
    char node[32];
    // Node names are padded to three digits: bus 1 and device 7 give "001/007".
    std::snprintf(node, sizeof node, "%03d/%03d", *bus, *number);
    const auto path = devRoot_ / "bus" / "usb" / node;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return failed("restart", busId, std::strerror(errno));
    }
    const int rc = ::ioctl(fd, USBDEVFS_RESET, 0);
    // Saved before close, which may overwrite errno.
    const int error = errno;
    ::close(fd);
    if (rc != 0) {
        return failed("restart", busId, std::strerror(error));
    }
    return {true, "Restarting device: " + busId + "\nDevice restarted successfully."};
}

UsbPortStep KernelUsbPortReset::disable(const std::string& busId) {
    return authorize(busId, false);
}

UsbPortStep KernelUsbPortReset::enable(const std::string& busId) {
    return authorize(busId, true);
}

UsbPortStep KernelUsbPortReset::authorize(const std::string& busId, bool on) {
    const std::string what = on ? "enable" : "disable";
    if (!plainBusId(busId)) {
        return failed(what, busId, "not a USB port");
    }
    const auto file = sysRoot_ / "bus" / "usb" / "devices" / busId / "authorized";
    // Without O_CREAT a missing device makes the open fail instead of leaving a new file behind.
    // O_TRUNC matters for a plain file in a test tree, where "1\n" must become exactly "0".
    const int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) {
        return failed(what, busId, std::strerror(errno));
    }
    const char value = on ? '1' : '0';
    const bool written = ::write(fd, &value, 1) == 1;
    const int error = errno;
    ::close(fd);
    if (!written) {
        return failed(what, busId, std::strerror(error));
    }
    return {true, std::string(on ? "Enabling" : "Disabling") + " device: " + busId + "\nDevice " +
                      (on ? "enabled" : "disabled") + " successfully."};
}

} // namespace platform
