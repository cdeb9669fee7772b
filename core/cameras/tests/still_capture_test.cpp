/*
 * Drives still captures against a scripted camera and compares the commands it received, the
 * result or error, the saved files, the log and the capture stage. A table of StillCase rows feeds
 * one parameterized test through gphoto_save_capture, and the StillCaptureTimeouts tests cover
 * shortened time limits, an empty path and the stage as a second thread sees it. A scenario is
 * built completely, handed to useCamera, and only then is the shell started. The command lists are
 * exact, so an added, dropped or reordered camera command fails the row that covers it.
 */
#include "core/cameras/capture_settings.h"
#include "core/cameras/capture_stage.h"
#include "core/cameras/gphoto_error_code.h"
#include "core/cameras/still_capture.h"
#include "core/cameras/tests/capture_fixture.h"

#include <atomic>
#include <thread>

namespace nativecore::cameras {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace testing;

// Both the expected command lists and the scripted replies are built from this text, so a change
// of the capture command is made here once and still matches on both sides.
const std::string shot = "capture-image-and-download";
const std::string waitOnce = "wait-event-and-download 1s";
const std::string refused = "The camera refused both autofocus and forced shutter capture.";

// The number is a position in the choices of canonRelease: release(4) gives "set-config
// /main/actions/eosremoterelease=4", which is Release Full.
std::string release(int choice) {
    return "set-config /main/actions/eosremoterelease=" + std::to_string(choice);
}

json actionNode(const std::vector<std::string>& choices, const std::string& current = "") {
    return json{{"current", current}, {"choices", choices}};
}

// Canon's remote-release listing: 0 None, 1 Press Half, 2 Press Full, 3 Release Half,
// 4 Release Full, 5 Immediate, 6 Press Half MF, 7 Press Full MF, 8 Release.
json canonRelease(std::vector<std::string> without = {}) {
    // The order is the contract here, because the commands name a choice by its index and not by
    // its text.
    std::vector<std::string> choices{"None",          "Press Half",    "Press Full",
                                     "Release Half",  "Release Full",  "Immediate",
                                     "Press Half MF", "Press Full MF", "Release"};
    // A missing choice is renamed instead of erased, since erasing would shift the numbers after
    // it. Without "Release Half", index 3 reads "Unused Release Half" and Release Full is still 4.
    // The new name has to fail the lookup, which holds only while choices are matched by more than
    // a contained text.
    for (auto& choice : choices) {
        if (std::find(without.begin(), without.end(), choice) != without.end()) {
            choice = "Unused " + choice;
        }
    }
    return actionNode(choices, "None");
}

const json onOff = actionNode({"0", "1"}, "0");

struct StillCase {
    std::string name;
    std::string model;
    json config;                       // the configuration tree; null: every setting is taken
    json replies;                      // scripted refusals and delays
    json capture;                      // what the camera does with a shot
    // Compared as a whole and in order, so the cleanup commands after a fallback count as much as
    // the shot itself.
    std::vector<std::string> commands; // sent after the capture settings
    // Empty: the photo is saved. Otherwise a part of the error; a "Forced capture" part ends the
    // three-line error of a refused fallback.
    std::string error;
    std::vector<std::string> logged;
    std::vector<std::string> notLogged;
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// StillCase. A failing row then prints its name instead of a dump of the struct's bytes.
void PrintTo(const StillCase& c, std::ostream* out) {
    *out << c.name;
}

// The first rows take the direct road: preparation for the vendor, one shot, and either a photo or
// an error that permits no second try. The later rows let the first shot fail on focus and follow
// the fallback, which is a remote release on Canon and a repeated shot with autofocus switched
// off, where possible, on Nikon and Sony.
std::vector<StillCase> stillCases() {
    const std::string canon = "Canon EOS 2000D";
    const std::string sony = "Sony Alpha-A7 III";
    const std::string nikon = "Nikon DSC D5300";
    // The trailing 1 limits the failure to the first shot. The Nikon and Sony fallbacks send the
    // very same command again, and without the limit that second shot would fail as well.
    const json focusFails = json::array({replyTo(shot, focusFailureOutput(), 1)});
    // A failure that has nothing to do with focus. Its row expects this text to come back as the
    // error and no fallback to be tried, as another way of pressing the shutter can't help when
    // the USB device is taken.
    const std::string claimed = "\n*** Error ***\nCould not claim the USB device\n"
                                "*** Error (-53: 'Could not claim the USB device') ***\n";
    // Scripted for the command that puts Nikon's autofocus back to 'On'. The photo exists by then,
    // so the row expects a saved photo and just a log line.
    const std::string rejected = "\n*** Error ***\nFailed to set focus mode\n";
    // CanonFallbackPressesManualFocusPairAndWaits shows the full Canon sequence: live view off,
    // the failed shot, a read of the choices, then 4, 3, 8 to let go of the shutter, 6 and 7 for
    // the manual-focus half and full press, three waits because file_on_attempt is 3, and 4, 3, 8
    // once more. With file_on_attempt 0 no file comes and the waits stop after eight. When
    // "Release" is missing, the 8 drops out of both release runs; when "Press Full MF" is missing,
    // 5 followed by 4 replaces the pair.
    return {
        {"CanonSwitchesLiveViewOffAndShoots",
         canon,
         {{"/main/actions/eosviewfinder", onOff}},
         json::array(),
         json::object(),
         {"set-config /main/actions/eosviewfinder=0", shot},
         "",
         {"gphoto still capture command start", "gphoto still capture file read in",
          "raw_temporary_removed=true", "gphoto save capture complete in"},
         {"could not disable live view"}},
        {"CanonWithoutEosViewfinderUsesViewfinder",
         canon,
         {{"/main/actions/viewfinder", onOff}},
         json::array(),
         json::object(),
         {"set-config /main/actions/eosviewfinder=0", "set-config /main/actions/viewfinder=0",
          shot},
         "",
         {"gphoto still capture could not disable live view via "
          "set-config /main/actions/eosviewfinder=0"},
         {"proceeding without disabling live view"}},
        {"BodyWithoutViewfinderNodesShootsAnyway",
         "Fujifilm X-T3",
         {{"/main/other", onOff}},
         json::array(),
         json::object(),
         {"set-config /main/actions/eosviewfinder=0", "set-config /main/actions/viewfinder=0",
          shot},
         "",
         {"gphoto still capture proceeding without disabling live view (no viewfinder node)"},
         {}},
        {"SonyNeedsNoPreparation",
         sony,
         nullptr,
         json::array(),
         json::object(),
         {shot},
         "",
         {},
         {}},
        {"NikonRefusingTheAutofocusDriveStillShoots",
         nikon,
         {{"/main/other", onOff}},
         json::array(),
         json::object(),
         {"set-config /main/actions/autofocusdrive=1", shot},
         "",
         {"gphoto autofocus drive did not lock: "},
         {}},
        {"ClaimedCameraGetsNoFallback",
         canon,
         nullptr,
         json::array({replyTo(shot, claimed)}),
         json::object(),
         {"set-config /main/actions/eosviewfinder=0", shot},
         "*** Error (-53: 'Could not claim the USB device') ***",
         {},
         {"fallback"}},
        {"NoDownloadedFile",
         canon,
         nullptr,
         json::array(),
         {{"no_file", true}},
         {"set-config /main/actions/eosviewfinder=0", shot},
         "gPhoto completed but did not download a photo file.",
         {"gphoto still capture found no downloaded jpeg in "},
         {}},
        {"CanonFallbackPressesManualFocusPairAndWaits",
         canon,
         {{"/main/actions/eosviewfinder", onOff},
          {"/main/actions/eosremoterelease", canonRelease()}},
         focusFails,
         {{"file_on_attempt", 3}},
         {"set-config /main/actions/eosviewfinder=0", shot,
          "get-config /main/actions/eosremoterelease", release(4), release(3), release(8),
          release(6), release(7), waitOnce, waitOnce, waitOnce, release(4), release(3), release(8)},
         "",
         {"gphoto autofocus capture failed; trying non-AF forced shutter fallback: ",
          "gphoto non-AF forced shutter fallback succeeded"},
         {}},
        {"CanonFallbackWithoutFullMfPressUsesImmediate",
         canon,
         {{"/main/actions/eosviewfinder", onOff},
          {"/main/actions/eosremoterelease", canonRelease({"Press Full MF", "Release"})}},
         focusFails,
         json::object(),
         {"set-config /main/actions/eosviewfinder=0", shot,
          "get-config /main/actions/eosremoterelease", release(4), release(3), release(5),
          release(4), waitOnce, release(4), release(3)},
         "",
         {"gphoto non-AF forced shutter fallback succeeded"},
         {}},
        {"CanonFallbackWithoutReleaseHalfPressesNothing",
         canon,
         {{"/main/actions/eosviewfinder", onOff},
          {"/main/actions/eosremoterelease", canonRelease({"Release Half"})}},
         focusFails,
         json::object(),
         {"set-config /main/actions/eosviewfinder=0", shot,
          "get-config /main/actions/eosremoterelease"},
         "\nForced capture: Canon does not expose the Release Half action.",
         {},
         {"fallback succeeded"}},
        {"CanonFallbackWithoutPhotoAfterEightWaits",
         canon,
         {{"/main/actions/eosviewfinder", onOff},
          {"/main/actions/eosremoterelease", canonRelease()}},
         focusFails,
         {{"file_on_attempt", 0}},
         {"set-config /main/actions/eosviewfinder=0", shot,
          "get-config /main/actions/eosremoterelease", release(4), release(3), release(8),
          release(6), release(7), waitOnce, waitOnce, waitOnce, waitOnce, waitOnce, waitOnce,
          waitOnce, waitOnce, release(4), release(3), release(8)},
         "\nForced capture: gPhoto completed but did not download a photo file.",
         {},
         {}},
        {"CanonFallbackWithARefusedPressStillReleases",
         canon,
         {{"/main/actions/eosviewfinder", onOff},
          {"/main/actions/eosremoterelease", canonRelease()}},
         json::array({replyTo(shot, focusFailureOutput(), 1),
                      replyTo(release(6), "\n*** Error ***\nPress refused.\n")}),
         json::object(),
         {"set-config /main/actions/eosviewfinder=0", shot,
          "get-config /main/actions/eosremoterelease", release(4), release(3), release(8),
          release(6), release(4), release(3), release(8)},
         "Press refused.",
         {},
         {}},
        {"NikonFallbackSwitchesAutofocusOffAndBack",
         nikon,
         {{"/main/actions/autofocusdrive", onOff},
          {"/main/settings/autofocus", actionNode({"On", "Off"}, "On")}},
         focusFails,
         json::object(),
         {"set-config /main/actions/autofocusdrive=1", shot, "get-config /main/settings/autofocus",
          "set-config /main/settings/autofocus=Off", shot,
          "set-config /main/settings/autofocus=On"},
         "",
         {"gphoto forced capture disabled autofocus on Nikon: /main/settings/autofocus=Off"},
         {}},
        {"SonyFallbackRejectingManualStillShootsAndRestores",
         sony,
         {{"/main/capturesettings/focusmode", actionNode({"Automatic", "DMF"}, "Automatic")}},
         focusFails,
         json::object(),
         {shot, "get-config /main/capturesettings/focusmode",
          "set-config /main/capturesettings/focusmode=Manual", shot,
          "set-config /main/capturesettings/focusmode=Automatic"},
         "",
         {"gphoto forced capture could not disable autofocus on Sony: "
          "/main/capturesettings/focusmode rejected every value"},
         {}},
        {"SonyFallbackWithoutAutofocusSwitchShootsAsIs",
         sony,
         {{"/main/other", onOff}},
         focusFails,
         json::object(),
         {shot, "get-config /main/capturesettings/focusmode", shot},
         "",
         {"gphoto forced capture found no autofocus switch on Sony; retrying the capture as-is"},
         {"could not restore"}},
        {"NikonFallbackRestoreFailureIsOnlyLogged",
         nikon,
         {{"/main/settings/autofocus", actionNode({"On", "Off"}, "On")}},
         json::array({replyTo(shot, focusFailureOutput(), 1),
                      replyTo("set-config /main/settings/autofocus=On", rejected)}),
         json::object(),
         {"set-config /main/actions/autofocusdrive=1", shot, "get-config /main/settings/autofocus",
          "set-config /main/settings/autofocus=Off", shot,
          "set-config /main/settings/autofocus=On"},
         "",
         {"gphoto forced capture could not restore Nikon /main/settings/autofocus to 'On': "},
         {}},
    };
}

// One instance runs per row; the scenario, shell and log helpers come from CameraTest.
class StillCapture : public CameraTest, public ::testing::WithParamInterface<StillCase> {};

// Builds the scenario from the row, captures once and checks the outcome. The commands and the
// stage are checked before the result, so a failed capture still shows how far the camera got.
TEST_P(StillCapture, TakesTheVendorsRoadAndSavesThePhoto) {
    const StillCase& c = GetParam();
    json scenario = cameraScenario(c.model);
    // Leaving the key out is different from giving a tree without the wanted node: with the key
    // absent the camera takes every setting, while a tree holding just "/main/other" makes it
    // refuse the viewfinder settings.
    if (!c.config.is_null()) {
        scenario["shell"]["config"] = c.config;
    }
    scenario["shell"]["replies"] = c.replies;
    scenario["shell"]["capture"] = c.capture;
    useCamera(scenario);
    GphotoShell& shell = startShell();
    const fs::path original = photoFolder() / "originals" / "photo-1.jpg";
    const fs::path final = photoFolder() / "photo-1.jpg";

    auto saved =
        gphoto_save_capture(shell, runtime->context, original.string(), final.string(), false);

    EXPECT_EQ(commandsAfterSetup(shell.vendor()), c.commands);
    // Holds for failed captures too: a stage left on "capturing" would mislead whoever polls it
    // next.
    EXPECT_EQ(gphoto_capture_stage(), "idle");
    if (c.error.empty()) {
        // This has to be an ASSERT, because the lines below dereference the result.
        ASSERT_TRUE(saved) << saved.error();
        EXPECT_EQ(saved->code, "camera.photo_saved");
        EXPECT_EQ(saved->detail, "");
        EXPECT_EQ(saved->photo.path, final.string());
        EXPECT_TRUE(fs::is_regular_file(original));
        EXPECT_TRUE(fs::is_regular_file(final));
        // The download in the shell's working folder must be gone after a save, or the next
        // capture could pick up an old photo.
        EXPECT_FALSE(fs::exists(shell.workingFolder() / "capt0000.jpg"));
    } else {
        ASSERT_FALSE(saved);
        EXPECT_NE(saved.error().find(c.error), std::string::npos) << saved.error();
        // Applies to rows whose expected part carries this prefix. The refused press row expects
        // just "Press refused." and is therefore checked by the substring alone.
        if (c.error.starts_with("\nForced capture: ")) {
            EXPECT_TRUE(saved.error().starts_with(refused + "\nAutofocus capture: "));
            EXPECT_TRUE(saved.error().ends_with(c.error));
            // A refusal that ends without a download is reported as the missing download.
            EXPECT_EQ(gphoto_error_code(saved.error()).code,
                      c.error.find("did not download") == std::string::npos
                          ? "camera.capture_refused"
                          : "camera.no_download");
        }
        EXPECT_FALSE(fs::exists(original));
    }
    for (const auto& line : c.logged) {
        EXPECT_TRUE(runtime->logHas(line)) << line;
    }
    for (const auto& line : c.notLogged) {
        EXPECT_FALSE(runtime->logHas(line)) << line;
    }
}

// The row's name becomes part of the test's name, so it has to be unique in the table and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Vendors, StillCapture, ::testing::ValuesIn(stillCases()),
                         [](const auto& info) { return info.param.name; });

// Tests that need their own time limits or delays and so don't fit the table.
class StillCaptureTimeouts : public CameraTest {
  protected:
    // Captures on the shell while another thread notes every stage it sees.
    void expectStagesSeenFromAnotherThread(GphotoShell& shell);
};

TEST_F(StillCaptureTimeouts, ATimedOutShotGetsNoFallback) {
    json scenario = cameraScenario("Canon EOS 2000D");
    // The reply takes 2500 ms against a limit of 500 ms, which leaves a wide margin on a slow
    // machine. A timeout is no focus failure, so the capture has to end without a second shot.
    scenario["shell"]["replies"] = json::array({{{"command", shot}, {"delay_ms", 2500}}});
    useCamera(scenario);
    runtime->context.timings.captureCommand = 500ms;
    GphotoShell& shell = startShell();

    auto bytes = gphoto_still_capture(shell, runtime->context);

    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.error(), "gPhoto shell command timed out.");
    EXPECT_FALSE(runtime->logHas("fallback"));
    EXPECT_EQ(gphoto_capture_stage(), "idle");
}

