/*
 * Derives the camera status from two sources: the listing of a scripted gphoto2 and the USB device
 * inventory. A model in the listing leads to a detected or MTP status, whereas an empty, late or
 * failed listing leaves the inventory to tell a wrong driver from no camera. The previous status
 * matters for a detected camera, whose running session must survive the check. Each table row
 * supplies these inputs to a fresh runtime and states the status expected back.
 */
#include "core/cameras/camera_detection.h"
#include "core/cameras/tests/gphoto_test_runtime.h"
#include "core/hardware/status_text.h"

#include <gtest/gtest.h>

namespace nativecore::cameras {
namespace {

using testing::TestRuntime;
using testing::usbDevice;

struct StatusCase {
    const char* name;
    // Pasted between the braces of the `auto_detect` object, so it must be JSON members without
    // braces of their own: `"cameras": []` becomes `{"auto_detect": {"cameras": []}}`.
    std::string autoDetect; // fields of the scenario's "auto_detect"
    std::vector<hardware::UsbDevice> devices;
    // Sets both `connected` and `previewing` of the previous status.
    bool previousConnected;
    std::string code;
    // Expected `status.name`; the `name` field above only labels the row.
    std::string name_;
    bool detected;
    // Also the expected value of `previewing`, since the two flags go together in these rows.
    bool connected;
    // The runtime folder is known only once the test runs, so the table cannot hold its path and
    // uses this flag instead.
    bool detailIsRuntime; // else the detail is expected to be detailText
    std::string detailText;
};

// GoogleTest finds this through the namespace of the argument and uses it in failure output;
// without it the struct would be printed as raw bytes.
void PrintTo(const StatusCase& c, std::ostream* os) {
    *os << c.name;
}

class GphotoCameraStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(GphotoCameraStatus, FromListingAndInventory) {
    const StatusCase& c = GetParam();
    auto runtime = TestRuntime::withFake(R"({"auto_detect": {)" + c.autoDetect + "}}");
    runtime->devices = c.devices;
    // Far shorter than the 60000 ms delay of `wrongDriverAfterATimeOut`, so that row reaches the
    // time limit after about two seconds. The other rows must answer within it.
    runtime->context.timings.autoDetect = std::chrono::milliseconds(2000);
    hardware::CameraStatus previous;
    previous.connected = c.previousConnected;
    previous.previewing = c.previousConnected;

    const auto status = gphoto_camera_status(runtime->context, previous);

    EXPECT_EQ(status.code, c.code);
    EXPECT_EQ(status.name, c.name_);
    EXPECT_EQ(status.detected, c.detected);
    EXPECT_EQ(status.connected, c.connected);
    // A session that was connected stays so only while the camera is detected:
    // `detectedKeepsTheSession` goes from true to true, `mtpMode` from true to false.
    EXPECT_EQ(status.previewing, c.connected);
    const std::string detail = c.detailIsRuntime ? runtime->root.string() : c.detailText;
    EXPECT_EQ(status.detail, detail);
    // The message is rebuilt from the code and the detail, so a change of wording in the status
    // texts needs no change in the table.
    EXPECT_EQ(status.message, hardware::status_text(c.code, detail).message);
}

// The hub carries the same false flag as the Canon, yet a row with the hub alone expects
// `camera.not_detected`. The flag by itself therefore does not make a device a camera on the wrong
// driver.
const auto canonMaker = usbDevice("Canon EOS 2000D", "VID_04A9&PID_32D9", false);
const auto nikonLibusbk = usbDevice("Nikon DSC D3500", "VID_04B0&PID_0440", true);
const auto hub = usbDevice("USB Hub", "VID_05E3&PID_0608", false);

// The `j` delimiter in the first row is needed because its JSON contains `)"`, which would end a
// plain raw string. A blank model still counts as detected, with an empty name. For the generic
// PTP entry the inventory supplies the name, reduced to "Nikon camera" rather than the full device
// name. An empty listing, a time-out and an error give the same wrong-driver status when the Canon
// is in the inventory.
INSTANTIATE_TEST_SUITE_P(
    Cases, GphotoCameraStatus,
    ::testing::Values(StatusCase{"mtpMode",
                                 R"j("cameras": [{"model": "Sony ILCE-7M3 (MTP MODE)"}])j",
                                 {},
                                 true,
                                 "camera.mtp_mode",
                                 "Sony ILCE-7M3 (MTP MODE)",
                                 false,
                                 false,
                                 false,
                                 "Sony ILCE-7M3 (MTP MODE)"},
                      StatusCase{"detectedKeepsTheSession",
                                 R"("cameras": [{"model": "Canon EOS 2000D"}])",
                                 {},
                                 true,
                                 "camera.detected",
                                 "Canon EOS 2000D",
                                 true,
                                 true,
                                 true,
                                 ""},
                      StatusCase{"detectedBlankModel",
                                 R"("cameras": [{"model": ""}])",
                                 {},
                                 false,
                                 "camera.detected",
                                 "",
                                 true,
                                 false,
                                 true,
                                 ""},
                      StatusCase{"genericPtpOnLibusbk",
                                 R"("cameras": [{"model": "USB PTP Class Camera"}])",
                                 {hub, nikonLibusbk},
                                 false,
                                 "camera.detected",
                                 "Nikon camera",
                                 true,
                                 false,
                                 true,
                                 ""},
                      StatusCase{"wrongDriver",
                                 R"("cameras": [])",
                                 {hub, canonMaker},
                                 true,
                                 "camera.wrong_driver",
                                 "Canon EOS 2000D",
                                 false,
                                 false,
                                 false,
                                 ""},
                      StatusCase{"wrongDriverAfterATimeOut",
                                 R"("delay_ms": 60000)",
                                 {canonMaker},
                                 true,
                                 "camera.wrong_driver",
                                 "Canon EOS 2000D",
                                 false,
                                 false,
                                 false,
                                 ""},
                      StatusCase{"wrongDriverAfterAnError",
                                 R"("stderr": "*** Error: PTP I/O error")",
                                 {canonMaker},
                                 false,
                                 "camera.wrong_driver",
                                 "Canon EOS 2000D",
                                 false,
                                 false,
                                 false,
                                 ""},
                      StatusCase{"notDetectedVanishedCamera",
                                 R"("cameras": [])",
                                 {hub},
                                 true,
                                 "camera.not_detected",
                                 "",
                                 false,
                                 false,
                                 false,
                                 ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The table tests run under the suite name `Cases/GphotoCameraStatus`, so this plain TEST can
// share the base name without mixing fixtures in one suite.
TEST(GphotoCameraStatus, MissingRuntimeFallsBackOnTheInventory) {
    auto runtime = TestRuntime::withFake("{}");
    // Removed after the runtime is built, so the context is otherwise complete and only the
    // program itself is absent.
    std::filesystem::remove(runtime->bin / "gphoto2");
    runtime->devices = {canonMaker};
    EXPECT_EQ(gphoto_camera_status(runtime->context, {}).code, "camera.wrong_driver");
}

} // namespace
} // namespace nativecore::cameras
