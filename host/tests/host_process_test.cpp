// The host program's start-up between processes: the real start-up code with a small
// application of the test's (host_start_probe), every folder variable in a per-test folder.
#include "platform/child_process.h"
#include "platform/scoped_temp_folder.h"
#include "testing/file_text.h"

#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using mivo::testing::readFileText;
using mivo::testing::writeFileText;
using platform::ChildProcess;

constexpr char kErrorReport[] =
    R"({"state":"error","paymentRequested":false,)"
    R"("diagnostics":"Reader check failed; check connection and existing payment journal."})";
constexpr uid_t kNobody = 65534;

// Holds a lock as another program does.
class LockHolder {
  public:
    explicit LockHolder(const fs::path& file)
        : fd_(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        EXPECT_GE(fd_, 0) << file;
        EXPECT_EQ(::flock(fd_, LOCK_EX | LOCK_NB), 0);
    }
    ~LockHolder() { ::close(fd_); }

  private:
    int fd_;
};

class HostProcessTest : public ::testing::Test {
  protected:
    HostProcessTest() {
        for (const char* folder : {"run", "home", "state", "data", "config", "local", "common"}) {
            fs::create_directories(temp_.path() / folder);
        }
        fs::permissions(temp_.path() / "run", fs::perms::owner_all);
    }

    fs::path folder(const char* name) const { return temp_.path() / name; }
    fs::path watchdog(const char* marker) const {
        return folder("local") / "Mivobox" / "watchdog" / marker;
    }
    fs::path installerLock() const { return folder("run") / "MivoboxInstaller.lock"; }
    fs::path instanceLock() const { return folder("run") / "Mivobox.SingleInstance.lock"; }
    fs::path touchLog() const { return folder("state") / "Mivobox" / "touch-keyboard.log"; }
    fs::path report() const { return folder("home") / "report.json"; }

    std::vector<std::string> environment() const {
        std::vector<std::string> variables{
            "PATH=/usr/bin:/bin",
            "HOME=" + folder("home").string(),
            "XDG_RUNTIME_DIR=" + runtimeFolder_,
            "XDG_STATE_HOME=" + folder("state").string(),
            "XDG_DATA_HOME=" + folder("data").string(),
            "XDG_CONFIG_HOME=" + folder("config").string(),
            "PROGRAMDATA=" + folder("common").string(),
        };
        if (localAppData_) {
            variables.push_back("LOCALAPPDATA=" + folder("local").string());
        }
        if (display_) {
            variables.push_back("QT_QPA_PLATFORM=offscreen");
        }
        variables.insert(variables.end(), extraEnvironment_.begin(), extraEnvironment_.end());
        for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
            if (const char* value = std::getenv(name)) {
                variables.push_back(std::string(name) + "=" + value);
            }
        }
        return variables;
    }

    ChildProcess start(std::vector<std::string> arguments, bool asNobody = false) {
        platform::ChildProcessOptions options;
        options.program = HOST_START_PROBE;
        if (asNobody) {
            arguments.insert(arguments.begin(), options.program);
            arguments.insert(arguments.begin(),
                             {"--reuid=65534", "--regid=65534", "--clear-groups"});
            options.program = "/usr/bin/setpriv";
        }
        options.arguments = std::move(arguments);
        options.environment = environment();
        options.stdinMode = platform::StreamMode::null;
        return ChildProcess(options);
    }

    // Runs the host to its end; its exit code.
    int run(std::vector<std::string> arguments, bool asNobody = false) {
        ChildProcess host = start(std::move(arguments), asNobody);
        const auto status = host.wait(20s);
        stderr_ = host.readToEnd(ChildProcess::Stream::stderrStream, 1s);
        if (!status) {
            ADD_FAILURE() << "the host did not end";
            host.kill();
            return -1;
        }
        EXPECT_EQ(status->kind, platform::ExitStatus::Kind::exited) << status->text() << stderr_;
        return status->kind == platform::ExitStatus::Kind::exited ? status->value : -1;
    }

    void writeMarkers() const {
        writeFileText(watchdog("stopped"), "Closed by operator\r\n");
        writeFileText(watchdog("update-until.txt"), "1766000000000");
        writeFileText(watchdog("heartbeat.txt"), "2026-12-19T10:00:00Z");
    }
    void expectMarkersKept() const {
        EXPECT_EQ(readFileText(watchdog("stopped")), "Closed by operator\r\n");
        EXPECT_EQ(readFileText(watchdog("update-until.txt")), "1766000000000");
    }

    static bool waitForFile(const fs::path& file, std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!fs::exists(file)) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }

    platform::ScopedTempFolder temp_;
    std::string runtimeFolder_ = folder("run").string();
    bool display_ = true;
    bool localAppData_ = true;
    std::vector<std::string> extraEnvironment_;
    std::string stderr_;
};