TEST_F(StillCaptureTimeouts, AFallbackWaitThatTimesOutEndsTheWaitsButStillReleases) {
    json scenario = cameraScenario("Canon EOS 2000D");
    // With "Release" missing, the closing release run is just 4 and 3, the two commands compared
    // at the end of this test.
    scenario["shell"]["config"] = {{"/main/actions/eosremoterelease", canonRelease({"Release"})}};
    scenario["shell"]["replies"] = json::array(
        {replyTo(shot, focusFailureOutput(), 1), {{"command", waitOnce}, {"delay_ms", 1500}}});
    useCamera(scenario);
    // The wait's reply is delayed by 1500 ms, so the first wait already runs past this limit.
    runtime->context.timings.waitEventCommand = 300ms;
    GphotoShell& shell = startShell();

    auto bytes = gphoto_still_capture(shell, runtime->context);

    ASSERT_FALSE(bytes);
    EXPECT_TRUE(bytes.error().ends_with("\nForced capture: gPhoto shell command timed out."))
        << bytes.error();
    const auto commands = commandsAfterSetup(shell.vendor());
    // One wait out of a possible eight: after a timeout the loop must stop, yet the shutter still
    // has to be released.
    EXPECT_EQ(std::count(commands.begin(), commands.end(), waitOnce), 1);
    // Guards the iterator arithmetic below, since end() - 2 on a shorter list is undefined
    // behaviour.
    ASSERT_GE(commands.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(commands.end() - 2, commands.end()),
              (std::vector<std::string>{release(4), release(3)}));
}

