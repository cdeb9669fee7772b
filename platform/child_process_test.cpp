/*
 * Starts real programs such as cat, sleep, env and /bin/sh through ChildProcess and checks what
 * comes back over their pipes, their exit status and what remains in this process afterwards. Two
 * small builders make the options, and the tests then write, read, wait, terminate or move the
 * child. Several tests look at the process itself through /proc and waitpid(-1), so they need
 * Linux and rely on no other child being alive in the same process. Scripts that must be caught in
 * a known state announce it with a line or block in `read x` until the test writes a newline.
 */
#include "platform/child_process.h"
#include "platform/scoped_temp_folder.h"

#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace platform {
namespace {

using namespace std::chrono_literals;
using Stream = ChildProcess::Stream;
using Kind = ExitStatus::Kind;

// Generous: the machine is loaded and runs the tests under sanitizers. Nothing waits this long
// unless something is wrong.
constexpr auto patience = 30s;
// For the waits that are meant to run out.
constexpr auto shortWhile = 200ms;

// Children get only the environment they are given, so bare names such as cat and sleep are found
// through this entry.
const std::string path = "PATH=/usr/bin:/bin";

// The script is passed as a single argument after -c, so its quotes, `$` and backslashes reach the
// shell as written here.
ChildProcessOptions shell(const std::string& script) {
    ChildProcessOptions options;
    options.program = "/bin/sh";
    options.arguments = {"-c", script};
    options.environment = {path};
    return options;
}

ChildProcessOptions program(const std::string& name, std::vector<std::string> arguments = {}) {
    ChildProcessOptions options;
    options.program = name;
    options.arguments = std::move(arguments);
    options.environment = {path};
    return options;
}

// Both ends of a pipe read as the same link text, `pipe:[inode]`, so a pipe appears once in the
// set however many descriptors refer to it. A descriptor that closes between listing and reading
// its link is skipped.
std::set<std::string> openDescriptorTargets() {
    std::set<std::string> targets;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        auto target = std::filesystem::read_symlink(entry.path(), error);
        if (!error) {
            targets.insert(target.string());
        }
    }
    return targets;
}

// Listing the folder opens a descriptor of its own, which is counted too. Both counts of a
// comparison include it, so only differences between two calls mean anything.
std::size_t openDescriptorCount() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

// A process that has ended: gone from /proc, or a zombie waiting for whoever inherited it.
bool hasEnded(pid_t pid) {
    // The state letter follows the command name, which stands in parentheses and may itself
    // contain `)`. Searching from the back finds the real end: `12 (a) b) Z 1` gives `) Z `. If
    // the process is gone the file cannot be opened, the text stays empty and the search finds
    // nothing, which counts as ended.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    return close == std::string::npos || text.compare(close, 4, ") Z ") == 0 ||
           text.compare(close, 4, ") X ") == 0;
}

// Polls every 10 ms and tests the condition before the clock, so a condition that already holds
// succeeds without sleeping.
template <typename Condition>
bool eventually(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

TEST(ChildProcessTest, EchoesThroughStdinAndStdout) {
    ChildProcess child(program("cat"));
    // 13 is 7 bytes for `hello\r\n` and 6 for `world\n`. The count covers the line ends as sent,
    // while readLine below drops both `\r\n` and `\n`.
    EXPECT_EQ(child.writeStdin("hello\r\nworld\n", patience), 13u);
    EXPECT_EQ(child.readLine(Stream::stdoutStream, patience), "hello");
    EXPECT_EQ(child.readLine(Stream::stdoutStream, patience), "world");
    // cat ends only when its input does, so without this the next readLine would run into its
    // timeout. The second call shows that closing twice does no harm.
    child.closeStdin();
    child.closeStdin();
    EXPECT_EQ(child.readLine(Stream::stdoutStream, patience), std::nullopt);
    // readLine gives nullopt both for a timeout and for the end of the stream; atEnd tells the two
    // apart.
    EXPECT_TRUE(child.atEnd(Stream::stdoutStream));
    EXPECT_EQ(child.wait(patience), (ExitStatus{Kind::exited, 0, false}));
}

TEST(ChildProcessTest, MuchMoreThanAPipeHoldsPassesThroughBothWays) {
    // cat's output fills its pipe long before all the input has gone in: the write has to drain
    // the output meanwhile or both sides would wait for each other.
    std::string data(4 * 1024 * 1024, '\0');
    // The pattern repeats every 26 bytes, which does not divide a 4096-byte block. A lost or
    // doubled block would shift the letters after it by 14 places and the comparison would notice.
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<char>('a' + i % 26);
    }
    ChildProcess child(program("cat"));
    ASSERT_EQ(child.writeStdin(data, patience), data.size());
    child.closeStdin();
    EXPECT_EQ(child.readToEnd(Stream::stdoutStream, patience), data);
    EXPECT_TRUE(child.wait().success());
}

