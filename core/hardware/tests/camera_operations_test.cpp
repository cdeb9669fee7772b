/*
 * Runs the camera operations end to end against scripted devices and checks their answers, the
 * stored HardwareState and what reached the camera. The fixture collects the script in plain
 * members (gphotoScenario, printers, cutting, environment), and the first call of setup() builds
 * the runtime, worker, drivers and operations setup from them. Whatever is read during that build
 * has to be changed before it, while members reached through lambdas can change later. Maintenance
 * tasks are shell scripts in a temporary folder, and their waiting runs on a counter instead of
 * real time.
 */
#include "core/cameras/tests/gphoto_test_runtime.h"
#include "core/cameras/tests/sony_fixture.h"
#include "core/hardware/camera_operations.h"
#include "core/hardware/settings_files.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <thread>

namespace nativecore::hardware {
namespace {

using cameras::testing::json;
using std::chrono::milliseconds;

// The camera operations over a state of their own, against fake_gphoto2 (a Canon body) or the
// scripted Sony helper, with scripted maintenance tasks and a printer list of the test's making.
class CameraOperationsTest : public cameras::testing::SonyTest {
  protected:
    // Only the maintenance context and the environment are filled here; the gphoto side waits for
    // setup(), so a test can still edit its scenario.
    CameraOperationsTest() {
        std::filesystem::create_directories(file("tasks"));
        context.maintenance.tasks = std::make_shared<platform::FolderTaskRunner>(file("tasks"));
        context.maintenance.taskLogFolder = file("");
        context.maintenance.presentPorts = [] { return std::vector<cameras::CameraPort>{}; };
        context.maintenance.endGphotoSession = [] {};
        // The clock and the sleep share one counter: after sleep(500 ms) now() is 500 ms later
        // although no time has passed, so a wait that ends on a timeout finishes at once.
        context.maintenance.now = [this] { return std::chrono::steady_clock::time_point(waited); };
        context.maintenance.sleep = [this](milliseconds pause) { waited += pause; };
        environment["LOCALAPPDATA"] = file("appdata").string();
        environment["USERPROFILE"] = file("home").string();
    }

    // Takes the objects down from user to used: the setup was built from the drivers, and the
    // drivers from the worker. The runtime whose context they were given outlives them.
    ~CameraOperationsTest() override {
        setup_.reset();
        drivers_.reset();
        worker_.reset();
    }

    // Builds everything on the first call and returns the same object afterwards. The check of
    // setup_ is not locked, so a test with several threads has to call this once before starting
    // them.
    const CameraOperationsSetup& setup() {
        if (!setup_) {
            // The scenario is turned into text here, so a change to gphotoScenario after the first
            // setup() has no effect on the fake.
            runtime_ = cameras::testing::TestRuntime::withFake(gphotoScenario.dump());
            runtime_->context.cameraMirrored = [] { return false; };
            runtime_->context.usbDevices = [this] { return devices; };
            worker_ = std::make_unique<cameras::GphotoWorker>(runtime_->context);
            drivers_ = std::make_unique<cameras::CameraDrivers>(cameras::CameraDrivers{
                routing(), backend(), *worker_, context.maintenance, [] {}, runtime_->context});
            // Looks in the fixture's map at each request, so the real LOCALAPPDATA and USERPROFILE
            // of the machine play no part. A name that is absent from the map counts as unset.
            platform::KnownFolders folders([this](const std::string& name) {
                const auto found = environment.find(name);
                return found == environment.end() ? std::nullopt
                                                  : std::optional<std::string>(found->second);
            });
            // The printer callbacks go through the fixture rather than copying its functions, so a
            // test may assign listPrinters or printerCuts even after this point.
            setup_ = std::make_unique<CameraOperationsSetup>(CameraOperationsSetup{
                *drivers_, state, folders, [this] { return listPrinters(); },
                [this](const InstalledPrinter& printer) { return printerCuts(printer); }});
        }
        return *setup_;
    }

