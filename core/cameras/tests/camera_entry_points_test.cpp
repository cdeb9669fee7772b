/*
 * Drives the camera entry points from connect to capture, refresh, preview, reset and driver code,
 * with a fake gphoto2 runtime on one side and a Sony helper on the other. The devices list decides
 * which side answers, so tests change it between calls to move the routing. All calls of a test
 * share one CameraDrivers, which carries the stored choice from one entry point to the next. Reset
 * tasks are small shell scripts, and the maintenance waits run on a simulated clock.
 */
#include "core/cameras/camera_entry_points.h"
#include "core/cameras/tests/gphoto_test_runtime.h"
#include "core/cameras/tests/sony_fixture.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <thread>

namespace nativecore::cameras::testing {
namespace {

using hardware::CameraStatus;

// Adds the gPhoto side and the maintenance context to the Sony fixture, so that both back ends can
// be reached through one set of drivers.
class EntryPointsTest : public SonyTest {
  protected:
    EntryPointsTest() {
        std::filesystem::create_directories(file("tasks"));
        context.maintenance.tasks = std::make_shared<platform::FolderTaskRunner>(file("tasks"));
        context.maintenance.taskLogFolder = file("");
        context.maintenance.presentPorts = [] { return std::vector<CameraPort>{}; };
        context.maintenance.endGphotoSession = [] {};
        // The clock reads waited and each sleep advances it, so a reset that waits for its whole
        // limit takes no real time.
        context.maintenance.now = [this] { return std::chrono::steady_clock::time_point(waited); };
        context.maintenance.sleep = [this](milliseconds pause) { waited += pause; };
    }

    // The drivers go before the worker they were built with, and the worker before runtime_, whose
    // context it was given.
    ~EntryPointsTest() override {
        drivers_.reset();
        worker_.reset();
    }

    // The gPhoto side plays a Canon body whose capture takes a while.
    CameraDrivers& drivers() {
        // Built on the first call, after the test has prepared its body and helper. This step has
        // no lock, so the drivers must exist before a second thread asks for them; the capture
        // tests see to that by connecting first.
        if (!drivers_) {
            json scenario{
                {"auto_detect", {{"cameras", json::array({{{"model", "Canon EOS 2000D"}}})}}},
                {"shell", {{"capture", {{"jpeg", cameraJpeg().string()}, {"delay_ms", 2000}}}}}};
            runtime_ = TestRuntime::withFake(scenario.dump());
            runtime_->context.cameraMirrored = [] { return false; };
            // Reads devices at each call, so a test that clears or replaces the list after the
            // drivers are built is still seen.
            runtime_->context.usbDevices = [this] { return devices; };
            worker_ = std::make_unique<GphotoWorker>(runtime_->context);
            drivers_ = std::make_unique<CameraDrivers>(
                CameraDrivers{routing(), backend(), *worker_, context.maintenance,
                              [this] { ++invalidated; }, runtime_->context});
        }
        return *drivers_;
    }

    // Installs the reset task as a script that appends the given lines to the reset log. Each line
    // stands in single quotes, so it must not hold one itself. Without this call there is no task
    // to start.
    void resetTask(const std::vector<std::string>& lines) {
        std::ofstream script(file("tasks") / resetTaskName);
        script << "#!/bin/sh\n";
        for (const auto& line : lines) {
            script << "echo '" << line << "' >> '" << (file("") / resetTaskLogName).string()
                   << "'\n";
        }
        // Closing flushes the script and releases it for writing; Linux refuses to execute a file
        // that is still open for writing.
        script.close();
        std::filesystem::permissions(file("tasks") / resetTaskName,
                                     std::filesystem::perms::owner_all);
    }

    // Captures through the entry point while another thread polls the capture stage, as the guest
    // screen does; returns the stages seen.
    std::set<std::string> captureWhilePolling(CameraCaptureResult& result) {
        // Needs no lock: only the poller writes to it until join, and this thread touches it only
        // afterwards.
        std::set<std::string> seen;
        std::atomic<bool> done{false};
        std::thread poller([&] {
            while (!done) {
                seen.insert(camera_capture_stage(drivers()));
                std::this_thread::sleep_for(milliseconds(5));
            }
        });
        result = camera_capture_to_paths(original(), final(), false, drivers());
        done = true;
        poller.join();
        // One more reading after the capture has returned adds the stage it leaves behind,
        // whatever the poller's last reading was.
        seen.insert(camera_capture_stage(drivers()));
        return seen;
    }

    std::string original() const { return file("session/originals/photo-1.jpg").string(); }
    std::string final() const { return file("session/finals/photo-1.jpg").string(); }

    // Counts the calls of the drivers' invalidation callback. Tests compare it with a value read
    // just before the step, since earlier steps may have raised it.
    std::atomic<int> invalidated{0};
    // Total of the simulated sleeps, and at the same time the current time of the maintenance
    // clock.
    milliseconds waited{0};

