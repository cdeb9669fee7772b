/*
 * Pins down the gphoto2 commands that configure a camera before capture, which depend on the
 * vendor and on whether flash is used. The table checks the length and both ends of each list, and
 * the separate tests fix the full Canon order and the program-mode part. A change to the lists
 * usually needs the counts here adjusted as well.
 */
#include "core/cameras/capture_settings.h"

#include <gtest/gtest.h>

namespace nativecore::cameras {
namespace {

const std::string dialP = "set-config /main/capturesettings/autoexposuremodedial=P";

// No field holds the last command, because the rows share the same one: the capture target is set
// at the end.
struct SetupCase {
    const char* name;
    CameraVendor vendor;
    bool flash;
    std::size_t count;
    std::string first;
};

void PrintTo(const SetupCase& c, std::ostream* os) {
    *os << c.name;
}

class SetupCommands : public ::testing::TestWithParam<SetupCase> {};

TEST_P(SetupCommands, ListPerVendorAndFlash) {
    const auto commands = gphotoSetupCommands(GetParam().vendor, GetParam().flash);
    // Stops the test when the size is wrong, so `front()` and `back()` are not reached on an empty
    // list.
    ASSERT_EQ(commands.size(), GetParam().count);
    EXPECT_EQ(commands.front(), GetParam().first);
    EXPECT_EQ(commands.back(), "set-config /main/settings/capturetarget=0");
}

// Canon with flash has 6 commands against 8 without, because the two program-mode commands are
// left out and the list then starts with the image format. For Sony the single command is both
// first and last, with or without flash.
INSTANTIATE_TEST_SUITE_P(
    Vendors, SetupCommands,
    ::testing::Values(SetupCase{"canonFlashOn", CameraVendor::canon, true, 6,
                                "set-config /main/imgsettings/imageformat=S1"},
                      SetupCase{"canonFlashOff", CameraVendor::canon, false, 8, dialP},
                      SetupCase{"otherFlashOff", CameraVendor::other, false, 8, dialP},
                      SetupCase{"sony", CameraVendor::sony, false, 1,
                                "set-config /main/settings/capturetarget=0"},
                      SetupCase{"sonyFlashOn", CameraVendor::sony, true, 1,
                                "set-config /main/settings/capturetarget=0"},
                      SetupCase{"nikon", CameraVendor::nikon, false, 3,
                                "set-config /main/settings/autofocus=On"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SetupCommands, CanonListInOrder) {
    EXPECT_EQ(
        gphotoSetupCommands(CameraVendor::canon, false),
        (std::vector<std::string>{dialP, "set-config /main/capturesettings/autoexposuremode=P",
                                  "set-config /main/imgsettings/imageformat=S1",
                                  "set-config /main/imgsettings/imageformatsd=S1",
                                  "set-config /main/capturesettings/continuousaf=Off",
                                  "set-config /main/capturesettings/focusmode=One Shot",
                                  "set-config /main/settings/capture=1",
                                  "set-config /main/settings/capturetarget=0"}));
    // Index 1 is the middle of the three Nikon commands that the table counts.
    EXPECT_EQ(gphotoSetupCommands(CameraVendor::nikon, false)[1],
              "set-config /main/imgsettings/imagesize=2784x1856");
}

// The two commands returned for Canon without flash account for the difference between the lists
// of 8 and 6. Other vendors get the same two, while an empty result means the exposure mode is
// left alone.
TEST(ProgramMode, OnlyWithoutFlashAndNeverForSonyOrNikon) {
    EXPECT_EQ(gphoto_set_program_mode(CameraVendor::other, false),
              gphoto_set_program_mode(CameraVendor::canon, false));
    EXPECT_EQ(gphoto_set_program_mode(CameraVendor::canon, false).size(), 2u);
    EXPECT_TRUE(gphoto_set_program_mode(CameraVendor::canon, true).empty());
    EXPECT_TRUE(gphoto_set_program_mode(CameraVendor::sony, false).empty());
    EXPECT_TRUE(gphoto_set_program_mode(CameraVendor::nikon, false).empty());
}

} // namespace
} // namespace nativecore::cameras