TEST(ChildProcessTest, StderrIsSeparate) {
    ChildProcess child(shell("echo out; echo err >&2; echo more"));
    // Stdout is read to its end first, so whatever arrives on stderr meanwhile has to be kept for
    // the later call.
    EXPECT_EQ(child.readToEnd(Stream::stdoutStream, patience), "out\nmore\n");
    EXPECT_EQ(child.readToEnd(Stream::stderrStream, patience), "err\n");
    EXPECT_TRUE(child.atEnd(Stream::stdoutStream));
    EXPECT_TRUE(child.atEnd(Stream::stderrStream));
}

TEST(ChildProcessTest, AFullStderrDoesNotStallReadingStdout) {
    // A million bytes are more than a pipe holds by default (64 KiB on Linux), so the shell cannot
    // get to `echo done` until somebody empties stderr. Reading stdout therefore has to collect
    // stderr as well.
    ChildProcess child(shell("head -c 1000000 /dev/zero >&2; echo done"));
    EXPECT_EQ(child.readToEnd(Stream::stdoutStream, patience), "done\n");
    EXPECT_EQ(child.readToEnd(Stream::stderrStream, patience).size(), 1000000u);
}

TEST(ChildProcessTest, AFullPipeDoesNotStallWaiting) {
    ChildProcess child(shell("head -c 1000000 /dev/zero"));
    // The child cannot exit before its output is taken, so wait has to drain the pipe. What it
    // drained must still be there for readToEnd after the child has been reaped.
    EXPECT_EQ(child.wait(patience), (ExitStatus{Kind::exited, 0, false}));
    EXPECT_EQ(child.readToEnd(Stream::stdoutStream, patience).size(), 1000000u);
}

TEST(ChildProcessTest, EnvironmentIsExactlyTheGivenOne) {
    ChildProcessOptions options = program("env");
    // env prints its variables one per line, so anything inherited from the test process would
    // show up as an extra line. The empty value checks that `MIVO_EMPTY=` is passed on and not
    // dropped.
    options.environment = {path, "MIVO_A=1", "MIVO_B=two words", "MIVO_EMPTY="};
    ChildProcess child(options);
    EXPECT_EQ(child.readToEnd(Stream::stdoutStream, patience),
              path + "\nMIVO_A=1\nMIVO_B=two words\nMIVO_EMPTY=\n");

    // With no environment there is no PATH to search, hence the absolute path.
    ChildProcessOptions bare = program("/usr/bin/env");
    bare.environment.clear();
    ChildProcess empty(bare);
    EXPECT_EQ(empty.readToEnd(Stream::stdoutStream, patience), "");
    EXPECT_TRUE(empty.wait().success());
}

