/*
 * Tests the camera calls from the caller's side down to the fake gphoto2. Functions such as
 * gphoto_connect and gphoto_capture pass requests to a GphotoWorker, which performs them in order
 * on one shell, and the tests check the returned status, the files, the log and the transcript.
 * The worker runs in its own time, so tests poll with eventually or make another call whose return
 * shows that earlier requests are done. The runtime has to be ready before the worker is built
 * from its context.
 */
#include "core/cameras/capture_stage.h"
#include "core/cameras/gphoto_calls.h"
#include "core/cameras/gphoto_worker.h"
#include "core/cameras/tests/capture_fixture.h"

#include <algorithm>
#include <functional>
#include <thread>

namespace nativecore::cameras {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace testing;
using hardware::CameraPreviewFrame;
using hardware::CameraStatus;

const std::string canonModel = "Canon EOS 2000D";

// The number the fake camera wrote into a preview frame.
int frameNumber(const CameraPreviewFrame& frame) {
    // "frame 12" gives 12: the offset of 6 skips the word and the space, and stoi stops at the
    // first character that is not a digit. Bytes without the word give -1.
    const std::string bytes(frame.jpeg_bytes.begin(), frame.jpeg_bytes.end());
    const auto at = bytes.find("frame ");
    return at == std::string::npos ? -1 : std::stoi(bytes.substr(at + 6));
}

class WorkerTest : public CameraTest {
  protected:
    // Tests that need other timings do these two steps themselves and set the timing in between,
    // as the worker takes the context when it is built.
    void makeWorker(json scenario) {
        useCamera(std::move(scenario));
        worker = std::make_unique<GphotoWorker>(runtime->context);
    }

    // Waits, generously, for something the worker does in its own time.
    bool eventually(const std::function<bool()>& condition) {
        // The condition is tested before the deadline, so it runs at least once, and a true result
        // returns at once. The 30 seconds are used up only when something is wrong.
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }

    // Detection runs write a start line too, so only lines with --shell count.
    std::size_t shellStarts() const {
        const auto starts = runtime->transcriptLines("start pid=");
        return std::count_if(starts.begin(), starts.end(), [](const std::string& line) {
            return line.find("--shell") != std::string::npos;
        });
    }

    std::size_t countOf(const std::string& command) const {
        const auto commands = runtime->transcriptLines("command ");
        // Compares whole commands, so a longer command that begins the same way is not counted.
        return std::count(commands.begin(), commands.end(), command);
    }

    // Index of the first log line containing part, after index from; -1 when none.
    long logIndex(const std::string& part, long from = 0) const {
        const auto lines = runtime->log();
        // The line at from is searched too. A -1 from an earlier search becomes 0, so a chain of
        // searches then begins at the top again.
        for (auto at = static_cast<std::size_t>(std::max(from, 0L)); at < lines.size(); ++at) {
            if (lines[at].find(part) != std::string::npos) {
                return static_cast<long>(at);
            }
        }
        return -1;
    }

    CameraStatus connectAndPreview() {
        // The status from the connect is handed on to the preview start, as the caller of these
        // functions would do.
        CameraStatus status = gphoto_connect({}, *worker);
        EXPECT_EQ(status.code, "camera.session_opened") << status.detail;
        status = gphoto_start_preview(status, *worker);
        EXPECT_EQ(status.code, "camera.preview_started") << status.detail;
        return status;
    }

    std::optional<CameraPreviewFrame> nextFrame() {
        std::optional<CameraPreviewFrame> frame;
        // Assigns and tests in one step, because asking for a frame also takes it: a second call
        // would not return the same one. Gives nothing if no frame comes before the deadline.
        eventually([&] { return (frame = gphoto_latest_frame(*worker)).has_value(); });
        return frame;
    }

    fs::path original() const { return photoFolder() / "originals" / "photo-1.jpg"; }
    fs::path final() const { return photoFolder() / "photo-1.jpg"; }

