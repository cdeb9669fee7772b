/*
 * Tests the pid file, the command line comparison and the ending of a left-behind helper. The
 * comparison runs against a made-up proc tree in a temporary folder, so its pids need not exist.
 * The ending is tried on real child processes, with either the real /proc or the made-up tree
 * telling what they run. A child's exit status afterwards shows which signal reached it, or that
 * none did.
 */
#include "platform/child_process.h"
#include "platform/owned_process.h"
#include "platform/scoped_temp_folder.h"

#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

using namespace std::chrono_literals;
using Kind = ExitStatus::Kind;

// An upper limit for waits that normally finish early, generous so that a loaded machine does not
// fail the test.
constexpr auto ownedPatience = 30s;

std::string contentOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// The sleep of 600 seconds far outlasts the waits in these tests, so an end seen meanwhile comes
// from a signal.
ChildProcess startSleeper() {
    ChildProcessOptions options;
    options.program = "/bin/sleep";
    options.arguments = {"600"};
    options.stdinMode = options.stdoutMode = options.stderrMode = StreamMode::null;
    return ChildProcess(options);
}

class OwnedProcessTest : public testing::Test {
  protected:
    // Declared first because the two paths below are initialised from it.
    ScopedTempFolder folder_{"owned-process-test"};
    std::filesystem::path pidFile_ = folder_.path() / "helper.pid";
    std::filesystem::path fakeProc_ = folder_.path() / "proc";

    void fakeCommandLine(pid_t pid, const std::string& cmdline) {
        writeFile(fakeProc_ / std::to_string(pid) / "cmdline", cmdline);
    }
};