TEST(ChildProcessTest, BareNameIsLookedUpInTheChildsPath) {
    ScopedTempFolder folder("child-process-test");
    const auto script = folder.path() / "mivo-probe";
    // The temporary stream is closed at the end of this statement. Linux refuses to execute a file
    // that is still open for writing.
    std::ofstream(script) << "#!/bin/sh\necho probe \"$0\"\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);

    ChildProcessOptions options = program("mivo-probe");
    // The search has to go on past a folder that does not exist and past the empty entry between
    // the two colons, which by convention means the current folder.
    options.environment = {"PATH=/nonexistent::" + folder.path().string()};
    ChildProcess child(options);
    // For a `#!` script the kernel hands the interpreter the path that was executed, so `$0`
    // reveals which file the lookup chose.
    EXPECT_EQ(child.readLine(Stream::stdoutStream, patience), "probe " + script.string());

    // This process's own PATH does not count.
    ChildProcessOptions notThere = program("sh");
    notThere.environment = {"PATH=" + folder.path().string()};
    try {
        ChildProcess missing(notThere);
        FAIL() << "sh was found in a PATH that lacks it";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
        EXPECT_NE(std::string(error.what()).find("'sh'"), std::string::npos) << error.what();
    }
}

TEST(ChildProcessTest, WorkingFolderIsHonoured) {
    ScopedTempFolder folder("child-process-test");
    ChildProcessOptions options = program("/bin/pwd");
    options.workingFolder = folder.path();
    ChildProcess child(options);
    // pwd reports the path with symbolic links resolved, and the temporary folder may lie behind
    // one, so the expected path is made canonical too.
    EXPECT_EQ(child.readLine(Stream::stdoutStream, patience),
              std::filesystem::canonical(folder.path()).string());
    EXPECT_TRUE(child.wait().success());
}

TEST(ChildProcessTest, RelativeProgramIsSeenFromHereNotFromTheWorkingFolder) {
    ScopedTempFolder folder("child-process-test");
    const auto here = std::filesystem::current_path();
    // From `/`, `bin/sh` means /bin/sh; in the temporary folder it means nothing. The start would
    // fail if the program were resolved after the child had changed folder.
    std::filesystem::current_path("/");
    ChildProcessOptions options = program("bin/sh", {"-c", "pwd"});
    options.workingFolder = folder.path();
    try {
        ChildProcess child(options);
        // The current folder belongs to the whole process, so it is put back as soon as the child
        // has started, and in the handler below if starting throws. Otherwise later tests would
        // run from `/`.
        std::filesystem::current_path(here);
        EXPECT_EQ(child.readLine(Stream::stdoutStream, patience),
                  std::filesystem::canonical(folder.path()).string());
    } catch (...) {
        std::filesystem::current_path(here);
        throw;
    }
}

// One way for a start to fail. The program is both what is run and what the error message has to
// mention; an empty workingFolder leaves that option unset.
struct StartFailure {
    const char* name;
    std::string program;
    std::optional<std::filesystem::path> workingFolder;
    std::errc error;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the parameter, in place
// of a dump of its bytes.
void PrintTo(const StartFailure& c, std::ostream* out) {
    *out << c.program;
}

class ChildProcessStartFailureTest : public testing::TestWithParam<StartFailure> {};

TEST_P(ChildProcessStartFailureTest, IsAClearError) {
    ChildProcessOptions options = program(GetParam().program);
    options.workingFolder = GetParam().workingFolder;
    // Counted just before the start, so that pipes opened for a child that then fails to run must
    // be closed again for the counts to match.
    const std::size_t descriptorsBefore = openDescriptorCount();
    try {
        ChildProcess child(options);
        FAIL() << "started " << GetParam().program;
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), GetParam().error) << error.what();
        EXPECT_NE(std::string(error.what()).find(GetParam().program), std::string::npos)
            << error.what();
    }
    EXPECT_EQ(openDescriptorCount(), descriptorsBefore);
    int status = 0;
    // waitpid returns -1 when there is no child at all. A child still running would give 0 and an
    // unreaped one its pid, so either would fail here.
    EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1) << "a child was left behind";
}