    // As a member of the derived class it is destroyed before the members of CameraTest.
    std::unique_ptr<GphotoWorker> worker;
};

TEST_F(WorkerTest, ResettingBeforeAnyCallStartsNoWorker) {
    makeWorker(cameraScenario(canonModel));

    gphoto_reset_session(*worker);

    EXPECT_FALSE(worker->started());
    // No process ran at all, not even a detection run. A reset has nothing to undo here and must
    // not start the worker for it.
    EXPECT_TRUE(runtime->transcript().empty());
}

TEST_F(WorkerTest, RequestsBeforeTheirTimeAreRefused) {
    makeWorker(cameraScenario(canonModel));
    // The status claims a connection that the worker does not have. The worker's own state has to
    // decide, not what the caller passes in.
    CameraStatus current;
    current.detected = true;
    current.connected = true;
    current.name = "previous";

    const CameraStatus preview = gphoto_start_preview(current, *worker);
    // This call and the next return no status, so what became of them can be seen only in the log
    // and the transcript.
    gphoto_preview_autofocus(*worker);
    gphoto_studio_flash(true, *worker);

    EXPECT_FALSE(preview.previewing);
    // The refused start keeps what the caller already knew about the camera and changes only the
    // preview flag, code and detail.
    EXPECT_TRUE(preview.detected);
    EXPECT_TRUE(preview.connected);
    EXPECT_EQ(preview.name, "previous");
    EXPECT_EQ(preview.code, "camera.unexpected_error");
    EXPECT_EQ(preview.detail, "No gPhoto camera session is open.");
    EXPECT_TRUE(runtime->logHas("gphoto worker start preview requested connected=false "
                                "previewing=false"));
    EXPECT_TRUE(
        runtime->logHas("gphoto worker start preview failed: No gPhoto camera session is open."));
    EXPECT_TRUE(runtime->logHas("gphoto preview autofocus could not start or is unsupported: "
                                "Live preview must be running before autofocus starts."));
    // Without a session the flash request is passed over without a log line, unlike the two
    // requests before it.
    EXPECT_FALSE(runtime->logHas("studio flash"));
    EXPECT_TRUE(runtime->transcriptLines("command ").empty());
}

TEST_F(WorkerTest, ConnectReportsTheCameraOrWhyThereIsNone) {
    struct Case {
        json detect;
        std::vector<hardware::UsbDevice> devices;
        std::string code;
        std::string name;
        bool connected;
    };
    // A camera found by gphoto2, then nothing found at all, then nothing found by gphoto2 while
    // Windows lists a Canon on a driver other than libusbK. The last two share one code.
    const std::vector<Case> cases{
        {{{"cameras", json::array({{{"model", canonModel}}})}},
         {},
         "camera.session_opened",
         canonModel,
         true},
        {json::object(), {}, "camera.not_connected", "before", false},
        {json::object(),
         {usbDevice("Canon EOS 2000D", "VID_04A9&PID_32E1", false)},
         "camera.not_connected",
         "before",
         false},
    };
    for (const Case& c : cases) {
        // The previous worker has to end before the next case sets up its camera.
        worker.reset();
        json scenario = cameraScenario(canonModel);
        scenario["auto_detect"] = c.detect;
        makeWorker(scenario);
        // Works after the worker is built because the context reads this list on each call, but it
        // must come before the connect.
        runtime->devices = c.devices;
        CameraStatus before;
        before.name = "before";
        // Starts as true so that each case shows the connect clearing it.
        before.previewing = true;

        const CameraStatus status = gphoto_connect(before, *worker);

        EXPECT_EQ(status.code, c.code) << status.detail;
        // Without a camera the name from before is kept, while connected and detected become
        // false.
        EXPECT_EQ(status.name, c.name);
        EXPECT_EQ(status.connected, c.connected);
        EXPECT_EQ(status.detected, c.connected);
        EXPECT_FALSE(status.previewing);
        EXPECT_FALSE(status.message.empty());
    }
}

TEST_F(WorkerTest, EachPreviewFrameIsHandedOutOnceAndStopEmptiesTheSlot) {
    makeWorker(cameraScenario(canonModel));
    connectAndPreview();

    std::vector<int> numbers;
    while (numbers.size() < 8) {
        auto frame = nextFrame();
        ASSERT_TRUE(frame);
        numbers.push_back(frameNumber(*frame));
    }
    // Sorted and without equal neighbours means strictly rising, so no frame came twice. Gaps are
    // allowed: 3, 4, 7 would pass.
    EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));
    EXPECT_EQ(std::adjacent_find(numbers.begin(), numbers.end()), numbers.end());

    gphoto_stop_preview(*worker);
    // A frame may have been waiting when the stop came, and it must not be handed out afterwards.
    EXPECT_EQ(gphoto_latest_frame(*worker), std::nullopt);
    const auto framesAtStop = countOf("capture-preview");
    gphoto_studio_flash(false, *worker); // a round trip through the worker
    // The flash request came after the stop, so a preview still running would have had time to
    // take more frames.
    EXPECT_EQ(countOf("capture-preview"), framesAtStop);
    EXPECT_EQ(gphoto_latest_frame(*worker), std::nullopt);
    EXPECT_EQ(shellStarts(), 1u);
}

