/*
 * Checks how camera text and USB inventories become a model name, a vendor label, a camera-like
 * device and a driver code. The listing and driver checks are tables of cases; the other two call
 * the function directly. The inventories are built by hand with usbDevice, so no camera is needed.
 */
#include "core/cameras/camera_detection.h"
#include "core/cameras/tests/gphoto_test_runtime.h"

#include <gtest/gtest.h>

namespace nativecore::cameras {
namespace {

using testing::usbDevice;

// Put before the listings so that the headerOnly case shows neither the titles nor the dashes
// count as a camera.
const std::string header = "Model                          Port\n"
                           "----------------------------------------------------------\n";

// An empty model and no model differ: nullopt means that no camera row was found, "" that a row
// had a port but a blank name.
struct ListingCase {
    const char* name;
    std::string listing;
    std::optional<std::string> model;
};

// GoogleTest finds this by the argument's namespace and prints the case name instead of the whole
// value.
void PrintTo(const ListingCase& c, std::ostream* os) {
    *os << c.name;
}

class AutoDetectListing : public ::testing::TestWithParam<ListingCase> {};

TEST_P(AutoDetectListing, GivesTheFirstCameraModel) {
    EXPECT_EQ(parse_auto_detect_model(GetParam().listing), GetParam().model);
}

// Padding of spaces and tabs is trimmed from the model, CRLF is accepted, and the last row may
// lack its newline. A row without a port is passed over, not taken as the end of the list.
INSTANTIATE_TEST_SUITE_P(
    Listings, AutoDetectListing,
    ::testing::Values(
        ListingCase{"headerOnly", header, std::nullopt},
        ListingCase{"oneCamera", header + "Canon EOS 2000D                usb:001,004\n",
                    "Canon EOS 2000D"},
        ListingCase{"firstOfTwo",
                    header + "Nikon DSC D3500 \t usb:001,005\r\nCanon EOS 2000D usb:001,004\n",
                    "Nikon DSC D3500"},
        ListingCase{"blankModel", header + "        usb:001,004\n", ""},
        ListingCase{"lineWithoutPortSkipped", header + "something else\nSony A7 usb:002,001",
                    "Sony A7"},
        ListingCase{"empty", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GenericModel, VendorLabelOnlyForASupportedBodyOnLibusbk) {
    const std::string generic = "USB PTP Class Camera";
    const auto nikonLibusbk = usbDevice("Nikon DSC", "VID_04B0&PID_0440", true);
    const auto nikonMaker = usbDevice("Nikon DSC", "VID_04B0&PID_0440", false);
    const auto mouse = usbDevice("Mouse", "VID_046D&PID_C077", true);
    EXPECT_EQ(refine_generic_camera_model(generic, {nikonLibusbk}), "Nikon camera");
    EXPECT_EQ(refine_generic_camera_model(generic, {nikonMaker}), generic);
    // Neither device qualifies: the mouse is on libusbK but of another vendor, the Nikon is
    // supported but on its maker's driver.
    EXPECT_EQ(refine_generic_camera_model(generic, {mouse, nikonMaker}), generic);
    // The ids match in lower case too, and the first qualifying device decides, so Canon wins over
    // the Nikon after it.
    EXPECT_EQ(refine_generic_camera_model(
                  generic, {usbDevice("x", "vid_04a9&pid_32d9", true), nikonLibusbk}),
              "Canon camera");
    // A specific model is returned unchanged even when another vendor's body is on libusbK.
    EXPECT_EQ(refine_generic_camera_model("Canon EOS 2000D", {nikonLibusbk}), "Canon EOS 2000D");
}

// List order decides: the Fujifilm precedes the Canon and is returned, while the hub before it is
// passed over.
TEST(CameraLikeDevice, FirstMatchingFriendlyName) {
    EXPECT_EQ(find_camera_like_device({usbDevice("Hub", "VID_05E3&PID_0608", false),
                                       usbDevice("FUJIFILM X-T4", "VID_04CB&PID_02DD", false),
                                       usbDevice("Canon EOS", "VID_04A9&PID_32D9", false)}),
              "FUJIFILM X-T4");
    EXPECT_EQ(find_camera_like_device({usbDevice("Hub", "VID_05E3&PID_0608", false)}),
              std::nullopt);
}

struct DriverCase {
    const char* name;
    std::vector<hardware::UsbDevice> devices;
    std::string code;
};

void PrintTo(const DriverCase& c, std::ostream* os) {
    *os << c.name;
}

class DriverCode : public ::testing::TestWithParam<DriverCase> {};

TEST_P(DriverCode, FromTheSupportedBodies) {
    EXPECT_EQ(usb_camera_driver_code(GetParam().devices), GetParam().code);
}

// One supported body on libusbK is enough for "mivobox", even after a Sony on its maker's driver;
// "dslrbooth" is left for supported bodies with none on libusbK. A Fujifilm on libusbK still
// counts as "absent".
INSTANTIATE_TEST_SUITE_P(
    Inventories, DriverCode,
    ::testing::Values(DriverCase{"none", {}, "absent"},
                      DriverCase{"onlyOtherMakers",
                                 {usbDevice("Fuji camera", "VID_04CB&PID_02DD", true)},
                                 "absent"},
                      DriverCase{"canonOnLibusbkSonyOnMakerDriver",
                                 {usbDevice("Sony", "VID_054C&PID_0D9F", false),
                                  usbDevice("Canon", "VID_04A9&PID_32D9", true)},
                                 "mivobox"},
                      DriverCase{"makerDriverOnly",
                                 {usbDevice("Nikon", "VID_04B0&PID_0440", false)},
                                 "dslrbooth"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace nativecore::cameras
