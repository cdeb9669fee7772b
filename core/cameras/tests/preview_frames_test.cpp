/*
 * Scripts a camera as a JSON scenario and checks preview capture and preview autofocus by the
 * returned frames, the commands sent and the lines logged. A test fills in the scenario first,
 * passes it to useCamera and only then calls startShell, because the functions under test work on
 * the running shell. Tests that go through several scenarios in one body reset the session before
 * installing the next one. Autofocus is covered by a table of vendor cases that share one test
 * body, and stopping it has a test of its own.
 */
#include "core/cameras/preview_frames.h"
#include "core/cameras/tests/capture_fixture.h"

#include <fstream>

namespace nativecore::cameras {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace testing;

// A two-way setting that starts at "0". Only the Canon case that lists it gets a working autofocus
// drive; the other Canon cases leave it out and so reach the half-press path.
const json previewOnOff = {{"current", "0"}, {"choices", {"0", "1"}}};

class PreviewFrames : public CameraTest {};

TEST_F(PreviewFrames, EachFrameIsANewFileAndOnlySomeAreLogged) {
    json scenario = cameraScenario("Canon EOS 2000D");
    scenario["shell"]["preview"] = {{"frame_bytes", 900}};
    useCamera(scenario);
    GphotoShell& shell = startShell();

    // Counts from 1 because the scripted frames carry their own number, which is compared with n
    // below.
    for (int n = 1; n <= 100; ++n) {
        auto frame = gphoto_capture_preview(shell, runtime->context);
        ASSERT_TRUE(frame) << frame.error();
        EXPECT_EQ(frame->jpeg_bytes.size(), 900u);
        EXPECT_EQ(frame->mime_type, "image/jpeg");
        EXPECT_EQ(frame->width, 0u);
        const std::string bytes(frame->jpeg_bytes.begin(), frame->jpeg_bytes.end());
        // The NUL after the number makes the match exact: without it, "frame 1" would also be
        // found in frame 10 or frame 100. A file left over from the previous capture would hold n
        // - 1 and fail here.
        EXPECT_NE(bytes.find("frame " + std::to_string(n) + '\0'), std::string::npos);
    }

    std::vector<std::string> counts;
    for (const auto& line : runtime->log()) {
        if (line.starts_with("gphoto preview frame captured in ")) {
            // Takes everything after "count=" (6 characters), so the count has to be the last
            // field of the line. If the field were absent, npos + 6 would wrap to 5 and the wrong
            // text would fail the comparison below.
            counts.push_back(line.substr(line.find("count=") + 6));
        }
        // Holds for the whole log: the capture command must not show up in it, or a running
        // preview would add lines for each frame.
        EXPECT_FALSE(line.find("capture-preview") != std::string::npos) << line;
    }
    // Of a hundred frames, the first five are logged and after that only the multiples of 50. The
    // counter itself still advances for the frames that are not logged.
    EXPECT_EQ(counts, (std::vector<std::string>{"1", "2", "3", "4", "5", "50", "100"}));
    EXPECT_EQ(shell.previewFrameCount, 100u);
}

TEST_F(PreviewFrames, AFrameThatWritesNoFileIsNotTheStaleOne) {
    struct Case {
        json preview;
        std::string error;
    };
    for (const auto& [preview, error] : std::vector<Case>{
             {{{"no_file", true}}, "gPhoto preview file was not readable: "},
             {{{"empty", true}}, "gPhoto returned an empty preview frame."},
         }) {
        json scenario = cameraScenario("Canon EOS 2000D");
        scenario["shell"]["preview"] = preview;
        // Drops the shell of the previous round before its scenario is replaced.
        session.reset();
        useCamera(scenario);
        GphotoShell& shell = startShell();
        // Plants a file under the name a capture saves to. If the capture read whatever lies
        // there, it would succeed with these 11 bytes, so both cases must fail although the file
        // existed beforehand. The folder belongs to the shell, hence the write after startShell.
        std::ofstream(shell.workingFolder() / "capture_preview.jpg") << "stale frame";

        auto frame = gphoto_capture_preview(shell, runtime->context);

        ASSERT_FALSE(frame);
        // Compares the beginning only, since the first message continues with details after its
        // colon.
        EXPECT_TRUE(frame.error().starts_with(error)) << frame.error();
        // A failed capture must not advance the counter that decides which frames are logged.
        EXPECT_EQ(shell.previewFrameCount, 0u);
    }
}

TEST_F(PreviewFrames, ACameraErrorFailsTheFrameWithItsOutput) {
    json scenario = cameraScenario("Canon EOS 2000D");
    // The canned reply contains the "*** Error" marker, so the shell command itself fails and the
    // camera's own words have to reach the caller in the error.
    scenario["shell"]["replies"] =
        json::array({replyTo("capture-preview", "\n*** Error ***\nCould not capture preview.\n")});
    useCamera(scenario);
    GphotoShell& shell = startShell();

    auto frame = gphoto_capture_preview(shell, runtime->context);

    ASSERT_FALSE(frame);
    EXPECT_NE(frame.error().find("Could not capture preview."), std::string::npos);
    EXPECT_TRUE(runtime->logHas("gphoto shell command failed after "));
}

// One vendor's autofocus run. The commands must match exactly and in order; logged and notLogged
// hold pieces of text that must or must not occur in the log. A null config keeps the one
// cameraScenario supplies, and deadline tells whether the run must hand back a time at which the
// focus drive ends.
struct AutofocusCase {
    std::string name;
    std::string model;
    json config;
    json replies;
    std::vector<std::string> commands;
    bool deadline;
    std::vector<std::string> logged;
    std::vector<std::string> notLogged;
};

// Found by GoogleTest through argument-dependent lookup, so a failing case is printed by name.
void PrintTo(const AutofocusCase& c, std::ostream* out) {
    *out << c.name;
}

// The position in the list is the number a set-config command uses: with "None" first, "Press
// Half" is 1.
json remoteRelease(const std::vector<std::string>& choices) {
    return {{"current", "None"}, {"choices", choices}};
}

// Canon tries the drive first and keeps it running, so that case returns a deadline and logs no
// completion. Sony switches autofocus on and must switch it off again even when the first command
// was refused; a failing release is logged but the run still counts as completed. Nikon sends one
// drive command and returns no deadline.
std::vector<AutofocusCase> autofocusCases() {
    const std::string refusal = "\n*** Error ***\nAutofocus failed.\n";
    // Prefix for the numbered choices. With None 0, Press Half 1, Release Half 2 and Release Full
    // 3, the sequence 3, 2, 1, 3, 2 releases, presses and releases again. When Press Half AF (4)
    // and Release (5) are offered too, it becomes 3, 2, 5, 4, 3, 2, 5. Without Release Full
    // nothing is pressed.
    const std::string halfPressed = "set-config /main/actions/eosremoterelease=";
    return {
        {"CanonDriveKeepsRunning",
         "Canon EOS 2000D",
         {{"/main/actions/autofocusdrive", previewOnOff}},
         json::array(),
         {"set-config /main/actions/autofocusdrive=1"},
         true,
         {"gphoto Canon preview autofocus started without pausing Live View"},
         {"gphoto preview autofocus completed"}},
        {"CanonWithoutDriveHalfPressesWithPressHalf",
         "Canon EOS 2000D",
         {{"/main/actions/eosremoterelease",
           remoteRelease({"None", "Press Half", "Release Half", "Release Full"})}},
         json::array(),
         {"set-config /main/actions/autofocusdrive=1", "get-config /main/actions/eosremoterelease",
          halfPressed + "3", halfPressed + "2", halfPressed + "1", halfPressed + "3",
          halfPressed + "2"},
         false,
         {"gphoto Canon asynchronous autofocus is unsupported; using half-press: ",
          "gphoto preview autofocus completed"},
         {}},
        {"CanonPrefersPressHalfAf",
         "Canon EOS 2000D",
         {{"/main/actions/eosremoterelease",
           remoteRelease({"None", "Press Half", "Release Half", "Release Full", "Press Half AF",
                          "Release"})}},
         json::array(),
         {"set-config /main/actions/autofocusdrive=1", "get-config /main/actions/eosremoterelease",
          halfPressed + "3", halfPressed + "2", halfPressed + "5", halfPressed + "4",
          halfPressed + "3", halfPressed + "2", halfPressed + "5"},
         false,
         {"gphoto preview autofocus completed"},
         {}},
        {"CanonWithoutReleaseFullPressesNothing",
         "Canon EOS 2000D",
         {{"/main/actions/eosremoterelease",
           remoteRelease({"None", "Press Half", "Release Half"})}},
         json::array(),
         {"set-config /main/actions/autofocusdrive=1", "get-config /main/actions/eosremoterelease"},
         false,
         {"gphoto preview autofocus did not lock or is unsupported: Canon does not expose an "
          "autofocus half-press action."},
         {}},
        {"SonyRefusingAutofocusStillReleasesIt",
         "Sony Alpha-A7 III",
         nullptr,
         json::array({replyTo("set-config /main/actions/autofocus=1", refusal)}),
         {"set-config /main/actions/autofocus=1", "set-config /main/actions/autofocus=0"},
         false,
         {"gphoto preview autofocus did not lock or is unsupported: "},
         {}},
        {"SonyReleaseFailureIsLogged",
         "Sony Alpha-A7 III",
         nullptr,
         json::array({replyTo("set-config /main/actions/autofocus=0", refusal)}),
         {"set-config /main/actions/autofocus=1", "set-config /main/actions/autofocus=0"},
         false,
         {"gphoto Sony preview autofocus release failed: ", "gphoto preview autofocus completed"},
         {}},
        {"NikonDrivesAutofocusOnce",
         "Nikon DSC D5300",
         nullptr,
         json::array(),
         {"set-config /main/actions/autofocusdrive=1"},
         false,
         {"gphoto preview autofocus completed"},
         {}},
    };
}

// CameraTest already brings the GoogleTest base class, so only the parameter interface is added;
// TestWithParam would bring that base in a second time.
class PreviewAutofocus : public CameraTest, public ::testing::WithParamInterface<AutofocusCase> {};

TEST_P(PreviewAutofocus, FocusesTheWayTheVendorAllows) {
    const AutofocusCase& c = GetParam();
    json scenario = cameraScenario(c.model);
    if (!c.config.is_null()) {
        scenario["shell"]["config"] = c.config;
    }
    scenario["shell"]["replies"] = c.replies;
    useCamera(scenario);
    GphotoShell& shell = startShell();
    // Taken before the run, so a deadline counted from any moment inside it lies at least
    // canonAutofocusDrive later than this.
    const auto before = std::chrono::steady_clock::now();

    AutofocusDeadline deadline = gphoto_preview_autofocus_run(shell, runtime->context);

    EXPECT_EQ(commandsAfterSetup(shell.vendor()), c.commands);
    EXPECT_EQ(deadline.has_value(), c.deadline);
    if (deadline) {
        EXPECT_GE(*deadline, before + runtime->context.timings.canonAutofocusDrive);
    }
    for (const auto& line : c.logged) {
        EXPECT_TRUE(runtime->logHas(line)) << line;
    }
    for (const auto& line : c.notLogged) {
        EXPECT_FALSE(runtime->logHas(line)) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(Vendors, PreviewAutofocus, ::testing::ValuesIn(autofocusCases()),
                         [](const auto& info) { return info.param.name; });

TEST_F(PreviewFrames, StoppingTheAutofocusCancelsOnlyACanonDrive) {
    for (const std::string model : {"Canon EOS 2000D", "Nikon DSC D5300"}) {
        session.reset();
        useCamera(cameraScenario(model));
        GphotoShell& shell = startShell();
        // Set by hand instead of by an autofocus run, so the commands listed below can only come
        // from stopping.
        AutofocusDeadline deadline = std::chrono::steady_clock::now();

        gphoto_stop_autofocus(deadline, &shell, runtime->context);
        // An empty deadline means no drive is running. This second call must send nothing, which
        // is why the Canon list below holds a single cancel command.
        AutofocusDeadline none;
        gphoto_stop_autofocus(none, &shell, runtime->context);

        // The deadline is cleared for the Nikon as well, although no command is sent to it.
        EXPECT_FALSE(deadline.has_value());
        const auto expected = model.starts_with("Canon")
                                  ? std::vector<std::string>{"set-config "
                                                             "/main/actions/cancelautofocus=1"}
                                  : std::vector<std::string>{};
        EXPECT_EQ(commandsAfterSetup(shell.vendor()), expected) << model;
        EXPECT_EQ(runtime->logHas("gphoto Canon preview autofocus stopped"),
                  model.starts_with("Canon"));
    }
}

} // namespace
} // namespace nativecore::cameras