TEST_F(WorkerTest, ACaptureIsIsolatedFromThePreviewWhichResumesOnTheSameShell) {
    makeWorker(cameraScenario(canonModel));
    connectAndPreview();
    auto before = nextFrame();
    ASSERT_TRUE(before);

    const auto result = gphoto_capture(original().string(), final().string(), false, *worker);

    ASSERT_TRUE(result.ok()) << result.error.code << " " << result.error.detail;
    EXPECT_EQ(result.saved->code, "camera.photo_saved");
    EXPECT_EQ(result.saved->photo.path, final().string());
    EXPECT_TRUE(fs::is_regular_file(original()));
    EXPECT_TRUE(fs::is_regular_file(final()));
    // Each search starts where the one before it ended, so a line logged too early is not found
    // and the order is tested along with the text.
    const long isolated = logIndex("gphoto worker isolating still capture from preview shell");
    const long requested = logIndex("gphoto worker still capture requested connected=true "
                                    "should_resume_preview=true original_path=" +
                                        original().string(),
                                    isolated);
    const long resuming = logIndex(
        "gphoto worker still capture succeeded, resuming preview on same session", requested);
    const long resumed = logIndex("gphoto worker preview resumed after still capture", resuming);
    const long finished = logIndex("gphoto worker still capture request finished in ", resumed);
    EXPECT_GE(isolated, 0);
    EXPECT_GT(requested, isolated);
    EXPECT_GT(resumed, resuming);
    EXPECT_GT(finished, resumed);
    EXPECT_TRUE(runtime->logHas(" ms ok=true"));
    // Isolating the capture means pausing the preview, not opening a second shell.
    EXPECT_EQ(shellStarts(), 1u);

    auto after = nextFrame();
    ASSERT_TRUE(after);
    // A higher number shows a frame taken later and not one left waiting from before the capture.
    EXPECT_GT(frameNumber(*after), frameNumber(*before));
    EXPECT_EQ(gphoto_capture_stage(), "idle");
}

TEST_F(WorkerTest, RequestsArePerformedInTheOrderTheyCame) {
    json scenario = cameraScenario(canonModel);
    // Keeps the worker busy for 1.5 seconds, long enough for three requests to line up behind the
    // capture.
    scenario["shell"]["capture"] = {{"delay_ms", 1500}};
    makeWorker(scenario);
    gphoto_connect({}, *worker);

    std::thread capturing(
        [&] { gphoto_capture(original().string(), final().string(), false, *worker); });
    // The capture comes from another thread, so the test waits until it is running. Without this
    // the requests below could get ahead of it.
    ASSERT_TRUE(eventually([&] { return runtime->logHas("gphoto still capture command start"); }));
    std::vector<boundary::Receiver<Outcome<Done>>> replies;
    // Submits directly because the gphoto_ functions would wait for each reply, and then the
    // requests would never be queued together. The sender moves into the request and the receiver
    // is kept here.
    const auto queue = [&](auto makeRequest) {
        auto [sender, receiver] = boundary::makeChannel<Outcome<Done>>();
        ASSERT_TRUE(worker->submit(makeRequest(std::move(sender))));
        replies.push_back(std::move(receiver));
    };
    queue([](auto reply) { return StudioFlashRequest{false, std::move(reply)}; });
    queue([](auto reply) { return StopPreviewRequest{std::move(reply)}; });
    queue([](auto reply) { return StudioFlashRequest{true, std::move(reply)}; });
    // With all three replies in, the log and the transcript hold everything that is checked below.
    for (auto& reply : replies) {
        EXPECT_EQ(reply.receiveFor(60s).status, boundary::ReceiveStatus::received);
    }
    capturing.join();

    const long finished = logIndex("gphoto worker still capture request finished in ");
    const long flashOff = logIndex("gphoto worker applying studio flash=false", finished);
    const long stop = logIndex("gphoto worker stop preview requested", flashOff);
    const long flashOn = logIndex("gphoto worker applying studio flash=true", stop);
    EXPECT_GE(finished, 0);
    EXPECT_GT(flashOff, finished);
    EXPECT_GT(stop, flashOff);
    EXPECT_GT(flashOn, stop);
    const auto commands = runtime->transcriptLines("command ");
    ASSERT_GE(commands.size(), 2u);
    // Turning the flash on sets program mode to false. These commands come last only if the
    // flash=true request was the last to be performed.
    EXPECT_EQ(std::vector<std::string>(commands.end() - 2, commands.end()),
              gphoto_set_program_mode(CameraVendor::canon, false));
}

