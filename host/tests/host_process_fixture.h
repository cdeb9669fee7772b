/*
 * Runs the host as a real child process and lets a test judge it by exit code, stderr and the
 * files it leaves. A test first adjusts the fields that shape the environment, then calls run for
 * a host that should end by itself, or start for one that must stay alive beside another.
 * LockHolder plays the other program that already holds a lock.
 */
#pragma once

// The host program between processes, every folder variable in a per-test folder. HOST_PROGRAM
// names the program: the host with the tests' small application, or the delivered mivobox.
#include "platform/child_process.h"
#include "platform/scoped_temp_folder.h"
#include "testing/file_text.h"

#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace mivo::host::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using mivo::testing::readFileText;
using mivo::testing::writeFileText;
using platform::ChildProcess;

// Compared as a whole with the result file, so key order, spacing and the absence of a final
// newline all count.
constexpr char kErrorReport[] =
    R"({"state":"error","paymentRequested":false,)"
    R"("diagnostics":"Reader check failed; check connection and existing payment journal."})";
// The same number is written out in the setpriv arguments in start; change both together.
constexpr uid_t kNobody = 65534;

// Holds a lock as another program does.
class LockHolder {
  public:
    // Creates the file if it is missing. O_CLOEXEC keeps the descriptor out of the started host,
    // which would otherwise hold the lock as well, and LOCK_NB makes a lock already taken fail the
    // test instead of blocking it.
    explicit LockHolder(const fs::path& file)
        : fd_(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        EXPECT_GE(fd_, 0) << file;
        EXPECT_EQ(::flock(fd_, LOCK_EX | LOCK_NB), 0);
    }
    // Closing the descriptor releases the lock; the file itself stays.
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
        // The XDG rules want the runtime folder accessible to its owner only.
        fs::permissions(temp_.path() / "run", fs::perms::owner_all);
    }

    fs::path folder(const char* name) const { return temp_.path() / name; }
    // Lies under the folder given as LOCALAPPDATA, so a test that clears localAppData_ has to
    // build its marker paths itself.
    fs::path watchdog(const char* marker) const {
        return folder("local") / "Mivobox" / "watchdog" / marker;
    }
    fs::path installerLock() const { return folder("run") / "MivoboxInstaller.lock"; }
    fs::path instanceLock() const { return folder("run") / "Mivobox.SingleInstance.lock"; }
    fs::path touchLog() const { return folder("state") / "Mivobox" / "touch-keyboard.log"; }
    fs::path report() const { return folder("home") / "report.json"; }

    // Built anew at each start from fixed values and the fields below, so a change to a field
    // affects only later starts. Only the sanitizer options are copied from the test's own
    // environment.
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
        // Qt's offscreen platform needs no display server; leaving the variable out is how a test
        // takes the screen away.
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
        options.program = HOST_PROGRAM;
        if (asNobody) {
            // Both inserts go to the front, so the later one ends up first: the setpriv options,
            // then the host program, then its own arguments. The program has to be inserted before
            // options.program is replaced.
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
        // Read before the status is judged, so that failure messages can show it; it stays in
        // stderr_ for the test's own checks.
        stderr_ = host.readToEnd(ChildProcess::Stream::stderrStream, 1s);
        if (!status) {
            ADD_FAILURE() << "the host did not end";
            host.kill();
            return -1;
        }
        EXPECT_EQ(status->kind, platform::ExitStatus::Kind::exited) << status->text() << stderr_;
        // A host that was ended by a signal gives -1, as one that timed out does, so a comparison
        // with an expected exit code fails too.
        return status->kind == platform::ExitStatus::Kind::exited ? status->value : -1;
    }

    void writeMarkers() const {
        writeFileText(watchdog("stopped"), "Closed by operator\r\n");
        writeFileText(watchdog("update-until.txt"), "1766000000000");
        writeFileText(watchdog("heartbeat.txt"), "2026-12-19T10:00:00Z");
    }
    // heartbeat.txt is left out because a normal start keeps it as well, so it would not show
    // whether the start got as far as clearing markers.
    void expectMarkersKept() const {
        EXPECT_EQ(readFileText(watchdog("stopped")), "Closed by operator\r\n");
        EXPECT_EQ(readFileText(watchdog("update-until.txt")), "1766000000000");
    }

    // Looks before checking the time, so a file that is already there succeeds even with a zero
    // timeout. It waits for the name only; the content may still be on its way.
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

    // Must stay declared before runtimeFolder_, whose initializer calls folder() and so needs the
    // temporary folder to exist.
    platform::ScopedTempFolder temp_;
    std::string runtimeFolder_ = folder("run").string();
    bool display_ = true;
    bool localAppData_ = true;
    std::vector<std::string> extraEnvironment_;
    std::string stderr_;
};

} // namespace mivo::host::test