// In the last case the program exists and only the folder is missing, yet the message still has to
// name the program. The lambda turns each case's name into the end of its test name.
INSTANTIATE_TEST_SUITE_P(
    Starts, ChildProcessStartFailureTest,
    testing::Values(
        StartFailure{
            "missingProgram", "/nonexistent/program", {}, std::errc::no_such_file_or_directory},
        StartFailure{
            "missingName", "mivo-no-such-program", {}, std::errc::no_such_file_or_directory},
        StartFailure{"notExecutable", "/etc/passwd", {}, std::errc::permission_denied},
        StartFailure{"missingWorkingFolder", "/bin/true", "/nonexistent/folder",
                     std::errc::no_such_file_or_directory}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ChildProcessTest, ReadsOfASilentChildTimeOutWithoutData) {
    ChildProcess child(program("sleep", {"600"}));
    // Running out of time is not an error: these calls return an empty string or nullopt, leave
    // the stream open and the child running.
    EXPECT_EQ(child.readAvailable(Stream::stdoutStream, shortWhile), "");
    EXPECT_EQ(child.readLine(Stream::stdoutStream, shortWhile), std::nullopt);
    EXPECT_EQ(child.readToEnd(Stream::stderrStream, shortWhile), "");
    EXPECT_FALSE(child.atEnd(Stream::stdoutStream));
    EXPECT_EQ(child.wait(shortWhile), std::nullopt);
    EXPECT_TRUE(child.running());
    // sleep does not handle SIGTERM, so the signal itself ends it and the status carries the
    // signal number, not an exit code.
    EXPECT_EQ(child.terminate(patience), (ExitStatus{Kind::signalled, SIGTERM, false}));
    EXPECT_FALSE(child.running());
}

TEST(ChildProcessTest, ReadAvailableReturnsWhatHasCome) {
    // `read x` holds the shell between the two outputs, so `second` cannot arrive before the
    // newline is written, however slow the machine is.
    ChildProcess child(shell("printf first; read x; printf second"));
    EXPECT_EQ(child.readAvailable(Stream::stdoutStream, patience), "first");
    EXPECT_EQ(child.readAvailable(Stream::stdoutStream, shortWhile), "");
    child.writeStdin("\n", patience);
    std::string rest;
    // One call may bring only part of the text, or nothing but the news that the stream has ended,
    // so the pieces are joined until atEnd.
    while (!child.atEnd(Stream::stdoutStream)) {
        rest += child.readAvailable(Stream::stdoutStream, patience);
    }
    EXPECT_EQ(rest, "second");
}

TEST(ChildProcessTest, PartialLineWaitsForItsEnd) {
    ChildProcess child(shell(R"(printf 'one\ntwo'; read x; printf ' halves\r\nlast')"));
    EXPECT_EQ(child.readLine(Stream::stdoutStream, patience), "one");
    // The unfinished `two` is not handed out and must not be lost by the timeout: it stays
    // buffered and later becomes `two halves`.
    EXPECT_EQ(child.readLine(Stream::stdoutStream, shortWhile), std::nullopt);
    child.writeStdin("\n", patience);
    EXPECT_EQ(child.readLine(Stream::stdoutStream, patience), "two halves");
    // The last line has no newline; the end of the stream completes it.
    EXPECT_EQ(child.readLine(Stream::stdoutStream, patience), "last");
    EXPECT_EQ(child.readLine(Stream::stdoutStream, patience), std::nullopt);
    EXPECT_TRUE(child.atEnd(Stream::stdoutStream));
}

TEST(ChildProcessTest, TerminateFallsBackToKillWhenSigtermIsIgnored) {
    ChildProcess child(shell("trap '' TERM; echo ready; while :; do sleep 1; done"));
    // The line proves that the trap is in place. Without waiting for it SIGTERM could arrive first
    // and end the shell, and the expected SIGKILL would never be needed.
    ASSERT_EQ(child.readLine(Stream::stdoutStream, patience), "ready");
    EXPECT_EQ(child.terminate(shortWhile), (ExitStatus{Kind::signalled, SIGKILL, false}));
    EXPECT_EQ(child.exitStatus(), (ExitStatus{Kind::signalled, SIGKILL, false}));
}

TEST(ChildProcessTest, TerminateEndsTheWholeGroup) {
    // `$!` is the pid of the background sleep, a grandchild of this process. Signalling the shell
    // alone would leave it running for ten minutes.
    ChildProcess child(shell("sleep 600 & echo $!; wait"));
    const auto line = child.readLine(Stream::stdoutStream, patience);
    ASSERT_TRUE(line);
    const pid_t grandchild = std::stoi(*line);
    EXPECT_FALSE(hasEnded(grandchild));
    EXPECT_EQ(child.terminate(patience).kind, Kind::signalled);
    // A grandchild cannot be reaped from here, and its end may become visible a little after the
    // shell's, so /proc is polled.
    EXPECT_TRUE(eventually([&] { return hasEnded(grandchild); }));
}

TEST(ChildProcessTest, KillEndsAtOnce) {
    ChildProcess child(shell("trap '' TERM; while :; do sleep 1; done"));
    // No `ready` line is needed here: SIGKILL cannot be trapped, so the result is the same whether
    // or not the trap was set in time.
    EXPECT_EQ(child.kill(), (ExitStatus{Kind::signalled, SIGKILL, false}));
}

// Once a child is reaped the system may give its pid to another process, so a late signal could
// hit a stranger. After the first wait the calls must answer from the stored status.
TEST(ChildProcessTest, AReapedChildIsNeverSignalledAgain) {
    ChildProcess child(shell("exit 3"));
    const ExitStatus exited{Kind::exited, 3, false};
    EXPECT_EQ(child.wait(), exited);
    EXPECT_EQ(child.terminate(patience), exited);
    EXPECT_EQ(child.kill(), exited);
    EXPECT_EQ(child.wait(shortWhile), exited);
}

TEST(ChildProcessTest, ChildReapedElsewhereHasAnUnknownStatus) {
    ChildProcess child(shell("exit 0"));
    int status = 0;
    // Takes the exit status away behind the object's back. Its own wait then has nothing to
    // collect and must report a default ExitStatus, not hang or throw.
    ASSERT_EQ(waitpid(child.pid(), &status, 0), child.pid());
    EXPECT_EQ(child.wait(patience), ExitStatus{});
    EXPECT_EQ(child.terminate(patience), ExitStatus{});
}

TEST(ChildProcessTest, WritingToAChildThatReadsNoMoreIsAnErrorNotASignal) {
    ChildProcess child(shell("exit 0"));
    // After the exit nothing holds the reading end of stdin, so the write below fails with a
    // broken pipe each time and does not depend on timing.
    child.wait();
    try {
        child.writeStdin("nobody reads this", patience);
        FAIL() << "the write succeeded";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), std::errc::broken_pipe);
    }
    // An unhandled SIGPIPE would end the test program. One that was merely blocked during the
    // write would still be pending, so that is checked as well.
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
    child.closeStdin();
    // Writing after closeStdin is a mistake of the caller, reported as logic_error, unlike the
    // system_error for a child that has gone.
    EXPECT_THROW(child.writeStdin("x", patience), std::logic_error);
}