    // A scheduled task that appends lines to the log that its caller watches.
    void task(const std::string& name, const std::string& logName,
              const std::vector<std::string>& lines) {
        // Each line becomes one echo that appends to the log in file(""), the folder given as
        // taskLogFolder. The text stands between single quotes in the script, so it must not
        // contain a single quote itself.
        std::ofstream script(file("tasks") / name);
        script << "#!/bin/sh\n";
        for (const auto& line : lines) {
            script << "echo '" << line << "' >> '" << (file("") / logName).string() << "'\n";
        }
        // Closed before the script can be run: this writes out the buffered text, and Linux
        // refuses to execute a file that is still open for writing.
        script.close();
        std::filesystem::permissions(file("tasks") / name, std::filesystem::perms::owner_all);
    }

    // Shared by the operations and the test, which reads it back through with() to see what an
    // operation stored. Declared ahead of setup_, so it is destroyed after it.
    HardwareStateCell state;
    std::vector<InstalledPrinter> printers;
    std::function<std::vector<InstalledPrinter>()> listPrinters = [this] { return printers; };
    // The printers whose driver cuts.
    std::set<std::string> cutting;
    // Names in the order in which the cut check was asked, so a test can prove which printers were
    // left alone.
    std::vector<std::string> cutChecks;
    PrinterCutCheck printerCuts = [this](const InstalledPrinter& printer) {
        cutChecks.push_back(printer.name);
        return cutting.contains(printer.name);
    };
    std::map<std::string, std::string> environment;
    // One detected body, a JPEG file to deliver on capture and a preview at 30 frames a second.
    // Tests change single entries before their first setup().
    json gphotoScenario{
        {"auto_detect", {{"cameras", json::array({{{"model", "Canon EOS 2000D"}}})}}},
        {"shell", {{"capture", {{"jpeg", cameraJpeg().string()}}}, {"preview", {{"fps", 30}}}}}};
    // The time on the maintenance clock; it moves only when sleep is called.
    milliseconds waited{0};

    // Needs an earlier setup() call, since runtime_ is null until then.
    std::vector<std::string> gphotoTranscript() const { return runtime_->transcript(); }
    std::string original() const { return file("session/originals/photo-1.jpg").string(); }
    std::string final() const { return file("session/finals/photo-1.jpg").string(); }

