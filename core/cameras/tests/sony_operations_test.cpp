/*
 * Drives SonyBackend's operations from outside and checks the status, frame or photo they return
 * together with the commands that reached the helper. Most tests script the fake helper, call the
 * back end and read the journal, whose lines carry the number of the helper start. That number
 * tells a reused session from a new one. Tests about overlapping operations hold a reply back with
 * a gate file, so the moment of overlap does not depend on timing. The status tests at the end
 * need no helper, just USB nodes.
 */
#include "core/cameras/tests/sony_fixture.h"
#include "core/hardware/boundary_records.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

namespace nativecore::cameras::testing {
namespace {

using hardware::CameraStatus;

// One scripted reply of one line. Several of these in a command's list answer successive sends of
// that command.
json ok(const std::string& line) {
    return {{"lines", {line}}};
}
// The text is what follows the tab, and it is this text that the back end turns into a status
// code.
json err(const std::string& text) {
    return {{"lines", {"ERR\t" + text}}};
}

class SonyOperationsTest : public SonyTest {
  protected:
    // A frame file the helper names in its PREVIEW replies.
    std::string frame(const std::string& name, const std::string& bytes) {
        // The stream is a temporary that closes at the end of the statement, so the bytes are on
        // disk before the path is returned. They need not be a JPEG, since the tests compare them
        // as plain text.
        std::ofstream(file(name), std::ios::binary) << bytes;
        return file(name).string();
    }
    // Compares line ends: "1 PREVIEW" has 9 characters and the command 7, so the comparison starts
    // at 2, behind the start number. Lines from all helper starts count. Pass the full command, as
    // "ON" would match "1 STUDIO_FLASH_ON" too.
    std::vector<std::string> sent(const std::string& command) const {
        std::vector<std::string> lines;
        for (const auto& line : journal()) {
            if (line.size() > command.size() &&
                line.compare(line.size() - command.size(), command.size(), command) == 0) {
                lines.push_back(line);
            }
        }
        return lines;
    }
};

// The setting is stored before connecting, and no call to studioFlash() follows. The journal is
// compared as a whole, so it also proves the order: the flash command may go out only after
// CONNECT succeeded.
TEST_F(SonyOperationsTest, ConnectNamesTheCameraAndAppliesTheStoredStudioFlash) {
    studioFlashSetting = true;
    useFakeHelper(json::array({{{"replies", {{"CONNECT", {ok("OK\tCONNECT\tILCE-7M4")}}}}}}));
    const CameraStatus status = backend().connect(CameraStatus{});
    EXPECT_EQ(status.code, "camera.sony_session_opened");
    EXPECT_EQ(status.name, "ILCE-7M4");
    EXPECT_TRUE(status.detected);
    EXPECT_TRUE(status.connected);
    EXPECT_EQ(journal(), (std::vector<std::string>{"1 <start>", "1 CONNECT", "1 STUDIO_FLASH_ON"}));
}

struct NameCase {
    const char* name;
    const char* reply;
    const char* cameraName;
};

class SonyConnectNameTest : public SonyOperationsTest,
                            public ::testing::WithParamInterface<NameCase> {};

TEST_P(SonyConnectNameTest, CameraNameComesFromTheThirdField) {
    useFakeHelper(json::array({{{"replies", {{"CONNECT", {ok(GetParam().reply)}}}}}}));
    EXPECT_EQ(backend().connect(CameraStatus{}).name, GetParam().cameraName);
}

// An empty third field is still a field and gives an empty name. The general name "Sony camera" is
// used only when the reply has just two fields.
INSTANTIATE_TEST_SUITE_P(Names, SonyConnectNameTest,
                         ::testing::Values(NameCase{"model", "OK\tCONNECT\tILCE-7C", "ILCE-7C"},
                                           NameCase{"empty_field", "OK\tCONNECT\t", ""},
                                           NameCase{"two_fields", "OK\tCONNECT", "Sony camera"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ErrorCase {
    const char* name;
    const char* text;
    const char* code;
    // Empty where the code alone says what happened, otherwise the helper's own text.
    const char* detail;
};

class SonyErrorCodeTest : public SonyOperationsTest,
                          public ::testing::WithParamInterface<ErrorCase> {};

// The status passed in is detected, connected and named, so the result shows what a failure
// touches: the name and detection are carried over, while connected is cleared. The log keeps the
// raw text even where the detail is empty.
TEST_P(SonyErrorCodeTest, ConnectFailureCarriesTheCodeOfItsText) {
    const ErrorCase& row = GetParam();
    useFakeHelper(json::array({{{"replies", {{"CONNECT", {err(row.text)}}}}}}));
    CameraStatus current;
    current.name = "before";
    current.detected = true;
    current.connected = true;
    const CameraStatus status = backend().connect(current);
    EXPECT_EQ(status.code, row.code);
    EXPECT_EQ(status.detail, row.detail);
    EXPECT_EQ(status.name, "before");
    EXPECT_TRUE(status.detected);
    EXPECT_FALSE(status.connected);
    EXPECT_TRUE(logHas(std::string("sony camera operation failed: ") + row.text));
}

// Two different texts lead to the same code for a camera that is not connected. A text without a
// code of its own falls to camera.sony_error and is passed on as the detail, so it is not lost to
// the operator.
INSTANTIATE_TEST_SUITE_P(
    Codes, SonyErrorCodeTest,
    ::testing::Values(ErrorCase{"no_session", "No Sony camera session is connected.",
                                "camera.sony_not_connected", ""},
                      ErrorCase{"no_camera", "No Sony Camera Remote SDK camera found.",
                                "camera.sony_not_connected", ""},
                      ErrorCase{"timed_out", "Sony camera connection timed out.",
                                "camera.sony_not_responding", ""},
                      ErrorCase{"other", "Sony camera did not connect.", "camera.sony_error",
                                "Sony camera did not connect."}),
    [](const auto& info) { return std::string(info.param.name); });

// No helper was linked into the test's folder, so the operation fails before any process starts.
// The failure comes back as an ordinary status.
TEST_F(SonyOperationsTest, MissingHelperIsASonyError) {
    const CameraStatus status = backend().connect(CameraStatus{});
    EXPECT_EQ(status.code, "camera.sony_error");
    EXPECT_EQ(status.detail, "Sony camera support is not installed. Reinstall Mivobox with the "
                             "Sony Camera Remote SDK component.");
}

// Starting the preview already fetches a frame to prove that live view works. That frame is kept
// for the first previewFrame(), and the second call is the one that sends a new PREVIEW.
TEST_F(SonyOperationsTest, FirstFrameComesFromTheStartOfPreview) {
    const auto first = frame("lv1.jpg", "first-frame");
    const auto second = frame("lv2.jpg", "second-frame");
    useFakeHelper(json::array(
        {{{"replies",
           {{"PREVIEW", {ok("OK\tPREVIEW\t" + first), ok("OK\tPREVIEW\t" + second)}}}}}}));
    backend().connect(CameraStatus{});
    const CameraStatus status = backend().startPreview(CameraStatus{});
    EXPECT_EQ(status.code, "camera.sony_preview_started");
    EXPECT_TRUE(status.previewing);

    auto one = backend().previewFrame();
    ASSERT_TRUE(one);
    EXPECT_EQ(std::string(one->jpeg_bytes.begin(), one->jpeg_bytes.end()), "first-frame");
    EXPECT_EQ(sent("PREVIEW").size(), 1u) << "the stored frame is handed out without a command";
    auto two = backend().previewFrame();
    ASSERT_TRUE(two);
    EXPECT_EQ(std::string(two->jpeg_bytes.begin(), two->jpeg_bytes.end()), "second-frame");
    EXPECT_EQ(two->mime_type, "image/jpeg");
    EXPECT_EQ(sent("PREVIEW").size(), 2u);
    // Unlike the JPEG of a capture, which is deleted once saved, a live-view file is left to the
    // helper.
    EXPECT_TRUE(std::filesystem::exists(second)) << "the live-view file stays";
}

// A started helper would write its "<start>" line, so an empty journal shows that polling for
// frames does not launch one.
TEST_F(SonyOperationsTest, FrameWithoutSessionStartsNoHelper) {
    useFakeHelper(json::array({json::object()}));
    EXPECT_FALSE(backend().previewFrame());
    EXPECT_TRUE(journal().empty());
}

TEST_F(SonyOperationsTest, FrameWhileAnotherOperationHoldsTheSessionIsNoFrame) {
    const auto lv = frame("lv.jpg", "frame");
    const auto gate = file("autofocus-may-end");
    // Far longer than the wait for the gate, so the autofocus cannot time out and release the
    // session early.
    context.timings.autofocus = milliseconds(60000);
    useFakeHelper(json::array(
        {{{"replies",
           {{"PREVIEW", {ok("OK\tPREVIEW\t" + lv)}},
            {"AUTOFOCUS", {{{"waitForFile", gate.string()}, {"lines", {"OK\tAUTOFOCUS"}}}}}}}}}));
    backend().connect(CameraStatus{});
    // Returns at once and runs on a thread of its own, so the command may not have been sent yet.
    // The loop below waits up to 30 seconds for it to appear in the journal.
    backend().autofocus();
    // The autofocus thread holds the session until the helper answers, which it does only once
    // the test opens the gate.
    for (int i = 0; i < 3000 && sent("AUTOFOCUS").empty(); ++i) {
        std::this_thread::sleep_for(milliseconds(10));
    }
    ASSERT_EQ(sent("AUTOFOCUS").size(), 1u);
    backend().autofocus(); // dropped: one run at a time
    // The call has to give up instead of waiting: the gate is still closed, and this thread is the
    // one that opens it. The preview was not started, so there is no stored frame to hand out
    // either.
    EXPECT_FALSE(backend().previewFrame());
    EXPECT_TRUE(sent("PREVIEW").empty());
    std::ofstream(gate) << "";
    // The thread must be done before the log is read, because the completion line is written at
    // the end of the run.
    while (backend().autofocusRunning()) {
        std::this_thread::sleep_for(milliseconds(10));
    }
    EXPECT_EQ(sent("AUTOFOCUS").size(), 1u);
    EXPECT_TRUE(logHas("sony preview autofocus completed"));
}

TEST_F(SonyOperationsTest, PreviewFailuresReconnectFromTheThirdAtMostEveryTenSeconds) {
    // A reconnect needs a body that routing gives to Sony, so this test needs the INF and the
    // libusbK node.
    presentSupportedBody();
    const auto lv = frame("lv.jpg", "frame");
    const auto again = frame("again.jpg", "reconnected-frame");
    // Each entry is one helper start, so the order here must follow the order of connects and
    // reconnects below.
    useFakeHelper(json::array({
        // 1: the session that degrades.
        {{"replies",
          {{"PREVIEW",
            {ok("OK\tPREVIEW\t" + lv), err("Sony camera returned an empty live-view "
                                           "image.")}}}}},
        // 2: the first reconnect, which fails.
        {{"replies", {{"CONNECT", {err("Sony camera did not connect.")}}}}},
        // 3: connected again by the operator; its frames fail too.
        {{"replies", {{"PREVIEW", {err("Sony camera returned an empty live-view image.")}}}}},
        // 4: the second reconnect, which works.
        {{"replies", {{"PREVIEW", {ok("OK\tPREVIEW\t" + again)}}}}},
    }));
    backend().connect(CameraStatus{});
    backend().startPreview(CameraStatus{});
    ASSERT_TRUE(backend().previewFrame()); // the start's frame

    // The scripted error is now reached, as the start of the preview used up the good reply.
    // Logging just the first failure keeps a broken live view from filling the log.
    EXPECT_FALSE(backend().previewFrame()); // first failure: logged
    EXPECT_EQ(logCount("sony preview failed: "), 1u);
    EXPECT_FALSE(backend().previewFrame()); // second: silent
    EXPECT_EQ(logCount("sony preview failed: "), 1u);
    EXPECT_FALSE(logHas("reconnecting helper"));

    // The clock stands at 1000 and no reconnect came before, so the ten-second limit does not hold
    // this one back. The failed attempt still counts for the limit.
    EXPECT_FALSE(backend().previewFrame()); // third: reconnects, and that fails
    EXPECT_EQ(logCount("sony preview session degraded; reconnecting helper"), 1u);
    EXPECT_TRUE(logHas("sony preview reconnect failed: Sony camera did not connect."));
    EXPECT_FALSE(backend().sessionOpen());

    backend().connect(CameraStatus{}); // helper 3
    // 10999 is 9999 ms after the reconnect at 1000, one short of the limit.
    clockMs = 1000 + 9999;
    EXPECT_FALSE(backend().previewFrame()); // within 10 s of the last reconnect: none
    EXPECT_EQ(logCount("reconnecting helper"), 1u);

    // Exactly 10000 ms have passed, which is enough. Helper 3 has failed just twice by now, so the
    // operator's connect did not start the count of three again.
    clockMs = 1000 + 10000;
    // The call that reconnects also delivers the new session's frame, so the viewer does not lose
    // a further round.
    auto reconnected = backend().previewFrame();
    ASSERT_TRUE(reconnected);
    EXPECT_EQ(std::string(reconnected->jpeg_bytes.begin(), reconnected->jpeg_bytes.end()),
              "reconnected-frame");
    EXPECT_EQ(logCount("reconnecting helper"), 2u);
    EXPECT_TRUE(logHas("sony preview session reconnected"));
    const auto lines = journal();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "4 CONNECT"), lines.end());
}

// The same failing script as in the reconnect test, but no body is present, so routing has nothing
// to give to Sony. Connecting itself still works, because it does not ask routing.
TEST_F(SonyOperationsTest, NoReconnectOnceTheBodyIsNoLongerRoutedToSony) {
    const auto lv = frame("lv.jpg", "frame");
    useFakeHelper(json::array({{{"replies",
                                 {{"PREVIEW",
                                   {ok("OK\tPREVIEW\t" + lv), err("Sony camera returned an empty "
                                                                  "live-view image.")}}}}}}));
    backend().connect(CameraStatus{});
    backend().startPreview(CameraStatus{});
    backend().previewFrame();
    // Four failures go beyond the third, at which a routed body would get its reconnect. The
    // session stays open all the same.
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(backend().previewFrame());
    }
    EXPECT_FALSE(logHas("reconnecting helper"));
    EXPECT_TRUE(backend().sessionOpen());
}

// The fake copies a real JPEG to the place its reply names, as a camera download would. With
// forced=1 the result gets the non-AF code.
TEST_F(SonyOperationsTest, CaptureSavesBothFilesThenDeletesTheHelpersJpeg) {
    const auto shot = file("MIVO00001.JPG");
    useFakeHelper(
        json::array({{{"replies",
                       {{"CAPTURE",
                         {{{"copy", {{"from", cameraJpeg().string()}, {"to", shot.string()}}},
                           {"lines",
                            {"EVENT\tCAPTURING", "EVENT\tDOWNLOADING",
                             "OK\tCAPTURE\t" + shot.string() + "\tforced=1"}}}}}}}}}));
    backend().connect(CameraStatus{});
    // Neither folder under event exists yet, so the capture has to create them.
    const auto original = file("event/originals/p1.jpg").string();
    const auto final = file("event/finals/p1.jpg").string();
    const auto result = backend().capture(original, final, false);
    ASSERT_TRUE(result.ok()) << result.error.code << " " << result.error.detail;
    EXPECT_EQ(result.saved->code, "camera.sony_captured_non_af");
    EXPECT_EQ(result.saved->detail, "");
    EXPECT_EQ(result.saved->photo.path, final);
    EXPECT_TRUE(std::filesystem::exists(original));
    EXPECT_TRUE(std::filesystem::exists(final));
    // The helper's file may go only because both copies exist by now.
    EXPECT_FALSE(std::filesystem::exists(shot));
    // The script moved the stage to downloading, and the reply alone does not reset it, so the
    // capture must do so when it ends.
    EXPECT_EQ(backend().captureStageText(), "idle");
}

// The capture blocks its caller, so it runs on a second thread while this one looks at the stage
// and asks for a frame. The gate keeps the reply back until both have been checked.
TEST_F(SonyOperationsTest, CaptureShowsItsStageWhileItWaitsAndLiveViewDoesNotQueue) {
    const auto lv = frame("lv.jpg", "frame");
    const auto shot = file("MIVO00004.JPG");
    const auto gate = file("capture-may-end");
    context.timings.capture = milliseconds(60000);
    useFakeHelper(
        json::array({{{"replies",
                       {{"PREVIEW", {ok("OK\tPREVIEW\t" + lv)}},
                        {"CAPTURE",
                         {{{"waitForFile", gate.string()},
                           {"copy", {{"from", cameraJpeg().string()}, {"to", shot.string()}}},
                           {"lines", {"OK\tCAPTURE\t" + shot.string() + "\tforced=0"}}}}}}}}}));
    backend().connect(CameraStatus{});
    CameraCaptureResult result;
    std::thread capture(
        [&] { result = backend().capture(file("o.jpg").string(), file("f.jpg").string(), false); });
    for (int i = 0; i < 3000 && sent("CAPTURE").empty(); ++i) {
        std::this_thread::sleep_for(milliseconds(10));
    }
    ASSERT_EQ(sent("CAPTURE").size(), 1u);
    // The script writes no event, so this stage is set by the capture itself when it begins.
    EXPECT_EQ(backend().captureStageText(), "capturing");
    EXPECT_FALSE(backend().previewFrame()) << "no frame while the capture holds the session";
    EXPECT_TRUE(sent("PREVIEW").empty());
    std::ofstream(gate) << "";
    // Joining also makes result readable here, as the other thread wrote it without a lock.
    capture.join();
    EXPECT_TRUE(result.ok()) << result.error.detail;
    EXPECT_EQ(backend().captureStageText(), "idle");
}

// Only forced=1 marks a fallback shot. The field is compared by value, so its mere presence, or a
// word like yes, changes nothing.
TEST_F(SonyOperationsTest, ForcedFieldWithAnotherValueIsAFocusedCapture) {
    const auto shot = file("MIVO00002.JPG");
    useFakeHelper(
        json::array({{{"replies",
                       {{"CAPTURE",
                         {{{"copy", {{"from", cameraJpeg().string()}, {"to", shot.string()}}},
                           {"lines", {"OK\tCAPTURE\t" + shot.string() + "\tforced=yes"}}}}}}}}}));
    // There was no connect before this, so the capture starts the helper on its own.
    const auto result = backend().capture(file("o.jpg").string(), file("f.jpg").string(), false);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.saved->code, "camera.sony_captured");
}

TEST_F(SonyOperationsTest, CaptureThatCannotBeSavedKeepsTheHelpersJpeg) {
    const auto shot = file("MIVO00003.JPG");
    // A file cannot hold a folder, so creating the parent of the original fails whatever rights
    // the test runs with.
    std::ofstream(file("blocker")) << "a file where a folder should be";
    useFakeHelper(
        json::array({{{"replies",
                       {{"CAPTURE",
                         {{{"copy", {{"from", cameraJpeg().string()}, {"to", shot.string()}}},
                           {"lines", {"OK\tCAPTURE\t" + shot.string() + "\tforced=0"}}}}}}}}}));
    const auto result =
        backend().capture((file("blocker") / "o.jpg").string(), file("f.jpg").string(), false);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error.code, "camera.sony_error");
    // Compares the beginning alone, since the reason after it is the system's wording.
    EXPECT_EQ(result.error.detail.rfind("Could not save the Sony camera photo: ", 0), 0u)
        << result.error.detail;
    EXPECT_TRUE(std::filesystem::exists(shot)) << "the only copy of the photo is kept";
    EXPECT_EQ(backend().captureStageText(), "idle");
}