TEST(ChildProcessTest, NullStreamsAreEmptyAndSwallowOutput) {
    ChildProcessOptions options =
        shell("if read x; then echo line >&2; else echo eof >&2; fi; echo hidden");
    options.stdinMode = StreamMode::null;
    options.stdoutMode = StreamMode::null;
    ChildProcess child(options);
    EXPECT_EQ(child.readToEnd(Stream::stderrStream, patience), "eof\n");
    // A stream without a pipe counts as ended from the start, so reading it returns at once.
    EXPECT_TRUE(child.atEnd(Stream::stdoutStream));
    EXPECT_EQ(child.readToEnd(Stream::stdoutStream, patience), "");
    EXPECT_THROW(child.writeStdin("x", patience), std::logic_error);
    EXPECT_TRUE(child.wait().success());
}

TEST(ChildProcessTest, AChildHoldsNoPipeOfAnotherChild) {
    // The descriptors open before the first child are subtracted from those open after it; what is
    // left is that child's pipes, one for each standard stream.
    const auto before = openDescriptorTargets();
    ChildProcess first(program("cat"));
    std::set<std::string> firstPipes;
    for (const auto& target : openDescriptorTargets()) {
        if (!before.contains(target)) {
            firstPipes.insert(target);
        }
    }
    ASSERT_EQ(firstPipes.size(), 3u);

    // The shell lists the descriptors it was started with. If it had inherited the writing end of
    // the first child's stdin, closing that stdin here would no longer let cat see the end of its
    // input.
    ChildProcess second(shell("for f in /proc/$$/fd/*; do readlink \"$f\"; done"));
    const std::string listing = second.readToEnd(Stream::stdoutStream, patience);
    // An empty listing would make the search below pass without having looked at anything.
    EXPECT_FALSE(listing.empty());
    for (const auto& pipe : firstPipes) {
        EXPECT_EQ(listing.find(pipe), std::string::npos) << pipe << " in\n" << listing;
    }
}