TEST_F(WorkerTest, ACallThatGaveUpNeverReceivesAnotherCallsReply) {
    json scenario = cameraScenario(canonModel);
    scenario["shell"]["capture"] = {{"delay_ms", 2000}};
    useCamera(scenario);
    // The caller gives up after 300 ms while the capture takes at least 2 seconds, so its reply
    // arrives when nobody waits for it.
    runtime->context.timings.captureCall = 300ms;
    worker = std::make_unique<GphotoWorker>(runtime->context);
    gphoto_connect({}, *worker);

    const auto late = gphoto_capture(original().string(), final().string(), false, *worker);
    // Sent while the capture is still running, so it waits behind it. It must get its own reply
    // and not the late one, and once it returns the capture's files are already there.
    const CameraStatus status = gphoto_connect({}, *worker);

    ASSERT_FALSE(late.ok());
    EXPECT_EQ(late.error.code, "camera.not_responding");
    EXPECT_EQ(status.code, "camera.session_opened");
    EXPECT_EQ(status.name, canonModel);
    // The capture still ran to the end: its files are there.
    EXPECT_TRUE(fs::is_regular_file(final()));
    EXPECT_TRUE(runtime->logHas("gphoto worker still capture request finished in "));
}

TEST_F(WorkerTest, AnEndedWorkerIsNotAvailable) {
    makeWorker(cameraScenario(canonModel));
    worker->stop();
    CameraStatus before;
    before.detected = true;
    before.name = "before";

    // The call itself has to notice that the worker has ended and return an error, as no reply
    // will come. detected and name are set above to see what survives.
    const CameraStatus status = gphoto_connect(before, *worker);

    EXPECT_FALSE(status.connected);
    EXPECT_TRUE(status.detected);
    EXPECT_EQ(status.code, "camera.unexpected_error");
    EXPECT_EQ(status.detail, "gPhoto worker is not available.");
}

TEST_F(WorkerTest, AFailedCaptureIsTriedOnceMoreOnAFreshShell) {
    json scenario = cameraScenario(canonModel);
    // The delay must hit one capture only, and the retry runs in a new process, so a file and not
    // a counter in memory has to remember that it was used.
    scenario["shell"]["replies"] = json::array({{{"command", "capture-image-and-download"},
                                                 {"delay_ms", 5000},
                                                 {"once_file", "slow-once"}}});
    useCamera(scenario);
    // Shorter than the 5 second delay, so the first try times out.
    runtime->context.timings.captureCommand = 1500ms;
    worker = std::make_unique<GphotoWorker>(runtime->context);
    gphoto_connect({}, *worker);

    const auto result = gphoto_capture(original().string(), final().string(), false, *worker);

    ASSERT_TRUE(result.ok()) << result.error.detail;
    EXPECT_TRUE(runtime->logHas(
        "gphoto capture failed, retrying with a fresh shell: gPhoto shell command timed out."));
    // One shell for the failed try and one for the retry.
    EXPECT_EQ(shellStarts(), 2u);
    EXPECT_TRUE(fs::is_regular_file(final()));
}

TEST_F(WorkerTest, ACaptureWithoutDownloadIsLeftToTheGuestFlow) {
    json scenario = cameraScenario(canonModel);
    // The command ends normally but no picture arrives.
    scenario["shell"]["capture"] = {{"no_file", true}};
    makeWorker(scenario);
    gphoto_connect({}, *worker);

    const auto result = gphoto_capture(original().string(), final().string(), false, *worker);

    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error.code, "camera.no_download");
    EXPECT_TRUE(runtime->logHas("gphoto capture did not download a file; leaving retry to guest "
                                "flow: gPhoto completed but did not download a photo file."));
    EXPECT_TRUE(runtime->logHas(" ms ok=false"));
    // Still one shell, so this failure is not retried the way a timeout is. The caller gets
    // camera.no_download and decides.
    EXPECT_EQ(shellStarts(), 1u);
}

