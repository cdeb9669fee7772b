#pragma once

#include <filesystem>
#include <string>

// Power-cycling one USB device without a driver reinstall, the stand-in for "pnputil
// /restart-device", "/disable-device" and "/enable-device". A device is named by its sysfs bus id
// (the port path, "1-2"). Each step reports, as pnputil does, a success flag and its output text.
namespace platform {

struct UsbPortStep {
    bool ok = false;
    std::string output; // one or more lines, without a last line feed
};

class UsbPortReset {
  public:
    virtual ~UsbPortReset() = default;
    virtual UsbPortStep restart(const std::string& busId) = 0;
    virtual UsbPortStep disable(const std::string& busId) = 0;
    virtual UsbPortStep enable(const std::string& busId) = 0;
};

// Through the kernel: restart is the USB device reset (USBDEVFS_RESET on the device's node under
// devRoot/bus/usb), disable and enable write 0 and 1 to its "authorized" file under
// sysRoot/bus/usb/devices. Both need the rights a booth grants its camera devices.
class KernelUsbPortReset : public UsbPortReset {
  public:
    explicit KernelUsbPortReset(std::filesystem::path sysRoot = "/sys",
                                std::filesystem::path devRoot = "/dev");
    UsbPortStep restart(const std::string& busId) override;
    UsbPortStep disable(const std::string& busId) override;
    UsbPortStep enable(const std::string& busId) override;

  private:
    UsbPortStep authorize(const std::string& busId, bool on);

    std::filesystem::path sysRoot_;
    std::filesystem::path devRoot_;
};

} // namespace platform