// The simulated camera is there, but no CONNECT was sent. The capture does not connect by itself;
// the helper's refusal becomes the status code.
TEST_F(SonyOperationsTest, CaptureOnAFreshHelperIsNotConnected) {
    // The real helper answers a capture without a camera session with its own error.
    useRealHelper(
        json::object({{"cameras", json::array({{{"model", "ILCE-7M4"}, {"connection", "USB"}}})}}));
    const auto result = backend().capture(file("o.jpg").string(), file("f.jpg").string(), false);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error.code, "camera.sony_not_connected");
    EXPECT_EQ(result.error.detail, "");
}

// The first start exits during CONNECT and the second answers it. The back end must let go of the
// dead session, or the second connect would write to a process that has ended.
TEST_F(SonyOperationsTest, HelperThatDiedIsReplacedByTheNextOperation) {
    useFakeHelper(json::array({{{"replies", {{"CONNECT", {{{"exit", true}}}}}}},
                               {{"replies", {{"CONNECT", {ok("OK\tCONNECT\tILCE")}}}}}}));
    EXPECT_EQ(backend().connect(CameraStatus{}).detail, "Sony camera helper stopped unexpectedly.");
    EXPECT_FALSE(backend().sessionOpen());
    EXPECT_EQ(backend().connect(CameraStatus{}).code, "camera.sony_session_opened");
}

