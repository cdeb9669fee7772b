/*
 * Tests the gPhoto USB reset and the driver switch against scripted tasks, a fake port reset and a
 * simulated clock. Each run starts a task, waits for new lines in that task's log and judges them;
 * a reset whose task does not start falls back to the port reset. The fixture counts ended gPhoto
 * sessions, collects the log lines and measures the time waited. The last test uses two real
 * threads to show that a reset and a switch take turns.
 */
#include "core/cameras/driver_switch.h"
#include "core/cameras/tests/sony_fixture.h"
#include "core/cameras/usb_reset.h"
#include "platform/scoped_temp_folder.h"

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

namespace nativecore::cameras::testing {
namespace {

// The port reset of the fallback, answering as the test says and noting each step.
class FakePorts : public platform::UsbPortReset {
  public:
    // Only the restart can be made to fail; disable and enable succeed in any case.
    bool restartWorks = true;
    // The calls in order with their bus ids, so a test can check both the sequence and which
    // device was touched.
    std::vector<std::string> steps;

    platform::UsbPortStep restart(const std::string& busId) override {
        steps.push_back("restart " + busId);
        return {restartWorks, restartWorks ? "Device restarted successfully."
                                           : "Failed to restart device " + busId + ": busy"};
    }
    platform::UsbPortStep disable(const std::string& busId) override {
        steps.push_back("disable " + busId);
        return {true, "Device disabled successfully."};
    }
    platform::UsbPortStep enable(const std::string& busId) override {
        steps.push_back("enable " + busId);
        return {true, "Device enabled successfully."};
    }
};

// The friendly name is the same whatever the vendor id, so the other_vendor_only case shows that
// the fallback goes by the id and not by the name. The libusbk flag changes class and service
// together, as a change of driver would.
CameraPort cameraPort(const std::string& vidPid, bool libusbk, const std::string& busId) {
    hardware::UsbDevice node;
    node.friendly_name = "Canon EOS 2000D";
    node.class_name = libusbk ? "libusbK USB Devices" : "WPD";
    node.service = libusbk ? "libusbK" : "WUDFWpdMtp";
    node.instance_id = "USB\\" + vidPid + "\\0001";
    return {node, busId};
}

// Gives each test its own folder of tasks and logs and a context whose hooks write into the
// fixture's fields.
class MaintenanceTest : public ::testing::Test {
  protected:
    MaintenanceTest() {
        std::filesystem::create_directories(tasks());
        context.tasks = std::make_shared<platform::FolderTaskRunner>(tasks());
        context.ports = ports;
        context.taskLogFolder = temp.path();
        // Returns the list as it is at the time of the call, so a test can fill present after
        // construction.
        context.presentPorts = [this] { return present; };
        context.log = [this](std::string_view line) { log.emplace_back(line); };
        context.endGphotoSession = [this] { ++sessionsEnded; };
        // Waiting moves a clock of the test's own, so a 60-second wait takes no time.
        context.now = [this] { return std::chrono::steady_clock::time_point(elapsed); };
        context.sleep = [this](milliseconds pause) { elapsed += pause; };
    }

    std::filesystem::path tasks() const { return temp.path() / "tasks"; }
    std::filesystem::path resetLog() const { return temp.path() / resetTaskLogName; }
    std::filesystem::path switchLog() const { return temp.path() / switchTaskLogName; }

    // A task whose start appends lines to a log and exits with a code.
    void task(const std::string& name, const std::filesystem::path& log,
              const std::vector<std::string>& lines, int exitCode = 0,
              const std::string& output = "") {
        // The script is the task: its name is the one passed to the runner, and its exit code
        // tells whether the task could start.
        std::ofstream script(tasks() / name);
        script << "#!/bin/sh\n";
        for (const auto& line : lines) {
            // The %s format writes the line as it is, so percent signs and backslashes survive; a
            // single quote would end the shell's quoting. With no lines nothing is redirected and
            // the log is not created.
            script << "printf '%s\\n' '" << line << "' >> '" << log.string() << "'\n";
        }
        // Goes to standard output and not to the log, as a message of the program that starts the
        // task would.
        if (!output.empty()) {
            script << "echo '" << output << "'\n";
        }
        script << "exit " << exitCode << "\n";
        // The script must be closed before it is run, or Linux refuses to execute it.
        script.close();
        std::filesystem::permissions(tasks() / name, std::filesystem::perms::owner_all);
    }

    // Appends lines as an earlier run would have left them, with CRLF ends, so the baseline is not
    // zero when the tested run starts.
    void earlierLines(const std::filesystem::path& log, const std::vector<std::string>& lines) {
        std::ofstream out(log, std::ios::app);
        for (const auto& line : lines) {
            out << line << "\r\n";
        }
    }