TEST_F(StillCaptureTimeouts, AnEmptyOriginalPathFailsBeforeTheCamera) {
    useCamera(cameraScenario("Canon EOS 2000D"));
    GphotoShell& shell = startShell();

    auto saved = gphoto_save_capture(shell, runtime->context, "", "final.jpg", false);

    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "Captured photo path has no parent folder.");
    // The path is refused before any capture command is sent, so the shutter never fires for a
    // photo that has nowhere to go.
    EXPECT_TRUE(commandsAfterSetup(shell.vendor()).empty());
}

// The guest screen polls the stage from its own thread while the worker captures.
TEST_F(StillCaptureTimeouts, TheStageGoesCapturingDownloadingIdleForAnotherThread) {
    for (const std::string model : {"Sony Alpha-A7 III", "Canon EOS 2000D", "Nikon DSC D5300"}) {
        // Drops the session of the previous model before the next scenario is set up.
        session.reset();
        json scenario = cameraScenario(model);
        // Each phase lasts 600 ms while the watcher looks about every 2 ms, so neither stage can
        // slip by unseen in normal scheduling.
        scenario["shell"]["capture"] = {{"delay_ms", 600}, {"download_ms", 600}};
        useCamera(scenario);
        expectStagesSeenFromAnotherThread(startShell());
    }
}