// The stored setting stays false, so the single line counted at the end comes from the call made
// after connecting. The earlier call is not saved up and sent later.
TEST_F(SonyOperationsTest, StudioFlashWithoutHelperSendsNothing) {
    useFakeHelper(json::array({json::object()}));
    backend().studioFlash(true);
    EXPECT_TRUE(journal().empty());
    backend().connect(CameraStatus{});
    backend().studioFlash(true);
    EXPECT_EQ(sent("STUDIO_FLASH_ON").size(), 1u);
}

struct StatusCase {
    const char* name;
    std::vector<hardware::UsbDevice> devices;
    bool connectedSony; // the current status is a connected "Sony ..." session
    const char* code;
    const char* cameraName;
    bool detected;
};

class SonyStatusTest : public SonyOperationsTest,
                       public ::testing::WithParamInterface<StatusCase> {};

// The current status has a name in every row, even when it is not connected. This shows that the
// old name survives only for a connected session with a usable body, and that otherwise the node
// or an empty name replaces it.
TEST_P(SonyStatusTest, StatusComesFromTheBodyAndItsDriver) {
    const StatusCase& row = GetParam();
    devices = row.devices;
    CameraStatus current;
    current.connected = row.connectedSony;
    current.previewing = row.connectedSony;
    current.name = "Sony ILCE-7M4";
    const CameraStatus status = backend().status(current);
    EXPECT_EQ(status.code, row.code);
    EXPECT_EQ(status.name, row.cameraName);
    EXPECT_EQ(status.detected, row.detected);
    EXPECT_EQ(status.connected, row.connectedSony && row.detected);
}

// With the Windows portable device driver the body counts as not detected, although its name is
// still reported. The wrong_driver row begins connected and must end disconnected, since connected
// is expected only together with detected.
INSTANTIATE_TEST_SUITE_P(
    Bodies, SonyStatusTest,
    ::testing::Values(StatusCase{"absent", {}, false, "camera.sony_not_detected", "", false},
                      StatusCase{"ready",
                                 {sonyNode("ILCE-7M4", "0CCC", true)},
                                 false,
                                 "camera.sony_ready",
                                 "ILCE-7M4",
                                 true},
                      StatusCase{"ready_keeps_session_name",
                                 {sonyNode("ILCE-7M4", "0CCC", true)},
                                 true,
                                 "camera.sony_ready",
                                 "Sony ILCE-7M4",
                                 true},
                      StatusCase{"wrong_driver",
                                 {sonyNode("ILCE-7M4", "0CCC", false)},
                                 true,
                                 "camera.sony_wrong_driver",
                                 "ILCE-7M4",
                                 false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace nativecore::cameras::testing
