/*
 * Checks the port listing against a made-up sysfs tree in a temporary folder. The fixture builds
 * bus folders, device folders with a subsystem link, and tty entries with or without a device
 * link, which are the parts that the listing looks at. One test covers which ports are kept and
 * marked as USB, the other a missing tty class.
 */
#include "platform/known_folders.h"
#include "platform/serial_port.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace platform {
namespace {

namespace fs = std::filesystem;

// A folder laid out like /sys with the tty class and the devices behind it.
class TtyFixture {
  public:
    TtyFixture() : root_(makePrivateTempFolder("tty-fixture")) {
        fs::create_directories(root_ / "class/tty");
        for (const char* bus : {"pnp", "platform", "usb", "usb-serial", "pci"}) {
            fs::create_directories(root_ / "bus" / bus);
        }
    }
    ~TtyFixture() { fs::remove_all(root_); }

    const fs::path& root() const { return root_; }

    // A device folder under devices/ on the given bus.
    fs::path device(const std::string& path, const std::string& bus) {
        const auto folder = root_ / "devices" / path;
        fs::create_directories(folder);
        // The listing uses just the last part of the link's target, so the bus folders can stay
        // empty. A second call for the same path throws, because the link already exists.
        fs::create_directory_symlink(root_ / "bus" / bus, folder / "subsystem");
        return folder;
    }

    void tty(const std::string& name, const std::optional<fs::path>& device) {
        const auto folder = root_ / "class/tty" / name;
        fs::create_directories(folder);
        if (device) {
            fs::create_directory_symlink(*device, folder / "device");
        }
    }

  private:
    fs::path root_;
};

TEST(SerialPortListTest, ListsRealPortsAndMarksTheUsbOnes) {
    TtyFixture sys;
    sys.tty("ttyS0", sys.device("pnp0/00:05", "pnp"));
    sys.tty("ttyS1", sys.device("platform/serial8250", "platform")); // a slot without a UART
    sys.device("pci0000:00/0000:00:14.0", "pci");
    sys.device("pci0000:00/0000:00:14.0/usb1", "usb");
    sys.device("pci0000:00/0000:00:14.0/usb1/1-2", "usb");
    sys.device("pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0", "usb");
    sys.tty("ttyUSB0",
            sys.device("pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/ttyUSB0", "usb-serial"));
    // Reuses the interface folder made above, whose own subsystem is usb, so the first step of the
    // climb finds it; ttyUSB0 needs one step more.
    sys.tty("ttyACM0", sys.root() / "devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0");
    sys.tty("tty0", std::nullopt); // a virtual console

    auto ports = listSerialPorts(sys.root().string(), "/dev");
    // Directory iteration has no fixed order, so the ports are sorted before being checked by
    // index.
    std::sort(ports.begin(), ports.end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });
    // Five entries less ttyS1 and tty0.
    ASSERT_EQ(ports.size(), 3u);
    EXPECT_EQ(ports[0].name, "/dev/ttyACM0");
    EXPECT_TRUE(ports[0].usb);
    EXPECT_EQ(ports[1].name, "/dev/ttyS0");
    EXPECT_FALSE(ports[1].usb);
    EXPECT_EQ(ports[2].name, "/dev/ttyUSB0");
    EXPECT_TRUE(ports[2].usb);
}

TEST(SerialPortListTest, MissingTtyClassIsAnError) {
    EXPECT_THROW(listSerialPorts("/nonexistent-sys", "/dev"), fs::filesystem_error);
}

} // namespace
} // namespace platform