TEST_F(HostProcessTest, NormalStartClearsMarkersAndHandsTheApplicationEverything) {
    writeMarkers();
    const std::vector<std::string> arguments{"--probe-report=" + report().string(), "Fotobudka",
                                             "--fullscreen", "--probe-exit=0"};
    EXPECT_EQ(run(arguments), 0) << stderr_;
    EXPECT_FALSE(fs::exists(watchdog("stopped")));
    EXPECT_FALSE(fs::exists(watchdog("update-until.txt")));
    EXPECT_EQ(readFileText(watchdog("heartbeat.txt")), "2026-12-19T10:00:00Z");
    EXPECT_EQ(readFileText(touchLog()),
              "[native] CoCreateInstance(InputPanelConfiguration) failed 0x80004001\r\n");

    const auto handed = nlohmann::json::parse(readFileText(report()));
    EXPECT_EQ(handed["arguments"], nlohmann::json(arguments));
    EXPECT_EQ(handed["channelRegistered"], true);
    EXPECT_EQ(handed["isFullscreen"], true);
    const fs::path runtime = fs::path(HOST_START_PROBE).parent_path() / "vendor" / "gphoto2";
    EXPECT_EQ(handed["environment"]["PATH"], (runtime / "bin").string() + ":/usr/bin:/bin");
    EXPECT_EQ(handed["environment"]["CAMLIBS_PREFIX"], runtime.string());
    EXPECT_EQ(handed["environment"]["IOLIBS_PREFIX"], runtime.string());
    EXPECT_NE(stderr_.find("no input method editor to disable"), std::string::npos);
}

TEST_F(HostProcessTest, ProgramFolderHoldsTheCoreAndItsHelpersWhereTheyAreLookedFor) {
    const fs::path program = fs::path(HOST_START_PROBE).parent_path();
    for (const fs::path& helper :
         {program / "mivobox-printjob", program / "vendor" / "sony-crsdk" / "lenslink"}) {
        EXPECT_EQ(::access(helper.c_str(), X_OK), 0) << helper;
    }
    EXPECT_EQ(run({"--probe-report=" + report().string(), "--probe-core", "--probe-exit=0"}), 0);
    EXPECT_EQ(nlohmann::json::parse(readFileText(report()))["nativeCore"], "loaded");
}

TEST_F(HostProcessTest, ApplicationExitGivesItsCodeAndLeavesNoMarker) {
    EXPECT_EQ(run({"--probe-show", "--probe-exit=7"}), 7);
    EXPECT_FALSE(fs::exists(watchdog("stopped")));
}

TEST_F(HostProcessTest, OperatorCloseEndsWithZeroAndTheStoppedMarker) {
    EXPECT_EQ(run({"--probe-show", "--probe-close"}), 0);
    EXPECT_EQ(readFileText(watchdog("stopped")), "Closed by operator\r\n");
}

TEST_F(HostProcessTest, RunningInstallerSendsTheHostAwayTouchingNothing) {
    writeMarkers();
    LockHolder installer(installerLock());
    EXPECT_EQ(run({"--probe-report=" + report().string(), "--probe-exit=5"}), 0);
    expectMarkersKept();
    EXPECT_FALSE(fs::exists(instanceLock()));
    EXPECT_FALSE(fs::exists(touchLog()));
    EXPECT_FALSE(fs::exists(report())) << "the application must not run";
}