  private:
    std::unique_ptr<TestRuntime> runtime_;
    std::unique_ptr<GphotoWorker> worker_;
    std::unique_ptr<CameraDrivers> drivers_;
};

TEST_F(EntryPointsTest, CaptureThroughGphotoWritesBothFiles) {
    devices = {}; // no Sony body: gphoto2
    const CameraStatus connected = camera_connect(CameraStatus{}, drivers());
    ASSERT_TRUE(connected.connected) << connected.code << " " << connected.detail;
    CameraCaptureResult result;
    const auto stages = captureWhilePolling(result);
    ASSERT_TRUE(result.ok()) << result.error.code << " " << result.error.detail;
    EXPECT_EQ(result.saved->code, "camera.photo_saved");
    EXPECT_TRUE(std::filesystem::exists(original()));
    EXPECT_TRUE(std::filesystem::exists(final()));
    // The record names the final file, not the original, although both are written.
    EXPECT_EQ(result.saved->photo.path, final());
    // The fake's 2000 ms delay against a 5 ms poll leaves ample time to see this stage; the
    // shorter ones are not required.
    EXPECT_TRUE(stages.count("capturing")) << "the poller saw the capture";
    EXPECT_EQ(camera_capture_stage(drivers()), "idle");
    EXPECT_EQ(drivers().routing.backend(), CameraBackend::gphoto);
}

TEST_F(EntryPointsTest, CaptureThroughTheSonyHelperWritesBothFiles) {
    presentSupportedBody();
    useRealHelper(
        {{"timeScale", 0.2},
         {"cameras", json::array({{{"model", "ILCE-7M4"}, {"connection", "USB"}}})},
         {"properties", {{"0x0707", "0x102"}}},
         {"jpegFile", cameraJpeg().string()},
         {"releases", json::array({json::array({{{"event", "warning"}, {"code", "0x00020011"}},
                                                {{"event", "download"}, {"afterMs", 5000}}})})}});
    const CameraStatus connected = camera_connect(CameraStatus{}, drivers());
    ASSERT_EQ(connected.code, "camera.sony_session_opened") << connected.detail;
    EXPECT_EQ(connected.name, "ILCE-7M4");

    CameraCaptureResult result;
    const auto stages = captureWhilePolling(result);
    ASSERT_TRUE(result.ok()) << result.error.code << " " << result.error.detail;
    EXPECT_EQ(result.saved->code, "camera.sony_captured");
    EXPECT_TRUE(std::filesystem::exists(original()));
    EXPECT_TRUE(std::filesystem::exists(final()));
    // Either stage will do, as the test does not depend on how the helper's time is split between
    // them.
    EXPECT_TRUE(stages.count("capturing") || stages.count("downloading"));
    EXPECT_EQ(camera_capture_stage(drivers()), "idle");
    const auto helperFolder = file("state") / "Mivobox" / "sony-camera";
    for (const auto& entry : std::filesystem::directory_iterator(helperFolder)) {
        // rfind with position 0 matches only at the start, so npos means that the name does not
        // begin with MIVO.
        EXPECT_EQ(entry.path().filename().string().rfind("MIVO", 0), std::string::npos)
            << "the helper's capture was taken away: " << entry.path();
    }
}

TEST_F(EntryPointsTest, ConnectAwayFromSonyLeavesTheHelperRunning) {
    presentSupportedBody();
    useFakeHelper(json::array({json::object()}));
    EXPECT_EQ(camera_connect(CameraStatus{}, drivers()).code, "camera.sony_session_opened");
    const pid_t helper = backend().helperPid();
    // Without a real process id here, the comparison at the end could pass by matching two equal
    // "no helper" values.
    ASSERT_GT(helper, 0);

    devices.clear();
    camera_connect(CameraStatus{}, drivers()); // now gPhoto; the helper stays
    EXPECT_EQ(drivers().routing.backend(), CameraBackend::gphoto);
    refresh_camera_status(CameraStatus{}, drivers()); // already gPhoto: nothing to close
    EXPECT_EQ(backend().helperPid(), helper);
}

// Unlike connect, a refresh that moves from Sony to gPhoto closes the helper's session and reports
// the change once through the callback.
TEST_F(EntryPointsTest, RefreshLeavingSonyStopsTheHelper) {
    presentSupportedBody();
    useFakeHelper(json::array({json::object()}));
    EXPECT_EQ(refresh_camera_status(CameraStatus{}, drivers()).code, "camera.sony_ready");
    camera_start_preview(CameraStatus{}, drivers()); // starts a helper on the stored choice
    // Makes sure a session is open, otherwise the later check that it is closed would prove
    // nothing.
    ASSERT_TRUE(backend().sessionOpen());
    const int before = invalidated;

    devices.clear();
    const CameraStatus status = refresh_camera_status(CameraStatus{}, drivers());
    EXPECT_EQ(invalidated, before + 1);
    EXPECT_FALSE(backend().sessionOpen());
    EXPECT_TRUE(logHas("sony helper stopped"));
    // A prefix at position 0 would mean that the Sony side had still answered.
    EXPECT_NE(status.code.rfind("camera.sony", 0), 0u) << "gPhoto answered: " << status.code;
}

// The reset looks at the bodies present now and not just at the stored choice: gPhoto was stored,
// a Sony body appears, and the reset runs on the Sony side, stores that choice and invalidates
// once.
TEST_F(EntryPointsTest, ResetWithAStoredGphotoChoiceGoesToANewSonyBody) {
    devices.clear();
    camera_connect(CameraStatus{}, drivers());
    ASSERT_EQ(drivers().routing.backend(), CameraBackend::gphoto);
    resetTask({"result=ok", "Camera USB reset task finished"});
    presentSupportedBody();
    const int before = invalidated;
    const auto result = camera_reset_usb(drivers());
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.text, "Sony camera USB reset complete.");
    EXPECT_EQ(drivers().routing.backend(), CameraBackend::sony);
    EXPECT_EQ(invalidated, before + 1);
    EXPECT_TRUE(logHas("sony USB reset output: result=ok\nCamera USB reset task finished"));
}

// One row of the Sony reset: whether a body is present, what the task writes, and the verdict and
// text expected.
struct SonyResetCase {
    const char* name;
    bool present;
    std::optional<std::vector<std::string>> taskLines; // none: no task to start
    bool ok;
    std::string text;
};

// EntryPointsTest takes no parameter, so the row comes in through WithParamInterface.
class SonyResetTest : public EntryPointsTest,
                      public ::testing::WithParamInterface<SonyResetCase> {};

TEST_P(SonyResetTest, JudgesTheResetTasksLines) {
    const SonyResetCase& row = GetParam();
    presentSupportedBody();
    if (!row.present) {
        devices.clear();
    }
    if (row.taskLines) {
        resetTask(*row.taskLines);
    }
    // Called on the back end itself, so the no_body row is not routed to gPhoto and gets the Sony
    // answer.
    const auto result = backend().resetUsb();
    EXPECT_EQ(result.ok, row.ok);
    EXPECT_EQ(result.text, row.text);
}

// A result=ok line decides, with or without the finishing marker. Any other outcome fails, and its
// text quotes the run's lines joined by newlines; a task that cannot be started is reported in the
// same form, as result=task-start-failed.
INSTANTIATE_TEST_SUITE_P(
    Resets, SonyResetTest,
    ::testing::Values(
        SonyResetCase{"no_body", false, std::vector<std::string>{"result=ok"}, false,
                      "No Sony camera is connected."},
        SonyResetCase{"ok", true,
                      std::vector<std::string>{"result=ok", "Camera USB reset task finished"}, true,
                      "Sony camera USB reset complete."},
        SonyResetCase{"ok_without_marker", true, std::vector<std::string>{"result=ok"}, true,
                      "Sony camera USB reset complete."},
        SonyResetCase{"not_ok", true,
                      std::vector<std::string>{"result=needs-driver-switch",
                                               "Camera USB reset task finished"},
                      false,
                      "Sony camera USB reset failed: result=needs-driver-switch\n"
                      "Camera USB reset task finished"},
        SonyResetCase{"task_missing", true, std::nullopt, false,
                      "Sony camera USB reset failed: result=task-start-failed"}),
    [](const auto& info) { return std::string(info.param.name); });

// With the body gone the reset can only fail, yet the session is closed: stopping the helper does
// not depend on finding a camera.
TEST_F(EntryPointsTest, SonyResetStopsTheHelperFirst) {
    presentSupportedBody();
    useFakeHelper(json::array({json::object()}));
    camera_connect(CameraStatus{}, drivers());
    ASSERT_TRUE(backend().sessionOpen());
    devices.clear();
    backend().resetUsb();
    EXPECT_FALSE(backend().sessionOpen());
}

struct DriverCodeCase {
    const char* name;
    bool libusbk;
    std::string pid;
    std::string code;
};

class DriverCodeTest : public EntryPointsTest,
                       public ::testing::WithParamInterface<DriverCodeCase> {};

TEST_P(DriverCodeTest, NamesTheDriverOfTheRoutedBody) {
    presentSupportedBody();
    // Replaces the body set up above with one of the row's product id and driver.
    devices = {sonyNode("ILCE-7M4", GetParam().pid, GetParam().libusbk)};
    EXPECT_EQ(camera_driver_code(drivers()), GetParam().code);
}

// The product id picks the side and the driver then picks the code: 0CCC stays with Sony on either
// driver, while 0AAA falls through to gPhoto's codes.
INSTANTIATE_TEST_SUITE_P(
    Codes, DriverCodeTest,
    ::testing::Values(DriverCodeCase{"sony_driver", true, "0CCC", "sony"},
                      DriverCodeCase{"wrong_driver", false, "0CCC", "sony-wrong-driver"},
                      // Not a supported body: gPhoto's code for a Sony on libusbK.
                      DriverCodeCase{"gphoto_path", true, "0AAA", "mivobox"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace nativecore::cameras::testing