  private:
    // Declared in the order of building, each from the ones above it, so that destruction in
    // reverse order is valid too.
    std::unique_ptr<cameras::testing::TestRuntime> runtime_;
    std::unique_ptr<cameras::GphotoWorker> worker_;
    std::unique_ptr<cameras::CameraDrivers> drivers_;
    std::unique_ptr<CameraOperationsSetup> setup_;
};

// Polls for a frame as the preview pump does; the fake camera delivers one within its frame time.
std::optional<CameraPreviewFrame> waitForFrame(const CameraOperationsSetup& setup) {
    // 600 attempts with 50 ms between them give the camera about 30 seconds before the wait ends
    // with nullopt; a frame that arrives earlier ends it at once.
    for (int attempt = 0; attempt < 600; ++attempt) {
        if (auto frame = latest_preview_frame(setup)) {
            return frame;
        }
        std::this_thread::sleep_for(milliseconds(50));
    }
    return std::nullopt;
}

// Both operations must be refused from the stored state alone. The empty transcript is the real
// proof: the error codes would look the same if the camera had been asked first.
TEST_F(CameraOperationsTest, WithoutASessionNeitherPreviewNorCaptureTouchesTheCamera) {
    const HardwareActionResult preview = start_preview(setup());
    EXPECT_FALSE(preview.ok);
    EXPECT_EQ(preview.code, "camera.connect_before_preview");
    EXPECT_EQ(preview.message, "Connect the camera before starting preview.");
    // The refusal carries the untouched initial status, so not even a detection result has been
    // stored.
    EXPECT_EQ(preview.camera, HardwareState::initialCameraStatus());
    EXPECT_FALSE(preview.photo.has_value());

    const HardwareActionResult capture = take_photo_to_paths(original(), final(), false, setup());
    EXPECT_FALSE(capture.ok);
    EXPECT_EQ(capture.code, "camera.connect_before_capture");
    EXPECT_TRUE(capture.detail.empty());
    EXPECT_FALSE(std::filesystem::exists(original()));
    EXPECT_FALSE(std::filesystem::exists(final()));
    EXPECT_FALSE(latest_preview_frame(setup()).has_value());
    EXPECT_EQ(capture_stage(setup()), "idle");
    EXPECT_TRUE(gphotoTranscript().empty()) << "the camera was contacted";
    EXPECT_TRUE(hardware_snapshot(setup()).last_photo_path.empty());
}

TEST_F(CameraOperationsTest, GphotoSessionPreviewsAndCapturesWithThePreCaptureStatus) {
    const HardwareActionResult connected = connect_camera(setup());
    ASSERT_TRUE(connected.ok) << connected.code << " " << connected.detail;
    EXPECT_EQ(connected.code, "camera.session_opened");
    EXPECT_EQ(connected.message, connected.camera.message);

    const HardwareActionResult preview = start_preview(setup());
    ASSERT_TRUE(preview.ok) << preview.code << " " << preview.detail;
    EXPECT_EQ(preview.code, "camera.preview_started");
    EXPECT_TRUE(preview.camera.previewing);
    // Frames arrive some time after start_preview has answered, hence the polling rather than a
    // single read.
    const auto frame = waitForFrame(setup());
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(frame->mime_type, "image/jpeg");
    EXPECT_FALSE(frame->jpeg_bytes.empty());

    // Taken while the preview runs, so the status answered with the photo is expected to still say
    // previewing.
    const HardwareActionResult photo = take_photo_to_paths(original(), final(), false, setup());
    ASSERT_TRUE(photo.ok) << photo.code << " " << photo.detail;
    EXPECT_EQ(photo.code, "camera.photo_saved");
    EXPECT_EQ(photo.camera, preview.camera) << "a capture answers the status from before it";
    ASSERT_TRUE(photo.photo.has_value());
    EXPECT_EQ(photo.photo->path, final());
    EXPECT_TRUE(std::filesystem::exists(original()));
    EXPECT_TRUE(std::filesystem::exists(final()));

    const HardwareSnapshot snapshot = hardware_snapshot(setup());
    EXPECT_EQ(snapshot.last_photo_path, final());

    stop_preview(setup());
    // Once the preview has stopped, the last frame must no longer be handed out, although one was
    // delivered before.
    EXPECT_FALSE(latest_preview_frame(setup()).has_value());
    EXPECT_EQ(capture_stage(setup()), "idle");
}

TEST_F(CameraOperationsTest, FailedCaptureKeepsTheLastPhoto) {
    // Set before connect_camera, whose setup() argument freezes the scenario.
    gphotoScenario["shell"]["capture"]["no_file"] = true;
    ASSERT_TRUE(connect_camera(setup()).ok);
    const HardwareActionResult photo = take_photo_to_paths(original(), final(), false, setup());
    EXPECT_FALSE(photo.ok);
    EXPECT_NE(photo.code, "camera.photo_saved");
    EXPECT_EQ(photo.message.empty(), false);
    // A capture without a file is a failure of that photo only: the session stays open and the
    // next attempt needs no reconnect.
    EXPECT_TRUE(photo.camera.connected);
    EXPECT_FALSE(photo.photo.has_value());
    EXPECT_TRUE(hardware_snapshot(setup()).last_photo_path.empty());
}

TEST_F(CameraOperationsTest, SnapshotReportsPrintersSettingsAndTheRuntime) {
    // The booth printer stands second on purpose, so selecting simply the first of the list would
    // fail the test.
    printers = {{"Office", "HP Laser", "usb://hp", false, true},
                {"DNP booth", "DS620 driver", "usb://dnp", true, true}};
    std::filesystem::create_directories(file("appdata") / "Mivobox");
    // The mirror setting is found through the LOCALAPPDATA entry of the fixture's environment,
    // which points at appdata. The unnamed stream closes at the end of the statement, so the file
    // is complete before the snapshot reads it.
    std::ofstream(file("appdata") / "Mivobox" / "camera-mirror.txt") << "1\n";
    cutting = {"DNP booth"};
    const HardwareSnapshot snapshot = hardware_snapshot(setup());
    ASSERT_EQ(snapshot.printers.size(), 2U);
    EXPECT_EQ(snapshot.printers[1].port, "usb://dnp");
    EXPECT_EQ(snapshot.selected_printer, "DNP booth");
    EXPECT_TRUE(snapshot.printer_supports_cut);
    EXPECT_EQ(cutChecks, std::vector<std::string>{"DNP booth"}) << "only the selected is asked";
    // Affects only snapshots taken from now on; the one held above is a value and keeps its true.
    cutting.clear();
    EXPECT_FALSE(hardware_snapshot(setup()).printer_supports_cut) << "its driver cuts no more";
    EXPECT_TRUE(snapshot.camera_mirrored);
    EXPECT_FALSE(snapshot.studio_flash);
    // No connect_camera came first: the snapshot itself looks for the camera and reports it as
    // detected.
    EXPECT_EQ(snapshot.camera.code, "camera.detected");
    EXPECT_TRUE(snapshot.camera.detected);
    EXPECT_FALSE(snapshot.gphoto_runtime_folder.empty());
    EXPECT_EQ(state.with([](HardwareState& s) { return s.camera; }), snapshot.camera)
        << "the refreshed status is stored";
}

TEST_F(CameraOperationsTest, StateOperationsWaitWhileASnapshotRuns) {
    std::mutex mutex;
    std::condition_variable changed;
    bool listing = false;
    bool release = false;
    std::vector<std::string> order;
    // Runs on the snapshot's thread and holds the operation open: it announces that listing has
    // begun, then blocks until the test sets release. Waiting on the condition gives up the mutex,
    // so the other threads can go on using it.
    listPrinters = [&] {
        std::unique_lock lock(mutex);
        listing = true;
        changed.notify_all();
        changed.wait(lock, [&] { return release; });
        order.push_back("snapshot listed the printers");
        return printers;
    };
    // Builds the setup on this thread first, because the two threads below both call setup() and
    // its lazy build is not synchronised.
    setup();
    std::thread snapshot([&] { hardware_snapshot(setup()); });
    {
        std::unique_lock lock(mutex);
        // Without this wait the second thread could start before the snapshot has begun, and the
        // order would prove nothing.
        changed.wait(lock, [&] { return listing; });
    }
    // There is no session, so start_preview is refused, but it has to reach the state to find that
    // out. That makes its answer a measure of when the state became free.
    std::thread other([&] {
        start_preview(setup());
        const std::lock_guard lock(mutex);
        order.push_back("start_preview answered");
    });
    // Give the other operation a moment to reach the lock; a slow machine only weakens the test.
    std::this_thread::sleep_for(milliseconds(100));
    {
        const std::lock_guard lock(mutex);
        // Set under the mutex that the waiting predicate reads it with, so the wake-up cannot be
        // missed.
        release = true;
        changed.notify_all();
    }
    snapshot.join();
    other.join();
    // If start_preview did not wait for the snapshot, its entry would have come first during the
    // pause of 100 ms.
    EXPECT_EQ(order,
              (std::vector<std::string>{"snapshot listed the printers", "start_preview answered"}));
}

TEST_F(CameraOperationsTest, FailedUsbResetStillEndsTheSession) {
    ASSERT_TRUE(connect_camera(setup()).ok);
    ASSERT_TRUE(start_preview(setup()).ok);
    // No reset task is installed: the reset cannot run.
    const HardwareActionResult reset = reset_camera_usb(setup());
    EXPECT_FALSE(reset.ok);
    EXPECT_EQ(reset.code, "camera.usb_reset_failed");
    // The detail joins two parts, the reason of the failure and, after an empty line, the camera
    // message that was read once the reset had been tried.
    EXPECT_NE(reset.detail.find("\n\nCamera status after reset: " + reset.camera.message),
              std::string::npos)
        << reset.detail;
    EXPECT_FALSE(reset.camera.connected);
    EXPECT_FALSE(reset.camera.previewing);
    // Ending the session does not hide the camera: the fake still lists the body, so it is
    // detected but not connected.
    EXPECT_TRUE(reset.camera.detected);
    EXPECT_EQ(state.with([](HardwareState& s) { return s.camera; }), reset.camera);
    EXPECT_FALSE(latest_preview_frame(setup()).has_value());
}

TEST_F(CameraOperationsTest, UsbResetThatSucceedsReportsTheCameraReady) {
    // Installed before the reset is asked for. The script writes both lines to the reset log,
    // where the result is read from.
    task(cameras::resetTaskName, cameras::resetTaskLogName,
         {"result=ok", "Camera USB reset task finished"});
    ASSERT_TRUE(connect_camera(setup()).ok);
    const HardwareActionResult reset = reset_camera_usb(setup());
    EXPECT_TRUE(reset.ok) << reset.detail;
    EXPECT_EQ(reset.code, "camera.usb_reset_complete_ready");
    EXPECT_TRUE(reset.detail.empty());
    // A good reset leaves the camera ready but closed, so a caller has to connect again.
    EXPECT_FALSE(reset.camera.connected);
}

// An exception that leaves a state callback marks the cell as unusable, and later operations that
// need the state must report this instead of working on half-changed data. Status queries that do
// without the lock have to keep answering.
TEST_F(CameraOperationsTest, PoisonedStateFailsStateOperationsButNotTheLockFreeOnes) {
    // The callback's own exception still reaches the caller unchanged; HardwareStatePoisoned is
    // what later users get.
    EXPECT_THROW(state.with([](HardwareState&) { throw std::runtime_error("aborted"); }),
                 std::runtime_error);
    const CameraOperationsSetup& ops = setup();
    // Kept as a list so that a failure can name the operation by its index, and so that one
    // throwing does not keep the next from being tried.
    const std::vector<std::function<void()>> stateOperations = {
        [&] { hardware_snapshot(ops); },
        [&] { connect_camera(ops); },
        [&] { start_preview(ops); },
        [&] { stop_preview(ops); },
        [&] { latest_preview_frame(ops); },
        [&] { take_photo_to_paths(original(), final(), false, ops); },
        [&] { reset_camera_usb(ops); },
        [&] { set_camera_driver("mivobox", ops); },
    };
    for (std::size_t i = 0; i < stateOperations.size(); ++i) {
        EXPECT_THROW(stateOperations[i](), HardwareStatePoisoned) << "operation " << i;
    }
    EXPECT_EQ(capture_stage(ops), "idle");
    EXPECT_EQ(camera_driver_status(ops), "absent");
    // Reaching the end without an exception is the whole check here.
    autofocus_preview(ops);
}

// One row of the table below: the camera route, the driver asked for, what the switch task claims
// in its log, and the expected answer.
struct DriverCase {
    // Becomes part of the test's name, where GoogleTest accepts only letters, digits and
    // underscores.
    const char* name;
    bool sonyBody;
    const char* driver;
    std::vector<std::string> taskLines; // what the switch tasks write to their log
    bool ok;
    const char* code;
    const char* detailStart; // the detail begins with this; "" for an empty detail
};

class SetCameraDriverTest : public CameraOperationsTest,
                            public ::testing::WithParamInterface<DriverCase> {};

// Opens a session first so that its end can be observed, then asks for the driver. Success,
// failure and refusal alike must leave the camera neither connected nor previewing, with the same
// status stored as answered.
TEST_P(SetCameraDriverTest, AnswersAndAlwaysEndsTheSession) {
    const DriverCase& c = GetParam();
    if (c.sonyBody) {
        // Has to precede the first setup(), which asks for the routing and the backend.
        presentSupportedBody();
        useFakeHelper(json::array({json::object()}));
    }
    // Both tasks write the same lines, so the outcome of a row hangs on the log text and not on
    // which of the two was started.
    for (const char* name : {"MivoboxDriverMivo", "MivoboxDriverDslr"}) {
        task(name, cameras::switchTaskLogName, c.taskLines);
    }
    ASSERT_TRUE(connect_camera(setup()).ok);

    const HardwareActionResult result = set_camera_driver(c.driver, setup());
    EXPECT_EQ(result.ok, c.ok);
    EXPECT_EQ(result.code, c.code);
    if (std::string(c.detailStart).empty()) {
        EXPECT_TRUE(result.detail.empty()) << result.detail;
    } else {
        // Searching backwards from position 0 can match only at the start, so this is a test for a
        // prefix.
        EXPECT_EQ(result.detail.rfind(c.detailStart, 0), 0U) << result.detail;
        EXPECT_NE(result.detail.find("\n\nCamera status: " + result.camera.message),
                  std::string::npos)
            << result.detail;
    }
    EXPECT_FALSE(result.camera.connected);
    EXPECT_FALSE(result.camera.previewing);
    EXPECT_EQ(state.with([](HardwareState& s) { return s.camera; }), result.camera);
    EXPECT_FALSE(result.photo.has_value());
}

// Each row appends the driver that the task claims to have set, for example a line ending in
// driver=mivobox.
const std::string finished = "Camera driver switch task finished. result=ok driver=";

// Asking for mivobox while the log says driver=dslrbooth is a failure despite result=ok, so the
// two names must agree. The code winusb is refused although its log would confirm it, and the Sony
// route is refused with an empty detail.
INSTANTIATE_TEST_SUITE_P(Outcomes, SetCameraDriverTest,
                         ::testing::Values(DriverCase{"to_mivobox",
                                                      false,
                                                      "mivobox",
                                                      {finished + "mivobox"},
                                                      true,
                                                      "camera.driver_switched_mivobox",
                                                      ""},
                                           DriverCase{"to_manufacturer",
                                                      false,
                                                      "dslrbooth",
                                                      {finished + "dslrbooth"},
                                                      true,
                                                      "camera.driver_switched_manufacturer",
                                                      ""},
                                           DriverCase{"task_reports_another_driver",
                                                      false,
                                                      "mivobox",
                                                      {finished + "dslrbooth"},
                                                      false,
                                                      "camera.driver_switch_failed",
                                                      "Camera driver switch task finished."},
                                           DriverCase{"unknown_code",
                                                      false,
                                                      "winusb",
                                                      {finished + "winusb"},
                                                      false,
                                                      "camera.driver_switch_failed",
                                                      "Unknown camera driver 'winusb'."},
                                           DriverCase{"sony_route",
                                                      true,
                                                      "mivobox",
                                                      {finished + "mivobox"},
                                                      false,
                                                      "camera.driver_switch_unsupported",
                                                      ""}),
                         [](const ::testing::TestParamInfo<DriverCase>& info) {
                             return info.param.name;
                         });

TEST_F(CameraOperationsTest, SonyStopPreviewSendsNothingAndEndsPreview) {
    presentSupportedBody();
    const auto liveView = file("liveview.jpg");
    // Five bytes that are no JPEG are enough, since the test only starts and stops the preview and
    // does not decode a frame.
    std::ofstream(liveView, std::ios::binary) << "frame";
    // Scripts one helper run that answers PREVIEW with a single line of three fields separated by
    // tabs: OK, PREVIEW and the path of the picture.
    useFakeHelper(json::array(
        {{{"replies", {{"PREVIEW", {{{"lines", {"OK\tPREVIEW\t" + liveView.string()}}}}}}}}}));
    const HardwareActionResult connected = connect_camera(setup());
    ASSERT_EQ(connected.code, "camera.sony_session_opened") << connected.detail;
    const HardwareActionResult preview = start_preview(setup());
    ASSERT_TRUE(preview.ok) << preview.code << " " << preview.detail;
    // Copied after the preview has started, so its own request is already included and any message
    // sent by stop_preview would show as a difference.
    const auto sent = journal();
    stop_preview(setup());
    EXPECT_EQ(journal(), sent);
    EXPECT_FALSE(state.with([](HardwareState& s) { return s.camera.previewing; }));
    EXPECT_FALSE(latest_preview_frame(setup()).has_value());
    EXPECT_EQ(camera_driver_status(setup()), "sony");
}

} // namespace
} // namespace nativecore::hardware
