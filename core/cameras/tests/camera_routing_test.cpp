/*
 * Decides whether a camera goes to the Sony SDK backend or to gPhoto, from an INF text on disk and
 * a list of USB devices, and checks the answer and the log. A test writes the INF, fills `devices`
 * and then queries `routing()`, which remembers the product ids it has read and the lines it has
 * logged. The INF must therefore be in place before the first query that needs it, while `devices`
 * may be changed between queries and is looked at afresh.
 */
#include "core/cameras/camera_routing.h"
#include "core/cameras/tests/sony_fixture.h"

#include <fstream>
#include <gtest/gtest.h>

namespace nativecore::cameras::testing {
namespace {

using hardware::UsbDevice;

class RoutingTest : public SonyTest {
  protected:
    // Opening the stream truncates the file, so a second call replaces the earlier INF. The
    // temporary stream is closed at the end of the statement, so the text is on disk before
    // routing reads it.
    void inf(const std::string& text) {
        std::ofstream(driverFolder / "srcameradriver.inf") << text;
    }
};

// `sony` is the expected route and `body` the expected lookup result. The two are separate because
// a body can be found and still go to gPhoto, as in the `not_listed` row.
struct RouteCase {
    const char* name;
    std::string infText; // empty: no INF
    std::vector<UsbDevice> devices;
    bool sony;
    std::optional<SonyBody> body;
};

class RouteTest : public RoutingTest, public ::testing::WithParamInterface<RouteCase> {};

// The entries mix upper and lower case, add an interface suffix (`&MI_00`) and name 0CCC twice.
// The distinct ids in it are 0CCC, 0D9F and 0F0D.
const char* listed = "[Models]\n%A%=Install,USB\\VID_054C&PID_0CCC\n"
                     "%B%=Install,usb\\vid_054c&pid_0d9f&MI_00\n"
                     "%C%=Install,USB\\VID_054C&PID_0F0D\n"
                     "%D%=Install,USB\\VID_054C&PID_0CCC\n";

TEST_P(RouteTest, RoutesByTheListedProductId) {
    const RouteCase& row = GetParam();
    // An empty text leaves the file absent, which is a different situation from an INF that exists
    // but lists nothing.
    if (!row.infText.empty()) {
        inf(row.infText);
    }
    devices = row.devices;
    EXPECT_EQ(routing().find_sony_body(), row.body);
    EXPECT_EQ(routing().route_camera_backend(), row.sony);
}

// The driver flag is reported but does not change the route: 0CCC goes to the SDK with true and
// with false. 0F0D is refused although the INF lists it. A blank or generic name becomes "Sony
// camera". In the composite row the parent comes first with the unlisted 0AAA, so taking it would
// give gPhoto; the expected SDK route depends on passing over it to the 0CCC node.
INSTANTIATE_TEST_SUITE_P(
    Bodies, RouteTest,
    ::testing::Values(RouteCase{"listed_on_driver",
                                listed,
                                {sonyNode("ILCE-7M4", "0CCC", true)},
                                true,
                                SonyBody{"ILCE-7M4", "0CCC", true, true}},
                      RouteCase{"listed_lower_case_in_inf",
                                listed,
                                {sonyNode("ZV-E10", "0D9F", true)},
                                true,
                                SonyBody{"ZV-E10", "0D9F", true, true}},
                      RouteCase{"listed_on_another_driver",
                                listed,
                                {sonyNode("ILCE-7M4", "0CCC", false)},
                                true,
                                SonyBody{"ILCE-7M4", "0CCC", false, true}},
                      RouteCase{"never_0F0D",
                                listed,
                                {sonyNode("ILCE-6000", "0F0D", true)},
                                false,
                                SonyBody{"ILCE-6000", "0F0D", true, false}},
                      RouteCase{"not_listed",
                                listed,
                                {sonyNode("DSC-RX100", "0AAA", true)},
                                false,
                                SonyBody{"DSC-RX100", "0AAA", true, false}},
                      RouteCase{"no_inf",
                                "",
                                {sonyNode("ILCE-7M4", "0CCC", true)},
                                false,
                                SonyBody{"ILCE-7M4", "0CCC", true, false}},
                      RouteCase{"remote_control_name",
                                listed,
                                {sonyNode("Sony Remote Control Camera", "0CCC", true)},
                                true,
                                SonyBody{"Sony camera", "0CCC", true, true}},
                      RouteCase{"blank_name",
                                listed,
                                {sonyNode("  ", "0CCC", true)},
                                true,
                                SonyBody{"Sony camera", "0CCC", true, true}},
                      RouteCase{"composite_parent_skipped",
                                listed,
                                {sonyNode("USB Composite Device", "0AAA", false, "USBCCGP"),
                                 sonyNode("ILCE-7M4", "0CCC", true)},
                                true,
                                SonyBody{"ILCE-7M4", "0CCC", true, true}},
                      RouteCase{"no_sony", listed, {}, false, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RoutingTest, ProductIdsAreReadOnceWithoutDuplicates) {
    // G is not a hexadecimal digit, so 12G4 must not appear among the ids, and the second 0CCC
    // entry must not add another element.
    inf(std::string(listed) + "%E%=Install,USB\\VID_054C&PID_12G4\n");
    devices = {sonyNode("ILCE-7M4", "0CCC", true)};
    EXPECT_EQ(routing().load_sony_product_ids(),
              (std::vector<std::string>{"0CCC", "0D9F", "0F0D"}));
    EXPECT_EQ(logCount("sony SDK product ids from "), 1u);
    EXPECT_TRUE(logHas(": 0CCC,0D9F,0F0D"));
    inf("[Models]\n"); // an INF that changes later is seen only after a restart
    // The INF now lists no product, so true is possible only if the ids from the first reading are
    // still in use.
    EXPECT_TRUE(routing().route_camera_backend());
}

TEST_F(RoutingTest, MissingInfIsLoggedOnceAndOnlyWhenASonyIsPresent) {
    // No device has been added yet, so the absent INF must not be reported. The later calls have a
    // Sony body and together produce one line.
    routing().route_camera_backend();
    EXPECT_FALSE(logHas("sony driver INF"));
    devices = {sonyNode("ILCE-7M4", "0CCC", true)};
    routing().route_camera_backend();
    routing().route_camera_backend();
    EXPECT_EQ(logCount("sony driver INF not found; every Sony body will use the gPhoto path"), 1u);
}

TEST_F(RoutingTest, UnreadableInfIsLoggedWithItsPath) {
    // The bytes FF and FE cannot occur in UTF-8. The valid-looking 0CCC before them must not be
    // used either, so the body goes to gPhoto.
    inf("VID_054C&PID_0CCC \xFF\xFE");
    devices = {sonyNode("ILCE-7M4", "0CCC", true)};
    EXPECT_FALSE(routing().route_camera_backend());
    EXPECT_TRUE(
        logHas("sony driver INF unreadable at " + (driverFolder / "srcameradriver.inf").string()));
}

TEST_F(RoutingTest, EachRoutingLineIsLoggedOnce) {
    inf(listed);
    devices = {sonyNode("ILCE-7M4", "0CCC", true)};
    routing().route_camera_backend();
    routing().route_camera_backend();
    const std::string line = "sony camera routed to Camera Remote SDK backend: name=ILCE-7M4 "
                             "pid=0CCC on_sony_driver=true";
    EXPECT_EQ(logCount(line), 1u);

    devices.clear(); // gone and back: the same line is not written again
    routing().route_camera_backend();
    devices = {sonyNode("ILCE-7M4", "0CCC", true)};
    routing().route_camera_backend();
    EXPECT_EQ(logCount(line), 1u);

    // Name and product id are unchanged, but the driver flag alters the text of the line, so it
    // counts as new and is logged.
    devices = {sonyNode("ILCE-7M4", "0CCC", false)};
    routing().route_camera_backend();
    EXPECT_EQ(logCount("sony camera routed to Camera Remote SDK backend: name=ILCE-7M4 pid=0CCC "
                       "on_sony_driver=false"),
              1u);
    devices = {sonyNode("DSC-RX100", "0AAA", true)};
    routing().route_camera_backend();
    EXPECT_TRUE(logHas("sony camera routed to gPhoto backend: name=DSC-RX100 pid=0AAA"));
}

// Reading the system clock first gives a lower bound for the result. A value in seconds would be
// about a thousand times too small and fail it, while the 60000 ms upper bound leaves room for a
// slow machine.
TEST(RoutingClock, MillisecondsSince1970) {
    const auto before = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    const auto now = now_unix_ms();
    EXPECT_GE(now, static_cast<std::uint64_t>(before));
    EXPECT_LT(now, static_cast<std::uint64_t>(before) + 60000);
}

} // namespace
} // namespace nativecore::cameras::testing
