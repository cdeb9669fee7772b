// The process-wide inventory reads the tree that MIVOBOX_SYSFS_ROOT names. Its own program, so
// that the variable is set before anything in the process reads it and before any thread runs.
#include "core/hardware/usb_inventory.h"
#include "platform/scoped_temp_folder.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

namespace nativecore::hardware {
namespace {

namespace fs = std::filesystem;

void writeCamera(const fs::path& root, const std::string& product) {
    const auto device = root / "bus/usb/devices/1-1";
    const auto interface = root / "bus/usb/devices/1-1:1.0";
    fs::create_directories(device);
    fs::create_directories(interface);
    std::ofstream(device / "idVendor") << "04a9\n";
    std::ofstream(device / "idProduct") << "3294\n";
    std::ofstream(device / "product") << product << "\n";
    std::ofstream(interface / "bInterfaceClass") << "06\n";
}

TEST(UsbInventoryProcessTest, ReadsTheNamedTreeAndSeesAChangeAfterInvalidation) {
    const platform::ScopedTempFolder folder("sysfs-process");
    const auto& root = folder.path();
    writeCamera(root, "Canon Digital Camera");
    ASSERT_EQ(::setenv("MIVOBOX_SYSFS_ROOT", root.c_str(), 1), 0);

    auto devices = list_usb_devices();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].friendly_name, "Canon Digital Camera");

    fs::remove_all(root / "bus");
    writeCamera(root, "Canon EOS R6");
    EXPECT_EQ(list_usb_devices()[0].friendly_name, "Canon Digital Camera") << "cached";
    invalidate_usb_devices();
    EXPECT_EQ(list_usb_devices()[0].friendly_name, "Canon EOS R6");
}

} // namespace
} // namespace nativecore::hardware
