/*
 * Prepares a scripted camera and a gPhoto shell for tests that derive from the fixture. Data flows
 * from the JSON helpers into `useCamera`, which builds the runtime; `startShell` then opens the
 * session on it, and `commandsAfterSetup` reads the transcript back. `useCamera` must come before
 * the other two, because `runtime` is null until then.
 */
#include "core/cameras/tests/capture_fixture.h"

#include "core/cameras/capture_settings.h"
#include "core/hardware/device_matching.h"
#include "core/hardware/tests/photo_fixtures.h"

#include <cstdlib>

namespace nativecore::cameras::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// `json::array` keeps the single camera inside a list. The empty `shell` object is there for a
// test to fill with replies.
json cameraScenario(const std::string& model) {
    return json{{"auto_detect", {{"cameras", json::array({{{"model", model}}})}}},
                {"shell", json::object()}};
}

json replyTo(const std::string& command, const std::string& output, int times) {
    return json{{"command", command}, {"output", output}, {"times", times}};
}

std::string focusFailureOutput() {
    return "\n*** Error ***\nCanon EOS Capture failed to release: Perhaps no focus?\n"
           "*** Error (-1: 'Unspecified error') ***\n";
}

void CameraTest::SetUp() {
    // The photo saving logs to the common application data folder; keep it inside the test.
    ::setenv("PROGRAMDATA", (files.path() / "programdata").c_str(), 1);
    cameraJpeg = files.path() / "camera.jpg";
    hardware::testing::writeBytes(
        cameraJpeg, hardware::testing::encodeCameraJpeg(hardware::testing::quadrantImage(64, 48)));
}

// The scenario is taken by value, so the caller's JSON stays unchanged. Indexing creates `shell`
// and `capture` when they are absent.
void CameraTest::useCamera(json scenario) {
    scenario["shell"]["capture"]["jpeg"] = cameraJpeg.string();
    runtime = TestRuntime::withFake(scenario.dump());
    runtime->context.cameraMirrored = [] { return false; };
    auto& timings = runtime->context.timings;
    // The pauses still take place, but last only 20 or 40 ms each.
    timings.liveViewOffPause = 20ms;
    timings.halfPressPause = 20ms;
    timings.focusPause = 20ms;
    timings.retryPause = 20ms;
    timings.claimedRetryPause = 40ms;
    timings.resetPause = 20ms;
}

GphotoShell& CameraTest::startShell() {
    auto shell = start_gphoto_shell(runtime->context, session);
    if (!shell) {
        ADD_FAILURE() << shell.error();
        // `ADD_FAILURE` records the error without leaving the function, and there is no shell to
        // return a reference to, so the throw ends the test.
        throw std::runtime_error(shell.error());
    }
    return **shell;
}

std::vector<std::string> CameraTest::commandsAfterSetup(CameraVendor vendor) const {
    auto commands = runtime->transcriptLines("command ");
    // The length is that of the list without flash, so the session must have been started that
    // way. With 8 Canon settings, a transcript of 10 commands leaves 2; `std::min` turns a
    // transcript shorter than the settings into an empty result.
    const auto setup = gphotoSetupCommands(vendor, false).size();
    commands.erase(commands.begin(),
                   commands.begin() + static_cast<long>(std::min(setup, commands.size())));
    return commands;
}

fs::path CameraTest::photoFolder() const {
    return files.path() / "event";
}

} // namespace nativecore::cameras::testing