    platform::ScopedTempFolder temp{"cameras-maintenance"};
    // Shared with the context, so the steps the reset takes can be read here.
    std::shared_ptr<FakePorts> ports = std::make_shared<FakePorts>();
    MaintenanceContext context;
    std::vector<CameraPort> present;
    std::vector<std::string> log;
    int sessionsEnded = 0;
    // Starts at zero and grows by each simulated sleep, so it is also the total time waited.
    milliseconds elapsed{0};
};

// Ten old lines report needs-driver-switch, so the baseline is 10 and only the two lines after it
// may count. If the old ones were read as well, the verdict would be a failure.
TEST_F(MaintenanceTest, ResetTakesTheRunsNewLines) {
    earlierLines(resetLog(), std::vector<std::string>(10, "result=needs-driver-switch"));
    task(resetTaskName, resetLog(), {"result=ok", "Camera USB reset task finished"});
    const auto result = gphoto_reset_usb(context);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.text, "Scheduled camera USB reset task started.\nresult=ok\n"
                           "Camera USB reset task finished");
    // The gPhoto session is ended once for the reset.
    EXPECT_EQ(sessionsEnded, 1);
    EXPECT_EQ(log.front(), "gphoto USB reset requested");
    EXPECT_EQ(log.back(), "gphoto USB reset output: " + result.text);
    EXPECT_LT(elapsed, milliseconds(60000)) << "the marker ends the wait";
}

// What the reset task writes, and the verdict and full text that must follow from it.
struct ResetCase {
    const char* name;
    std::vector<std::string> taskLines; // appended by a task that starts
    bool ok;
    std::string text;
};

class ResetClassificationTest : public MaintenanceTest,
                                public ::testing::WithParamInterface<ResetCase> {};

TEST_P(ResetClassificationTest, ClassifiesTheOutput) {
    const ResetCase& row = GetParam();
    task(resetTaskName, resetLog(), row.taskLines);
    const auto result = gphoto_reset_usb(context);
    EXPECT_EQ(result.ok, row.ok);
    EXPECT_EQ(result.text, row.text);
}

// Completion is found in any letter case, and a refusal in Czech counts as a failure like one in
// English. Silence or an unfinished task is not a failure: the text says that the task is still
// running. The manufacturer's driver gets advice of its own in place of the task's lines.
INSTANTIATE_TEST_SUITE_P(
    Outputs, ResetClassificationTest,
    ::testing::Values(
        ResetCase{"manufacturer_driver",
                  {"result=needs-driver-switch", "Camera USB reset task finished"},
                  false,
                  "The camera is still on the manufacturer's USB driver. Switch it to the Mivobox "
                  "driver below to let the booth control it."},
        ResetCase{"reboot",
                  {"result=reboot-required", "camera usb reset task FINISHED"},
                  false,
                  "Scheduled camera USB reset task started.\nresult=reboot-required\n"
                  "camera usb reset task FINISHED"},
        ResetCase{"access_denied_czech",
                  {"Přístup byl odepřen", "Camera USB reset task finished"},
                  false,
                  "Scheduled camera USB reset task started.\nPřístup byl odepřen\n"
                  "Camera USB reset task finished"},
        ResetCase{"unfinished_is_no_failure",
                  {"rebinding"},
                  true,
                  "Scheduled camera USB reset task started.\nrebinding\n"
                  "Camera reset task is still running."},
        ResetCase{"no_lines",
                  {},
                  true,
                  "Scheduled camera USB reset task started.\nCamera reset task log is not "
                  "available yet.\nCamera reset task is still running."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MaintenanceTest, UnfinishedResetWaitsItsWholeLimit) {
    task(resetTaskName, resetLog(), {"rebinding"});
    gphoto_reset_usb(context);
    // waitForTaskLog tests its deadline before it sleeps, so the wait can run past the limit by
    // part of a poll; the upper bound leaves 2000 ms for that.
    EXPECT_GE(elapsed, milliseconds(60000));
    EXPECT_LE(elapsed, milliseconds(62000));
}

// The devices present when the task cannot start, whether a restart works, and the port steps that
// must follow.
struct FallbackCase {
    const char* name;
    std::vector<CameraPort> present;
    bool restartWorks;
    bool ok;
    std::string tail; // how the text ends
    std::vector<std::string> steps;
};

class ResetFallbackTest : public MaintenanceTest,
                          public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(ResetFallbackTest, PowerCyclesACameraAlreadyOnLibusbk) {
    const FallbackCase& row = GetParam();
    present = row.present;
    ports->restartWorks = row.restartWorks;
    // Exit code 1 without log lines is a task that did not start, which is what leads to the port
    // reset.
    task(resetTaskName, resetLog(), {}, 1, "The task is disabled.");
    const auto result = gphoto_reset_usb(context);
    EXPECT_EQ(result.ok, row.ok) << result.text;
    // rfind at position 0 compares only the beginning: the failed start and its output come first,
    // then the fallback's own text.
    EXPECT_EQ(result.text.rfind("Scheduled camera USB reset task could not start (exit 1).\n"
                                "The task is disabled.\n",
                                0),
              0u)
        << result.text;
    // Must hold before the subtraction below, which would wrap around for a shorter text and make
    // substr throw.
    ASSERT_GE(result.text.size(), row.tail.size());
    EXPECT_EQ(result.text.substr(result.text.size() - row.tail.size()), row.tail);
    EXPECT_EQ(ports->steps, row.steps);
}

// In restart_works the body at 1-1 is not on libusbK and is passed over, so only 1-2 is restarted.
// When the restart fails, the port is disabled and enabled, but the reset still counts as failed.
// No camera at all counts as success, while a camera on another driver fails without any port
// step.
INSTANTIATE_TEST_SUITE_P(
    Fallbacks, ResetFallbackTest,
    ::testing::Values(
        FallbackCase{"no_camera", {}, true, true, "No camera device found for reset.", {}},
        FallbackCase{"other_vendor_only",
                     {cameraPort("VID_1234&PID_0001", true, "1-1")},
                     true,
                     true,
                     "No camera device found for reset.",
                     {}},
        FallbackCase{"restart_works",
                     {cameraPort("VID_04A9&PID_32D9", false, "1-1"),
                      cameraPort("VID_04A9&PID_32D9", true, "1-2")},
                     true,
                     true,
                     "Device restarted successfully.",
                     {"restart 1-2"}},
        FallbackCase{"restart_fails",
                     {cameraPort("VID_054C&PID_0CCC", true, "2-1")},
                     false,
                     false,
                     "Device enabled successfully.",
                     {"restart 2-1", "disable 2-1", "enable 2-1"}},
        FallbackCase{"not_on_libusbk",
                     {cameraPort("VID_04B0&PID_0442", false, "1-3")},
                     true,
                     false,
                     "needs an elevated driver reinstall (run scripts\\install-camera-driver.ps1 "
                     "as administrator).",
                     {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MaintenanceTest, ResetWhoseRunnerCannotRunIsAFailure) {
    // The file exists and may be executed, but its interpreter does not exist, so running it fails
    // outright. That differs from a task that runs and exits with an error, and it gives a
    // different text.
    std::ofstream(tasks() / resetTaskName) << "#!/nonexistent/interpreter\n";
    std::filesystem::permissions(tasks() / resetTaskName, std::filesystem::perms::owner_all);
    const auto result = gphoto_reset_usb(context);
    EXPECT_FALSE(result.ok);
    // Only the beginning is compared, as the rest is the error's own wording.
    EXPECT_EQ(result.text.rfind("Could not start the camera USB reset: ", 0), 0u) << result.text;
}

// The driver asked for, the lines of an earlier run, and what the task then writes and returns.
struct SwitchCase {
    const char* name;
    std::string code;
    std::vector<std::string> earlier; // already in the switch log
    std::vector<std::string> taskLines;
    int exitCode;
    bool ok;
    std::string text;
};

class DriverSwitchTest : public MaintenanceTest,
                         public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(DriverSwitchTest, JudgesTheCompletionLine) {
    const SwitchCase& row = GetParam();
    earlierLines(switchLog(), row.earlier);
    // Both tasks get the same script, so the verdict depends on the lines and the code asked for,
    // not on which task ran.
    task("MivoboxDriverMivo", switchLog(), row.taskLines, row.exitCode);
    task("MivoboxDriverDslr", switchLog(), row.taskLines, row.exitCode);
    const auto result = gphoto_switch_driver(row.code, context);
    EXPECT_EQ(result.ok, row.ok);
    EXPECT_EQ(result.text, row.text);
}

// Success needs a new completion line that names the driver asked for. In
// earlier_completion_not_counted the old line makes the baseline 1 and nothing follows it, so the
// switch is still running. Unlike an unfinished reset, an unfinished switch is reported as a
// failure.
INSTANTIATE_TEST_SUITE_P(
    Switches, DriverSwitchTest,
    ::testing::Values(
        SwitchCase{"to_mivobox",
                   "mivobox",
                   {},
                   {"rebinding", "Camera driver switch task finished. result=ok driver=mivobox"},
                   0,
                   true,
                   "rebinding\nCamera driver switch task finished. result=ok driver=mivobox"},
        SwitchCase{"other_driver_named",
                   "mivobox",
                   {},
                   {"Camera driver switch task finished. result=ok driver=dslrbooth"},
                   0,
                   false,
                   "Camera driver switch task finished. result=ok driver=dslrbooth"},
        SwitchCase{"earlier_completion_not_counted",
                   "dslrbooth",
                   {"Camera driver switch task finished. result=ok driver=dslrbooth"},
                   {},
                   0,
                   false,
                   "Camera driver switch task is still running."},
        SwitchCase{"task_not_started",
                   "dslrbooth",
                   {},
                   {},
                   1,
                   false,
                   "Camera driver switch task could not start (exit 1)."}),
    [](const auto& info) { return std::string(info.param.name); });

// The code is refused before any effect: no session is ended and nothing is logged.
TEST_F(MaintenanceTest, UnknownDriverRunsNothing) {
    const auto result = gphoto_switch_driver("sony", context);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.text, "Unknown camera driver 'sony'.");
    EXPECT_EQ(sessionsEnded, 0);
    EXPECT_TRUE(log.empty());
}

// The same broken interpreter as in the reset test, but here the text is a fixed sentence without
// the error's wording.
TEST_F(MaintenanceTest, SwitchWhoseRunnerCannotRunFailsWithoutOutput) {
    std::ofstream(tasks() / "MivoboxDriverMivo") << "#!/nonexistent/interpreter\n";
    std::filesystem::permissions(tasks() / "MivoboxDriverMivo", std::filesystem::perms::owner_all);
    const auto result = gphoto_switch_driver("mivobox", context);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.text, "Switching to the Mivobox (libusbK) driver failed without output.");
}

TEST(DriverSwitchOutput, FirstCompletionLineDecides) {
    // Order, extra spaces and CRLF do not matter within the completion line.
    EXPECT_TRUE(parse_driver_switch_output(
        "x\r\nCamera driver switch task finished. driver=mivobox  result=ok\r\n", "mivobox"));
    // The first completion line names no driver, so the valid one after it cannot rescue the
    // result.
    EXPECT_FALSE(parse_driver_switch_output("Camera driver switch task finished. result=ok\n"
                                            "Camera driver switch task finished. result=ok "
                                            "driver=mivobox",
                                            "mivobox"));
    // Without the completion words, the right result and driver are not enough.
    EXPECT_FALSE(parse_driver_switch_output("result=ok driver=mivobox", "mivobox"));
    // The driver must match as a whole word: mivoboxx merely begins with mivobox.
    EXPECT_FALSE(parse_driver_switch_output(
        "Camera driver switch task finished. result=ok driver=mivoboxx", "mivobox"));
}

// A task runner whose first start waits until the test lets it go.
class HeldRunner : public platform::TaskRunner {
  public:
    platform::TaskStart start(const std::string& name) override {
        std::unique_lock lock(mutex);
        started.push_back(name);
        // Tells the test that a start has been reached, before this thread may block.
        changed.notify_all();
        if (started.size() == 1) {
            // The wait gives up the mutex, so the test can look at started and set released while
            // the first task is held.
            changed.wait(lock, [&] { return released; });
        }
        // Exit code 1 reports a failed start, so neither run goes on to wait for a log.
        return {1, {}};
    }
    // Guards started and released, which the test and both maintenance threads use.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> started;
    bool released = false;
};

TEST_F(MaintenanceTest, TwoMaintenanceRunsDoNotOverlap) {
    auto runner = std::make_shared<HeldRunner>();
    context.tasks = runner;
    std::thread reset([&] { gphoto_reset_usb(context); });
    {
        std::unique_lock lock(runner->mutex);
        // The switch thread is created only once the reset is inside its task, which fixes who
        // comes first.
        runner->changed.wait(lock, [&] { return !runner->started.empty(); });
    }
    std::thread change([&] { gphoto_switch_driver("mivobox", context); });
    // Time for the switch to reach the runner if nothing held it back; it would then show up as a
    // second entry in started.
    std::this_thread::sleep_for(milliseconds(200));
    {
        std::lock_guard lock(runner->mutex);
        EXPECT_EQ(runner->started, std::vector<std::string>{resetTaskName})
            << "the switch waits while the reset runs";
        // Set under the mutex, so the waiting start cannot miss the change between its test and
        // its sleep.
        runner->released = true;
        runner->changed.notify_all();
    }
    // Once both threads are joined, started can be read without the mutex. Its order shows that
    // the switch ran after the reset and was not dropped.
    reset.join();
    change.join();
    EXPECT_EQ(runner->started, (std::vector<std::string>{resetTaskName, "MivoboxDriverMivo"}));
}

} // namespace
} // namespace nativecore::cameras::testing