TEST(ChildProcessTest, ManyChildrenInARowLeaveNoZombiesAndNoDescriptors) {
    const std::size_t descriptorsBefore = openDescriptorCount();
    // Forty rounds go through the four endings ten times each, so even a leak in one of them adds
    // up to a clear difference in the count.
    for (int round = 0; round < 40; ++round) {
        switch (round % 4) {
        case 0: {
            ChildProcess child(shell("echo $$"));
            // `$$` is the shell's own pid; matching pid() shows that it was started directly, with
            // no process in between.
            EXPECT_EQ(child.readLine(Stream::stdoutStream, patience), std::to_string(child.pid()));
            EXPECT_TRUE(child.wait().success());
            break;
        }
        case 1: {
            ChildProcess child(program("sleep", {"600"})); // ended by the destructor
            break;
        }
        case 2: {
            ChildProcess child(program("cat"));
            child.writeStdin("left unread\n", patience); // output never read
            break;
        }
        case 3: {
            ChildProcess child(shell("exit 7")); // never waited for
            break;
        }
        }
    }
    {
        // The inner scope makes the destructor deal with a child that ignores SIGTERM before the
        // counts are compared.
        ChildProcess stubborn(shell("trap '' TERM; echo ready; while :; do sleep 1; done"));
        ASSERT_EQ(stubborn.readLine(Stream::stdoutStream, patience), "ready");
    }
    EXPECT_EQ(openDescriptorCount(), descriptorsBefore);
    int status = 0;
    // Cleared so that the ECHILD checked below can only come from this waitpid.
    errno = 0;
    EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1) << "a child was left behind";
    EXPECT_EQ(errno, ECHILD);
}

TEST(ChildProcessTest, MovingHandsOverTheChild) {
    ChildProcess first(shell("read x; echo \"got $x\""));
    const pid_t pid = first.pid();
    ChildProcess moved(std::move(first));
    EXPECT_EQ(moved.pid(), pid);
    // The source of a move no longer owns a child, so its destructor cannot end the one that was
    // handed over.
    EXPECT_FALSE(first.running());
    moved.writeStdin("it\n", patience);
    EXPECT_EQ(moved.readLine(Stream::stdoutStream, patience), "got it");

    ChildProcess other(program("sleep", {"600"}));
    const pid_t otherPid = other.pid();
    // Assignment has to end the child the target already owns before taking the new one. The check
    // on otherPid does not poll, so that must be finished when the assignment returns.
    other = std::move(moved); // ends the sleep
    EXPECT_EQ(other.pid(), pid);
    EXPECT_TRUE(hasEnded(otherPid));
    EXPECT_TRUE(other.wait().success());
}

} // namespace
} // namespace platform