TEST_F(OwnedProcessTest, PidFileHoldsThePidAndOnlyItsOwnerReadsIt) {
    writePidFile(pidFile_, 1234);
    EXPECT_EQ(contentOf(pidFile_), "1234\n");
    // The shorter number shows that nothing of the old text survives: "56\n" laid over "1234\n"
    // without replacing it would read "56\n4\n".
    writePidFile(pidFile_, 56);
    EXPECT_EQ(contentOf(pidFile_), "56\n");
    struct stat info {};
    ASSERT_EQ(stat(pidFile_.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // One entry means that the ".new" file written on the way has been renamed, not left beside
    // the pid file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST_F(OwnedProcessTest, PidFileInAMissingFolderIsAnError) {
    EXPECT_THROW(writePidFile(folder_.path() / "missing" / "helper.pid", 1234), std::system_error);
}

struct CommandLineCase {
    const char* name;
    // A std::string rather than a C string, because arguments are separated by NUL bytes that have
    // to be kept.
    std::string cmdline;
    const char* expected;
    bool runs;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the parameter in its
// messages.
void PrintTo(const CommandLineCase& c, std::ostream* out) {
    *out << c.expected;
}

class ProcessRunsProgramTest : public OwnedProcessTest,
                               public testing::WithParamInterface<CommandLineCase> {};

TEST_P(ProcessRunsProgramTest, ComparesTheFirstArgument) {
    fakeCommandLine(4242, GetParam().cmdline);
    EXPECT_EQ(processRunsProgram(4242, GetParam().expected, fakeProc_), GetParam().runs);
}

// The explicit lengths keep the NUL bytes, at which a plain C string would stop:
// "/opt/mivo/helper" has 16 characters and its NUL makes 17. A full expected path must match
// exactly, while a bare name is compared with the file name of the first argument alone, so
// "/bin/sh" given "helper" as an argument does not count.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, ProcessRunsProgramTest,
    testing::Values(
        CommandLineCase{"samePath",
                        std::string("/opt/mivo/helper\0--port\0"
                                    "5\0",
                                    24),
                        "/opt/mivo/helper", true},
        CommandLineCase{"bareNameMatchesFileName", std::string("/opt/mivo/helper\0", 17), "helper",
                        true},
        CommandLineCase{"bareNameMatchesBareName", std::string("helper\0", 7), "helper", true},
        CommandLineCase{"otherFolder", std::string("/other/helper\0", 14), "/opt/mivo/helper",
                        false},
        CommandLineCase{"pathDemandsPath", std::string("helper\0", 7), "/opt/mivo/helper", false},
        CommandLineCase{"longerName", std::string("/opt/mivo/helper-old\0", 21), "helper", false},
        CommandLineCase{"argumentDoesNotCount", std::string("/bin/sh\0helper\0", 15), "helper",
                        false},
        CommandLineCase{"endedProcess", "", "helper", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OwnedProcessTest, MissingProcessRunsNothing) {
    EXPECT_FALSE(processRunsProgram(4242, "helper", fakeProc_));
    // Pids of 0 and below are turned down before any file is read; to kill() they would mean whole
    // groups of processes.
    EXPECT_FALSE(processRunsProgram(0, "helper", fakeProc_));
    EXPECT_FALSE(processRunsProgram(-1, "helper", "/proc"));
}

TEST_F(OwnedProcessTest, NoPidFileNothingToEnd) {
    EXPECT_EQ(endOwnedProcess(pidFile_, "/bin/sleep"), OwnedProcessEnd::noPidFile);
}

TEST_F(OwnedProcessTest, UnusablePidFilesAreRemovedWithoutASignal) {
    ChildProcess bystander = startSleeper();
    const std::string ownPid = std::to_string(getpid());
    // Blank texts hold no number, "12x" has a rest after it, "-5", "0" and "1" fall under the
    // lowest pid accepted, the twenty digits overflow pid_t, and the last is this process itself.
    // c_str() gives the list a single element type.
    for (const std::string text :
         {"", "\n", "abc", "12x", "-5", "0", "1", "99999999999999999999", ownPid.c_str()}) {
        writeFile(pidFile_, text);
        EXPECT_EQ(endOwnedProcess(pidFile_, "/bin/sleep"), OwnedProcessEnd::invalid) << text;
        EXPECT_FALSE(std::filesystem::exists(pidFile_)) << text;
    }
    EXPECT_TRUE(bystander.running());
}

TEST_F(OwnedProcessTest, AProcessRunningSomethingElseIsLeftAlone) {
    ChildProcess child = startSleeper();
    writePidFile(pidFile_, child.pid());
    // The child really is /bin/sleep; only the made-up tree says otherwise, so the decision must
    // come from procRoot.
    fakeCommandLine(child.pid(), std::string("/usr/bin/other\0", 15));
    EXPECT_EQ(endOwnedProcess(pidFile_, "/bin/sleep", fakeProc_, 100ms), OwnedProcessEnd::notOurs);
    EXPECT_FALSE(std::filesystem::exists(pidFile_));
    EXPECT_EQ(child.wait(200ms), std::nullopt) << "it was signalled";
}

TEST_F(OwnedProcessTest, AProcessThatHasGoneLeavesAStaleFile) {
    pid_t pid;
    {
        ChildProcess child = startSleeper();
        pid = child.pid();
        child.kill();
    }
    writePidFile(pidFile_, pid);
    // The answer is the same whether the pid has vanished or still belongs to an unreaped process,
    // whose command line is empty.
    EXPECT_EQ(endOwnedProcess(pidFile_, "/bin/sleep"), OwnedProcessEnd::notOurs);
    EXPECT_FALSE(std::filesystem::exists(pidFile_));
}

TEST_F(OwnedProcessTest, OurProcessIsEnded) {
    ChildProcess child = startSleeper();
    writePidFile(pidFile_, child.pid());
    // The long grace keeps a slow machine from reaching SIGKILL, which would change the status
    // checked next.
    EXPECT_EQ(endOwnedProcess(pidFile_, "/bin/sleep", "/proc", ownedPatience),
              OwnedProcessEnd::ended);
    EXPECT_EQ(child.wait(ownedPatience), (ExitStatus{Kind::signalled, SIGTERM, false}));
    EXPECT_FALSE(std::filesystem::exists(pidFile_));
}

TEST_F(OwnedProcessTest, OurProcessIgnoringSigtermIsKilled) {
    ChildProcessOptions options;
    options.program = "/bin/sh";
    // "ready" is printed after the trap is set, so once that line is read SIGTERM can no longer
    // end the shell.
    options.arguments = {"-c", "trap '' TERM; echo ready; while :; do sleep 1; done"};
    options.stdinMode = StreamMode::null;
    ChildProcess child(options);
    ASSERT_EQ(child.readLine(ChildProcess::Stream::stdoutStream, ownedPatience), "ready");
    writePidFile(pidFile_, child.pid());
    // The grace of 200 ms must run out in full before SIGKILL; the wait after it is the larger of
    // grace and 5000 ms, so the short value does not hurry the kill.
    EXPECT_EQ(endOwnedProcess(pidFile_, "sh", "/proc", 200ms), OwnedProcessEnd::ended);
    EXPECT_EQ(child.wait(ownedPatience), (ExitStatus{Kind::signalled, SIGKILL, false}));
}

} // namespace
} // namespace platform
