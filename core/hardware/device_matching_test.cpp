/*
 * Checks the camera recognition rules by feeding literal device nodes, model names, driver texts
 * and version strings to the matching functions and comparing the exact answers. Most tests are
 * tables walked by a loop, with the input or its index streamed into the failure message so that a
 * broken row can be found. The near misses matter as much as the hits, because they fix where a
 * match must stop. The tests share no state, so they can run in any order; only the driver file
 * search touches the disk, in a temporary folder.
 */
#include "core/hardware/device_matching.h"
#include "platform/scoped_temp_folder.h"

#include <fstream>
#include <gtest/gtest.h>

namespace nativecore::hardware {
namespace {

// The arguments are the name, the device class, the driver service and the instance id, in that
// order. The trailing empty braces leave the last member at its default.
UsbDevice device(std::string name, std::string cls, std::string service, std::string id) {
    return {std::move(name), std::move(cls), std::move(service), std::move(id), {}};
}

TEST(DeviceMatchingTest, VendorIdsMatchInAnyLetterCase) {
    struct Case {
        std::string id;
        std::vector<std::string> vendors;
        bool match;
    };
    // Letter case is ignored on both sides: a lower-case id meets the upper-case list, and the
    // lower-case "04a9" meets an upper-case id. The match is tied to the start of the id, so
    // "XUSB\VID_04A9" fails although it contains "USB\VID_04A9". An empty vendor list matches
    // nothing.
    const std::vector<Case> cases{
        {"usb\\vid_04a9&pid_3294\\1", cameraVendorIds, true},
        {"USB\\VID_04A9&PID_3294\\1", {"04a9"}, true},
        {"USB\\VID_04B0&PID_0001", cameraVendorIds, true},
        {"USB\\VID_04A9&PID_3294", sonyVendorIds, false},
        {"USB\\VID_04A9&PID_3294", {}, false},
        {"HID\\VID_04A9&PID_3294", cameraVendorIds, false},
        {"XUSB\\VID_04A9", cameraVendorIds, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(has_usb_vid(c.id, c.vendors), c.match) << c.id;
    }
}

TEST(DeviceMatchingTest, LibusbkBindingByClassOrServiceExactly) {
    struct Case {
        UsbDevice device;
        bool libusbk;
    };
    // Either the class or the service is enough, which is why the first row passes with WinUSB as
    // its service. Both are compared as whole texts without regard to case, so an added "My " in
    // front or "2" behind spoils the match.
    const std::vector<Case> cases{
        {device("", "libusbK USB Devices", "WinUSB", ""), true},
        {device("", "LIBUSBK USB DEVICES", "", ""), true},
        {device("", "libusbk devices", "", ""), true},
        {device("", "", "LibUsbK", ""), true},
        {device("", "My libusbK USB Devices", "WinUSB", ""), false},
        {device("", "", "libusbK2", ""), false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(is_libusbk_device(cases[i].device), cases[i].libusbk) << "case " << i;
    }
}

TEST(DeviceMatchingTest, LibusbkCameraVendorTakesTheFirstBoundCamera) {
    const auto nikon =
        device("Nikon", "libusbK USB Devices", "libusbK", "USB\\VID_04B0&PID_0440\\1");
    const auto canon = device("Canon", "", "libusbK", "USB\\VID_04A9&PID_3294\\2");
    const auto canonOwnDriver = device("Canon", "Image", "usbscan", "USB\\VID_04A9&PID_3294\\2");
    const auto otherOnLibusbk = device("Pad", "", "libusbK", "USB\\VID_1234&PID_0001\\3");
    // The order of the devices decides, not that of cameraVendorIds: Canon's 04A9 comes first in
    // that list, yet the Nikon node stands earlier here and wins. The pad is bound to libusbK but
    // has an unlisted vendor, so it is passed over instead of being answered as other.
    EXPECT_EQ(libusbk_camera_vendor({otherOnLibusbk, nikon, canon}), CameraVendor::nikon);
    // A camera's vendor id alone does not count while the node is bound to another driver, here
    // usbscan.
    EXPECT_EQ(libusbk_camera_vendor({canonOwnDriver}), std::nullopt);
    EXPECT_EQ(libusbk_camera_vendor({}), std::nullopt);
}

TEST(DeviceMatchingTest, SonyNodesLeaveOutTheCompositeParent) {
    // The parent carries the same vendor and product id as the camera's own node, so a filter on
    // ids alone would return the camera twice.
    const auto parent =
        device("USB Composite Device", "USB", "USBCCGP", "USB\\VID_054C&PID_0CCC\\S");
    const auto camera = device("ILCE-7M4", "", "WUDFRd", "USB\\VID_054C&PID_0CCC&MI_00\\7&1");
    const auto canon = device("Canon", "", "", "USB\\VID_04A9&PID_3294\\2");
    EXPECT_EQ(sony_usb_devices({canon, parent, camera}), std::vector<UsbDevice>{camera});
}

TEST(DeviceMatchingTest, ProductIdFromTheFirstPidOnly) {
    // A product id is four hexadecimal digits, returned in upper case. In the third row the first
    // "PID_" is followed by "0CCX", and the search does not move on to the valid "PID_1234" behind
    // it.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {"USB\\VID_054C&PID_0ccc\\1", "0CCC"},
        {"USB\\VID_054C&PID_0CC", std::nullopt},
        {"USB\\VID_054C&PID_0CCX&PID_1234", std::nullopt},
        {"USB\\VID_054C", std::nullopt},
        {"usb\\vid_054c&pid_0a1b&mi_00", "0A1B"},
    };
    for (const auto& [id, expected] : cases) {
        EXPECT_EQ(usb_product_id(id), expected) << id;
    }
}

TEST(DeviceMatchingTest, CameraLikeNamesAnywhereInTheName) {
    const std::vector<std::pair<std::string, bool>> cases{
        {"Integrated Camera", true},
        {"Canon EOS R6", true},
        {"NIKON DSC D750", true},
        {"FUJIFILM X-T4", true},
        {"Leosphere sensor", true}, // "eos" inside a word
        {"OLYMPUS E-M1", true},
        {"Panasonic DC-S5", true},
        {"SONY", true},
        {"USB Keyboard", false},
        {"", false},
    };
    for (const auto& [name, like] : cases) {
        // Class, service and id stay empty, so the name alone has to carry the decision.
        EXPECT_EQ(is_camera_like_device(device(name, "", "", "")), like) << name;
    }
}

TEST(DeviceMatchingTest, VendorFromModelInTheRulesOrder) {
    // The third row names two makers: Canon wins although Sony stands first in the text, so the
    // order of the rules counts and not the position of the words. An empty or unlisted name gives
    // other.
    const std::vector<std::pair<std::string, CameraVendor>> cases{
        {"Nikon DSC D750", CameraVendor::nikon},
        {"Fuji X-T4", CameraVendor::other},
        {"Sony Alpha by Canon", CameraVendor::canon},
        {"SONY ILCE-7M3", CameraVendor::sony},
        {"", CameraVendor::other},
    };
    for (const auto& [model, vendor] : cases) {
        EXPECT_EQ(camera_vendor_from_model(model), vendor) << model;
    }
}

TEST(DeviceMatchingTest, GenericPtpNameTakesTheVendorsName) {
    const std::string generic = "USB PTP Class Camera";
    EXPECT_EQ(ptp_camera_display_name(generic, CameraVendor::canon), "Canon camera");
    EXPECT_EQ(ptp_camera_display_name(generic, CameraVendor::sony), "Sony camera");
    EXPECT_EQ(ptp_camera_display_name(generic, CameraVendor::nikon), "Nikon camera");
    EXPECT_EQ(ptp_camera_display_name(generic, CameraVendor::other), generic);
    // The generic name is compared with its letter case, so this spelling passes through
    // unchanged. A specific model is kept as well, even when the vendor given does not fit it.
    EXPECT_EQ(ptp_camera_display_name("USB PTP class camera", CameraVendor::canon),
              "USB PTP class camera");
    EXPECT_EQ(ptp_camera_display_name("Canon EOS R6", CameraVendor::nikon), "Canon EOS R6");
}

TEST(DeviceMatchingTest, SonyDriverInfInTheFirstFolderThatHasIt) {
    const platform::ScopedTempFolder folder("inf-folders");
    const auto& root = folder.path();
    std::filesystem::create_directories(root / "a");
    std::filesystem::create_directories(root / "b");
    std::filesystem::create_directories(root / "c/srcameradriver.inf"); // a folder counts too
    // The temporary stream is destroyed at the end of the statement, which writes and closes the
    // file before the search runs.
    std::ofstream(root / "b/srcameradriver.inf") << "x";
    // A folder that does not exist and one without the file are both skipped without an error.
    // Both b and c would match here, so the answer shows that the earlier one is taken.
    EXPECT_EQ(find_sony_driver_inf({root / "missing", root / "a", root / "b", root / "c"}),
              root / "b/srcameradriver.inf");
    EXPECT_EQ(find_sony_driver_inf({root / "c", root / "b"}), root / "c/srcameradriver.inf");
    EXPECT_EQ(find_sony_driver_inf({root / "a"}), std::nullopt);
}

TEST(DeviceMatchingTest, InfProductIdsInOrderOfFirstAppearance) {
    // 0CCC occurs three times, once with an interface suffix, but is reported once. 0d9f comes
    // back in upper case, while the id with an X and the one of another vendor are dropped. The
    // text ends in the middle of an id, so the parser must not read four digits past the end.
    const std::string inf = "[Devices]\n%A%=Install, USB\\VID_054C&PID_0CCC\n"
                            "%B%=Install, USB\\VID_054C&PID_0CCC&MI_00\n"
                            "%C%=Install, usb\\vid_054c&pid_0d9f\n"
                            "%D%=Install, USB\\VID_054C&PID_0CCC\n"
                            "%E%=Install, USB\\VID_054C&PID_0CX1\n"
                            "%F%=Install, USB\\VID_04A9&PID_1111\n"
                            "end USB\\VID_054C&PID_12";
    EXPECT_EQ(parse_inf_product_ids(inf), (std::vector<std::string>{"0CCC", "0D9F"}));
    EXPECT_TRUE(parse_inf_product_ids("").empty());
}

TEST(DeviceMatchingTest, VersionNumbersAndTheirOrder) {
    using V = std::vector<std::uint64_t>;
    // The text is split at the dots, and a part that is not a number as a whole counts as 0, so
    // "10-beta" gives 0 and not 10. A leading plus is accepted, a minus is not. The largest 64-bit
    // value is kept, and one more overflows to 0. Empty parts also count, so even an empty text
    // yields one number.
    const std::vector<std::pair<std::string, V>> cases{
        {"2.5.10", {2, 5, 10}},
        {"2.5.10-beta", {2, 5, 0}},
        {"", {0}},
        {"1..2", {1, 0, 2}},
        {".1.", {0, 1, 0}},
        {"+7.-1.+", {7, 0, 0}},
        {"18446744073709551615.18446744073709551616", {18446744073709551615ull, 0}},
        {"1 .2", {0, 2}},
    };
    for (const auto& [text, numbers] : cases) {
        EXPECT_EQ(parse_version_numbers(text), numbers) << text;
    }
    // Comparing the numbers puts 10 above 9, where comparing the texts would order these two the
    // other way round.
    EXPECT_GT(parse_version_numbers("2.5.10"), parse_version_numbers("2.5.9"));
    // Vectors compare element by element and a shorter prefix is the smaller one, so "2.5" and
    // "2.5.0" are not equal.
    EXPECT_LT(parse_version_numbers("2.5"), parse_version_numbers("2.5.0"));
}

} // namespace
} // namespace nativecore::hardware
