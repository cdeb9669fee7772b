/*
 * Exercises KernelUsbPortReset on a temporary tree that imitates sysfs, with an empty folder in
 * place of /dev. The fixture lays out one authorized device, "1-2", and the tests read its file
 * back to see what was written. A successful restart is not covered, since that needs a real
 * device node.
 */
#include "platform/scoped_temp_folder.h"
#include "platform/usb_port_reset.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace platform {
namespace {

// Members are built before the constructor body runs, so device() can already use sys there. The
// folders are declared before ports because ports is given their paths.
class KernelUsbPortResetTest : public ::testing::Test {
  protected:
    KernelUsbPortResetTest() {
        std::filesystem::create_directories(device());
        std::ofstream(device() / "authorized") << "1\n";
        std::ofstream(device() / "busnum") << "1\n";
        std::ofstream(device() / "devnum") << "7\n";
    }
    std::filesystem::path device() const { return sys.path() / "bus/usb/devices/1-2"; }
    std::string authorized() const {
        std::ifstream in(device() / "authorized");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    ScopedTempFolder sys{"usb-port-sys"};
    ScopedTempFolder dev{"usb-port-dev"};
    KernelUsbPortReset ports{sys.path(), dev.path()};
};

TEST_F(KernelUsbPortResetTest, DisableAndEnableWriteTheAuthorizedFile) {
    const auto off = ports.disable("1-2");
    EXPECT_TRUE(off.ok) << off.output;
    EXPECT_EQ(authorized(), "0");
    const auto on = ports.enable("1-2");
    EXPECT_TRUE(on.ok) << on.output;
    EXPECT_EQ(authorized(), "1");
}

TEST_F(KernelUsbPortResetTest, StepsOnAnAbsentOrForeignPortFail) {
    for (const std::string port : {"9-9", "../1-2", ""}) {
        const auto restart = ports.restart(port);
        EXPECT_FALSE(restart.ok) << port;
        // Searching backwards from position 0 can match just at the start, so this is a prefix
        // check.
        EXPECT_EQ(restart.output.rfind("Failed to restart device " + port + ": ", 0), 0u)
            << restart.output;
        EXPECT_FALSE(ports.disable(port).ok) << port;
    }
    // The line end from the fixture is still there, which shows that no step wrote to the real
    // port; enable would have left "1" without it.
    EXPECT_EQ(authorized(), "1\n");
}

TEST_F(KernelUsbPortResetTest, RestartWithoutADeviceNodeFails) {
    // The port is known to sysfs, but its node under /dev is not there to be reset.
    const auto restart = ports.restart("1-2");
    EXPECT_FALSE(restart.ok);
    EXPECT_EQ(restart.output, "Failed to restart device 1-2: No such file or directory");
}

} // namespace
} // namespace platform