TEST_F(HostProcessTest, InstallerLockThatMayNotBeOpenedSendsTheHostAway) {
    writeMarkers();
    writeFileText(installerLock(), "");
    fs::permissions(installerLock(), fs::perms::none);
    const bool asNobody = ::geteuid() == 0;
    if (asNobody) {
        // Permissions do not bind the superuser: the host runs as another user, who owns every
        // folder of the test but the installer's lock.
        for (const auto& entry : fs::recursive_directory_iterator(temp_.path())) {
            ASSERT_EQ(::lchown(entry.path().c_str(), kNobody, kNobody), 0);
        }
        ASSERT_EQ(::chown(temp_.path().c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(::chown(installerLock().c_str(), 0, 0), 0);
    }
    EXPECT_EQ(run({"--probe-report=" + report().string(), "--probe-exit=5"}, asNobody), 0)
        << stderr_;
    expectMarkersKept();
    EXPECT_FALSE(fs::exists(instanceLock()));
    EXPECT_FALSE(fs::exists(report()));
}

TEST_F(HostProcessTest, SecondStartAsksTheFirstForwardAndLeaves) {
    const fs::path ready = folder("home") / "ready";
    const fs::path forward = folder("home") / "forward.log";
    ChildProcess first = start({"--probe-show", "--probe-ready=" + ready.string(),
                                "--probe-forward-log=" + forward.string()});
    ASSERT_TRUE(waitForFile(ready, 20s));
    writeMarkers();

    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(run({"--probe-report=" + report().string()}), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    EXPECT_EQ(readFileText(forward), "forward\n");
    EXPECT_FALSE(fs::exists(report())) << "the second start must not run the application";
    expectMarkersKept();
    EXPECT_TRUE(first.running()) << "the first instance's window stays";

    // SIGTERM ends the first one cleanly, as the end of a session does: no operator's marker.
    fs::remove(watchdog("stopped"));
    const platform::ExitStatus status = first.terminate(10s);
    EXPECT_TRUE(status.success()) << status.text();
    EXPECT_FALSE(fs::exists(watchdog("stopped")));
    EXPECT_EQ(run({"--probe-exit=3"}), 3) << "the lock is free again";
}

TEST_F(HostProcessTest, PaymentCheckThatCannotRunIsNoPassedCheck) {
    const fs::path result = folder("home") / "result.json";
    const std::vector<std::string> check{"--payment-check", "/dev/ttyUSB0", result.string()};
    {
        LockHolder installer(installerLock());
        writeFileText(result, "an older report");
        EXPECT_EQ(run(check), 1);
        EXPECT_EQ(readFileText(result), kErrorReport);
    }
    {
        LockHolder firstInstance(instanceLock());
        fs::remove(result);
        EXPECT_EQ(run(check), 1);
        EXPECT_EQ(readFileText(result), kErrorReport);
    }
    // Not the payment check (four arguments): an ordinary early exit.
    LockHolder installer(installerLock());
    fs::remove(result);
    EXPECT_EQ(run({"--payment-check", "/dev/ttyUSB0", result.string(), "--fullscreen"}), 0);
    EXPECT_FALSE(fs::exists(result));
}

TEST_F(HostProcessTest, LockThatCannotBeMadeLetsTheStartGoOn) {
    runtimeFolder_ = (folder("home") / "no-such-folder").string();
    EXPECT_EQ(run({"--probe-report=" + report().string(), "--probe-exit=4"}), 4);
    EXPECT_TRUE(fs::exists(report()));
}

TEST_F(HostProcessTest, WithoutLocalAppDataTheMarkersAreInTheXdgDataFolder) {
    localAppData_ = false;
    const fs::path markers = folder("data") / "Mivobox" / "watchdog";
    writeFileText(markers / "stopped", "an older marker");
    writeFileText(markers / "update-until.txt", "1766000000000");
    EXPECT_EQ(run({"--probe-show", "--probe-close"}), 0);
    EXPECT_FALSE(fs::exists(markers / "update-until.txt"));
    EXPECT_EQ(readFileText(markers / "stopped"), "Closed by operator\r\n")
        << "written at the close";
}

TEST_F(HostProcessTest, NoScreenEndsWithOne) {
    display_ = false;
    writeMarkers();
    EXPECT_EQ(run({"--probe-report=" + report().string()}), 1);
    extraEnvironment_ = {"DISPLAY=:93"};
    EXPECT_EQ(run({"--probe-report=" + report().string()}), 1) << stderr_;
    EXPECT_FALSE(fs::exists(report()));
}

} // namespace