// Through the remote-release fallback the stage turns with the wait that downloads the photo.
TEST_F(StillCaptureTimeouts, TheStageTurnsWithTheFallbacksDownloadToo) {
    json scenario = cameraScenario("Canon EOS 2000D");
    scenario["shell"]["config"] = {{"/main/actions/eosremoterelease", canonRelease()}};
    scenario["shell"]["replies"] = json::array({replyTo(shot, focusFailureOutput(), 1)});
    // The first wait brings nothing and the second downloads the photo. The stage has to stay on
    // "capturing" through the failed shot and the empty wait, without a return to "idle" in
    // between.
    scenario["shell"]["capture"] = {
        {"file_on_attempt", 2}, {"wait_event_ms", 300}, {"download_ms", 600}};
    useCamera(scenario);
    expectStagesSeenFromAnotherThread(startShell());
}

// Returns void because a failing ASSERT leaves the function with a plain return. It ends this
// helper alone, and the calling loop goes on to the next model.
void StillCaptureTimeouts::expectStagesSeenFromAnotherThread(GphotoShell& shell) {
    std::atomic<bool> done{false};
    // Starts with the present stage, so seen.back() is valid from the first comparison. The
    // watcher alone touches the list until join(), which is why it needs no lock.
    std::vector<std::string> seen{gphoto_capture_stage()};
    std::thread watcher([&] {
        while (!done) {
            if (const std::string stage = gphoto_capture_stage(); stage != seen.back()) {
                seen.push_back(stage);
            }
            std::this_thread::sleep_for(2ms);
        }
        // One last look after the loop: the stage may have turned to "idle" during the final
        // sleep, just before done was set.
        if (const std::string stage = gphoto_capture_stage(); stage != seen.back()) {
            seen.push_back(stage);
        }
    });
    auto bytes = gphoto_still_capture(shell, runtime->context);
    // Stopping and joining come before the ASSERT. An early return with the thread still joinable
    // would call std::terminate.
    done = true;
    watcher.join();

    ASSERT_TRUE(bytes) << bytes.error();
    EXPECT_EQ(seen, (std::vector<std::string>{"idle", "capturing", "downloading", "idle"}))
        << cameraVendorText(shell.vendor());
}

} // namespace
} // namespace nativecore::cameras