TEST_F(WorkerTest, APreviewStartThatFailsTwiceReportsBothAndDropsTheShell) {
    json scenario = cameraScenario(canonModel);
    // Applies to each preview, so both the first try and the one on a fresh shell fail.
    scenario["shell"]["preview"] = {{"no_file", true}};
    makeWorker(scenario);
    const CameraStatus connected = gphoto_connect({}, *worker);

    const CameraStatus status = gphoto_start_preview(connected, *worker);
    // Sent after the failure to see whether a session is left. The log line checked at the end
    // would appear if the flash were still applied.
    gphoto_studio_flash(true, *worker);

    EXPECT_FALSE(status.previewing);
    // The failed preview does not take back the connection reported earlier.
    EXPECT_TRUE(status.connected);
    // The detail holds both errors, the first one and then the one from the fresh shell, with a
    // line break between them.
    const auto recovery = status.detail.find("\nAfter recovery: gPhoto preview file was not "
                                             "readable: ");
    EXPECT_NE(recovery, std::string::npos) << status.detail;
    EXPECT_TRUE(status.detail.starts_with("gPhoto preview file was not readable: "));
    EXPECT_TRUE(runtime->logHas("gphoto shell operation failed, retrying with a fresh shell: "));
    EXPECT_EQ(shellStarts(), 2u);
    EXPECT_FALSE(runtime->logHas("gphoto worker applying studio flash"));
}

TEST_F(WorkerTest, AFailedFrameStopsThePreviewAndClosesTheShell) {
    json scenario = cameraScenario(canonModel);
    scenario["shell"]["replies"] =
        json::array({{{"command", "capture-preview"},
                      {"after", 3},
                      {"times", 1},
                      {"output", "\n*** Error ***\nCould not capture preview.\n"}}});
    makeWorker(scenario);
    connectAndPreview();

    ASSERT_TRUE(eventually([&] { return runtime->logHas("gphoto shell preview failed: "); }));
    gphoto_studio_flash(true, *worker); // a round trip: the preview has stopped by now
    // Counted after one round trip and compared after another: an equal count means the preview
    // loop has really ended.
    const auto frames = countOf("capture-preview");
    gphoto_studio_flash(true, *worker);

    EXPECT_EQ(countOf("capture-preview"), frames);
    EXPECT_FALSE(runtime->logHas("gphoto worker applying studio flash"));
    // A frame that fails in a running preview is not retried on a fresh shell, unlike a failed
    // start.
    EXPECT_EQ(shellStarts(), 1u);
    // Every gphoto2 started has ended: the shell was closed with the failed frame.
    EXPECT_TRUE(eventually([&] {
        // Counts the detection run as well as the shell. Polled because a child may write its exit
        // line a little later.
        return runtime->transcriptLines("exit ").size() ==
               runtime->transcriptLines("start pid=").size();
    }));
}

TEST_F(WorkerTest, ACanonAutofocusDriveIsCancelledWhileThePreviewRuns) {
    json scenario = cameraScenario(canonModel);
    useCamera(scenario);
    // Sets how long the drive runs before it is cancelled. It is shortened before the worker is
    // built, so the cancel comes soon.
    runtime->context.timings.canonAutofocusDrive = 200ms;
    worker = std::make_unique<GphotoWorker>(runtime->context);
    connectAndPreview();

    gphoto_preview_autofocus(*worker);

    // The call returns before the drive ends, so the cancel is waited for. It must be sent exactly
    // once.
    EXPECT_TRUE(
        eventually([&] { return countOf("set-config /main/actions/cancelautofocus=1") == 1; }));
    EXPECT_TRUE(
        runtime->logHas("gphoto Canon preview autofocus started without pausing Live View"));
    EXPECT_TRUE(
        eventually([&] { return runtime->logHas("gphoto Canon preview autofocus stopped"); }));
    // Taken after the autofocus has stopped, so a higher count later shows that the preview went
    // on.
    const auto framesAfter = countOf("capture-preview");
    EXPECT_TRUE(eventually([&] { return countOf("capture-preview") > framesAfter; }));
}

} // namespace
} // namespace nativecore::cameras
