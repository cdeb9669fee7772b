/*
 * Runs start_gphoto_shell and GphotoShell against a real child process, the fake gphoto2, which
 * plays a JSON scenario and keeps a transcript. Tests compare the replies with that transcript and
 * with the camera log. ShellSession::start covers the plain case, while tests that change timings,
 * folders or the flash build the runtime first and start the shell themselves. The session pointer
 * owns the shell and is handed to each start, so a shell already in place is found there, and
 * resetting the pointer ends the child.
 */
#include "core/cameras/gphoto_command.h"
#include "core/cameras/gphoto_shell.h"
#include "core/cameras/shell_dialogue.h"
#include "core/cameras/tests/gphoto_test_runtime.h"
#include "platform/child_process.h"
#include "platform/owned_process.h"

#include <fstream>
#include <gtest/gtest.h>

namespace nativecore::cameras {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::processExists;
using testing::TestRuntime;

// A JSON member without outer braces, because scenario() joins it with the shell part.
const std::string canon = R"("auto_detect": {"cameras": [{"model": "Canon EOS 2000D"}]})";

// Both arguments are bare members, not whole objects. An empty shell with the default camera gives
// {"auto_detect": {...}, "shell": {}}.
std::string scenario(const std::string& shell, const std::string& detect = canon) {
    return "{" + detect + R"(, "shell": {)" + shell + "}}";
}

class ShellSession : public ::testing::Test {
  protected:
    std::unique_ptr<TestRuntime> runtime;
    // Declared after runtime so that it is destroyed first: the shell ends while the folders it
    // works in still exist.
    std::unique_ptr<GphotoShell> session;

    GphotoShell& start(const std::string& shellScenario, const std::string& detect = canon) {
        runtime = TestRuntime::withFake(scenario(shellScenario, detect));
        auto shell = start_gphoto_shell(runtime->context, session);
        if (!shell) {
            // ASSERT macros need a function returning void, and this one must return a reference.
            // It records the failure and throws, so the test body does not go on without a shell.
            ADD_FAILURE() << shell.error();
            throw std::runtime_error(shell.error());
        }
        // The first dereference opens the result, the second follows the pointer to the shell,
        // which session goes on owning. The reference is good until session is reset.
        return **shell;
    }

    std::vector<std::string> shellCommands() const { return runtime->transcriptLines("command "); }
};

TEST_F(ShellSession, StartRunsTheShellInItsFolderAndSendsTheCaptureSettings) {
    runtime = TestRuntime::withFake(scenario(""));
    fs::create_directories(runtime->shellFolder());
    // A picture left by an earlier run could pass for a new capture, so the start must delete it.
    // keep.jpg shows that files with other names stay.
    std::ofstream(runtime->shellFolder() / "capt0001.jpg") << "stale";
    std::ofstream(runtime->shellFolder() / "keep.jpg") << "kept";

    auto shell = start_gphoto_shell(runtime->context, session);
    ASSERT_TRUE(shell) << shell.error();

    EXPECT_EQ((*shell)->vendor(), CameraVendor::canon);
    EXPECT_EQ((*shell)->workingFolder(), runtime->shellFolder());
    EXPECT_FALSE(fs::exists(runtime->shellFolder() / "capt0001.jpg"));
    EXPECT_TRUE(fs::exists(runtime->shellFolder() / "keep.jpg"));
    // The folder was made above with default permissions, so the start has to narrow an existing
    // folder to its owner as well. The mask leaves out the special bits.
    EXPECT_EQ(fs::status(runtime->shellFolder()).permissions() & fs::perms::all,
              fs::perms::owner_all);
    const auto starts = runtime->transcriptLines("start pid=");
    ASSERT_EQ(starts.size(), 2u); // the detection run, then the shell
    EXPECT_NE(starts[0].find("args=--auto-detect"), std::string::npos);
    EXPECT_NE(starts[1].find("args=--force-overwrite --shell"), std::string::npos);
    // Each process writes its folder in turn, and the shell is the later of the two.
    EXPECT_EQ(runtime->transcriptLines("cwd ").back(), runtime->shellFolder().string());
    // One line from the detection run and one from the shell: both get a checked environment.
    EXPECT_EQ(runtime->transcriptLines("envcheck "), (std::vector<std::string>{"ok", "ok"}));
    EXPECT_EQ(shellCommands(), gphotoSetupCommands(CameraVendor::canon, false));
    EXPECT_TRUE(runtime->logHas("gphoto shell camera model=\"Canon EOS 2000D\" vendor=Canon"));
    EXPECT_TRUE(runtime->logHas("gphoto shell setup capture complete"));
    std::ifstream pidFile(runtime->shellFolder() / GphotoShell::pidFileName);
    int pid = 0;
    pidFile >> pid;
    EXPECT_EQ(pid, (*shell)->pid());

    // A second start with the shell in place starts nothing.
    auto again = start_gphoto_shell(runtime->context, session);
    ASSERT_TRUE(again);
    // The same pointer comes back, and the count below stays at 2, so the detection run is not
    // repeated either.
    EXPECT_EQ(*again, *shell);
    EXPECT_EQ(runtime->transcriptLines("start pid=").size(), 2u);

    // Ending the session must end the child and take the pid file away. The pid was read
    // beforehand because the shell object is gone after this.
    session.reset();
    EXPECT_FALSE(processExists(pid));
    EXPECT_FALSE(fs::exists(runtime->shellFolder() / GphotoShell::pidFileName));
}

TEST_F(ShellSession, RefusedSettingsAreSkippedAndTheFlashDropsProgramMode) {
    // The fake camera knows focusmode only, so other settings are answered with an error, and the
    // start must still succeed.
    runtime = TestRuntime::withFake(scenario(
        R"("config": {"/main/capturesettings/focusmode": {"choices": ["One Shot", "AI Servo"]}})"));
    // Has to be set before the start, which picks its setup commands by the flash.
    runtime->context.studioFlash = [] { return true; };
    auto shell = start_gphoto_shell(runtime->context, session);
    ASSERT_TRUE(shell) << shell.error();
    EXPECT_EQ(shellCommands(), gphotoSetupCommands(CameraVendor::canon, true));
    // The reason in brackets begins with the command again, because a reply opens with the echoed
    // command line.
    EXPECT_TRUE(runtime->logHas(
        "gphoto shell setup capture skipped unsupported setting: "
        "set-config /main/settings/capture=1 (set-config /main/settings/capture=1\n\n*** Error"));
    // One Shot is among the choices given above, so this setting must not be logged as skipped.
    EXPECT_FALSE(runtime->logHas("skipped unsupported setting: set-config "
                                 "/main/capturesettings/focusmode=One Shot"));
}

TEST_F(ShellSession, ReplyEndsAtThePromptEvenWhenItArrivesSplit) {
    // The prompt arrives in two pieces 300 ms apart. A reader that stopped at the first piece
    // would return a reply without its end and leave the rest for the next command.
    GphotoShell& shell = start(
        R"("replies": [{"command": "capture-preview", "output": "Saving file\n", "split_prompt_ms": 300}])");
    const auto reply = shell.command("capture-preview", 5s);
    ASSERT_TRUE(reply) << reply.error();
    // A reply is returned whole: the echoed command, the output and then the prompt.
    EXPECT_TRUE(reply->starts_with("capture-preview\nSaving file\n"));
    EXPECT_TRUE(reply->ends_with(shellPromptEnd));
    EXPECT_TRUE(runtime->logHas("gphoto shell command completed in "));
}

TEST_F(ShellSession, ErrorInTheMiddleOfAReplyFailsWithTheWholeTrimmedReply) {
    // The ERROR line stands between ordinary lines, so a check of only the first or last line
    // would miss it.
    GphotoShell& shell = start(
        R"("replies": [{"command": "get-config /main/actions/eosremoterelease", "output": "Label: x\nERROR: Could not set\nEND\n"}])");
    const auto reply = shell.command("get-config /main/actions/eosremoterelease", 5s);
    ASSERT_FALSE(reply);
    // The error text keeps the echo, the lines around the error and the prompt. Only the white
    // space at its ends is gone.
    EXPECT_TRUE(reply.error().starts_with("get-config /main/actions/eosremoterelease\nLabel: x\n"
                                          "ERROR: Could not set\nEND\ngphoto2: {"));
    EXPECT_TRUE(reply.error().ends_with(" />"));
    EXPECT_TRUE(runtime->logHas("gphoto shell command failed after "));
    EXPECT_FALSE(runtime->logHas("gphoto shell output: get-config /main/actions/eosremoterelease"));
    // The shell stays usable.
    EXPECT_TRUE(shell.command("get-config /main/x", 5s).error().find("not found") !=
                std::string::npos);
}

TEST_F(ShellSession, ChoiceIndexFromTheCamerasListing) {
    GphotoShell& shell = start(
        R"("config": {"/main/actions/autofocusdrive": {"choices": ["None", "Press 1", "Press 2", "Press Half AF"]}})");
    const auto listing = shell.command("get-config /main/actions/autofocusdrive", 5s);
    ASSERT_TRUE(listing) << listing.error();
    // Indexes count from 0 in the order of the listing: None 0, Press 1 1, Press 2 2, Press Half
    // AF 3.
    EXPECT_EQ(gphoto_choice_index(*listing, "Press Half AF"), 3u);
    // A label that is not listed gives no index, even though others begin with the same word.
    EXPECT_EQ(gphoto_choice_index(*listing, "Press Full"), std::nullopt);
}

TEST_F(ShellSession, GphotoEndingMidCommandIsReportedAsClosedOutput) {
    // The process exits with code 1 after some output and without a prompt, so the reader meets
    // the end of stdout while still waiting.
    GphotoShell& shell = start(
        R"("replies": [{"command": "capture-image-and-download", "output": "partial output", "exit": 1}])");
    const auto reply = shell.command("capture-image-and-download", 5s);
    EXPECT_EQ(reply.error(), "gPhoto shell output closed.");
    // The report keeps the partial output, with its line break written as a backslash and n so
    // that it stays on one log line.
    EXPECT_TRUE(runtime->logHas("gphoto shell process ended (stdout closed) exit=1 (0x00000001) "
                                "last_output=\"capture-image-and-download\\npartial output\""));
    // Writing to the ended shell fails too.
    const auto next = shell.command("capture-preview", 5s);
    // The first failure was met while reading, this one while writing, so the message and the
    // logged cause differ.
    EXPECT_TRUE(next.error().starts_with("Could not write to gPhoto shell: ")) << next.error();
    EXPECT_TRUE(
        runtime->logHas("gphoto shell process ended (stdin closed during capture-preview)"));
}

TEST_F(ShellSession, EndedShellReportKeepsTheLast600Characters) {
    // The output is 700 a's and a b. Its last 600 characters are 599 a's and the b, so 600 a's
    // before the b would be 601 characters and must not be in the log.
    const std::string longOutput(700, 'a');
    GphotoShell& shell =
        start(R"("replies": [{"command": "long", "output": ")" + longOutput + "b\", \"exit\": 3}]");
    ASSERT_FALSE(shell.command("long", 5s));
    EXPECT_TRUE(runtime->logHas("last_output=\"" + std::string(599, 'a') + "b\""));
    EXPECT_FALSE(runtime->logHas(std::string(600, 'a') + "b"));
}

TEST_F(ShellSession, LateOutputOfATimedOutCommandIsNotTheNextReply) {
    // The first reply comes after 800 ms but its caller waits only 200 ms. It is played once, so
    // the same command gets the second entry next time.
    GphotoShell& shell = start(
        R"("replies": [{"command": "capture-preview", "output": "late frame\n", "delay_ms": 800, "times": 1},
                       {"command": "capture-preview", "output": "fresh frame\n"}])");
    EXPECT_EQ(shell.command("capture-preview", 200ms).error(), "gPhoto shell command timed out.");
    // Has to wait out the first command's prompt before it counts anything as its own. Otherwise
    // the late frame would be returned here, and each later reply would be one command behind.
    const auto reply = shell.command("capture-preview", 5s);
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(reply->find("late frame"), std::string::npos) << *reply;
    EXPECT_NE(reply->find("fresh frame"), std::string::npos) << *reply;
    EXPECT_TRUE(runtime->logHas("gphoto shell discarded late output: "));
    EXPECT_TRUE(runtime->logHas("late frame"));
}

TEST_F(ShellSession, ShellThatNeverAnswersAgainIsNotResponding) {
    // Without a prompt the first command never finishes, so there is no point after which output
    // could belong to the second one.
    GphotoShell& shell =
        start(R"("replies": [{"command": "capture-preview", "output": "", "no_prompt": true}])");
    EXPECT_EQ(shell.command("capture-preview", 200ms).error(), "gPhoto shell command timed out.");
    // The message differs from the plain timeout above: it blames the earlier command, not this
    // one.
    EXPECT_EQ(shell.command("capture-preview", 200ms).error(),
              "gPhoto shell is not responding: an earlier command has not finished.");
}

TEST_F(ShellSession, UnsolicitedOutputBetweenCommandsIsDropped) {
    // The stray bytes come 200 ms after a complete reply, when no command is waiting for them.
    GphotoShell& shell = start(
        R"("replies": [{"command": "first", "output": "one\n", "late_output": "stray bytes\n", "late_delay_ms": 200}])");
    ASSERT_TRUE(shell.command("first", 5s));
    // Leaves about 400 ms of margin for the stray bytes to arrive before the next command.
    std::this_thread::sleep_for(600ms);
    const auto reply = shell.command("get-config /main/none", 5s);
    // The fake has no such setting and answers with an error, so the reply text to search is in
    // error().
    EXPECT_EQ(reply.error().find("stray bytes"), std::string::npos);
    EXPECT_TRUE(runtime->logHas("gphoto shell discarded late output: \"stray bytes\""));
}

// The rest of the line looks like "1234 args=...", and stoi stops at the first character that is
// not a digit. The shell starts after the detection run, so the last line is the shell's. Gives -1
// when nothing was started.
int lastStartedPid(const TestRuntime& runtime) {
    const auto starts = runtime.transcriptLines("start pid=");
    return starts.empty() ? -1 : std::stoi(starts.back());
}

TEST_F(ShellSession, NoPromptFailsTheStartAndLeavesNoProcess) {
    runtime = TestRuntime::withFake(scenario(R"("no_prompt": true)"));
    // Shortens only the wait for the prompt; the detection run before it has its own limit.
    runtime->context.timings.firstPrompt = 300ms;
    auto shell = start_gphoto_shell(runtime->context, session);
    EXPECT_EQ(shell.error(), "gPhoto shell command timed out.");
    // A failed start must leave session empty, or the next start would take the dead shell for one
    // in place.
    EXPECT_EQ(session, nullptr);
    EXPECT_FALSE(processExists(lastStartedPid(*runtime)));
}

TEST_F(ShellSession, NoPromptWaitsTheShippingTenSeconds) {
    runtime = TestRuntime::withFake(scenario(R"("no_prompt": true, "ignore_quit": true)"));
    // Puts back the default in place of the test runtime's 8 seconds. A shell that also ignores
    // quit must still be gone when the start has failed.
    runtime->context.timings.firstPrompt = GphotoTimings().firstPrompt;
    const auto started = std::chrono::steady_clock::now();
    auto shell = start_gphoto_shell(runtime->context, session);
    EXPECT_EQ(shell.error(), "gPhoto shell command timed out.");
    // Only a lower bound is checked, so a slow machine does not fail the test.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 10s);
    EXPECT_FALSE(processExists(lastStartedPid(*runtime)));
}

TEST_F(ShellSession, QuitEndsTheShellWithExitZero) {
    GphotoShell& shell = start("");
    // Exit code 0 shows that the child left by itself within the grace time and was not killed.
    const auto status = shell.close();
    EXPECT_EQ(status, (platform::ExitStatus{platform::ExitStatus::Kind::exited, 0}));
    EXPECT_EQ(shellCommands().back(), "quit");
}

TEST_F(ShellSession, IgnoredQuitIsKilledAfterTheShippingTwoSeconds) {
    runtime = TestRuntime::withFake(scenario(R"("ignore_quit": true)"));
    // Puts back the default in place of the test runtime's 3 seconds.
    runtime->context.timings.quitGrace = GphotoTimings().quitGrace;
    auto shell = start_gphoto_shell(runtime->context, session);
    ASSERT_TRUE(shell) << shell.error();
    const auto started = std::chrono::steady_clock::now();
    const auto status = (*shell)->close();
    EXPECT_GE(std::chrono::steady_clock::now() - started, 2s);
    // The child was ended by a signal, and the last command below shows that quit was tried first.
    EXPECT_EQ(status.kind, platform::ExitStatus::Kind::signalled);
    EXPECT_EQ(shellCommands().back(), "quit");
}

TEST_F(ShellSession, StartEndsAStrayShellOfThisProgramOnly) {
    runtime = TestRuntime::withFake(scenario(""));
    fs::create_directories(runtime->shellFolder());
    const fs::path pidFile = runtime->shellFolder() / GphotoShell::pidFileName;

    // Someone else's process named in the pid file is left alone.
    platform::ChildProcessOptions sleeper;
    // A live process that is not gphoto2. It stands for a pid that the system has given to another
    // program since the file was written.
    sleeper.program = "/bin/sleep";
    sleeper.arguments = {"30"};
    platform::ChildProcess other(sleeper);
    platform::writePidFile(pidFile, other.pid());
    {
        auto shell = start_gphoto_shell(runtime->context, session);
        ASSERT_TRUE(shell) << shell.error();
        EXPECT_TRUE(other.running());
        EXPECT_FALSE(runtime->logHas("gphoto removed stray gphoto2"));
        // Ends the shell so that the next start launches one. With a shell in place it would
        // return early and never look at the pid file.
        session.reset();
    }

    // A gphoto2 that an earlier run started there is ended.
    platform::ChildProcessOptions stray;
    // The same program path, folder and kind of environment as a shell from an earlier run.
    stray.program = (runtime->bin / "gphoto2").string();
    stray.arguments = {"--shell"};
    stray.environment = gphoto_command_env(runtime->context)->environment;
    stray.workingFolder = runtime->shellFolder();
    platform::ChildProcess leftover(stray);
    // Written again because ending the session above removed the pid file.
    platform::writePidFile(pidFile, leftover.pid());
    auto shell = start_gphoto_shell(runtime->context, session);
    ASSERT_TRUE(shell) << shell.error();
    // The leftover is a child of this test, so waiting for it also collects its exit status.
    EXPECT_TRUE(leftover.wait(5s).has_value());
    EXPECT_TRUE(runtime->logHas("gphoto removed stray gphoto2 started by this program: pid " +
                                std::to_string(leftover.pid())));
    EXPECT_TRUE(
        runtime->logHas("gphoto cleared an orphaned gphoto2 process before starting shell"));
    // Checked again after the second start, as that one did end a process.
    EXPECT_TRUE(other.running());
}

TEST_F(ShellSession, ShellFolderOfAnotherKindIsRefused) {
    runtime = TestRuntime::withFake(scenario(""));
    fs::create_directories(runtime->tmp / "elsewhere");
    // A link stands where the shell folder should be. Following it would let the start change
    // permissions and delete pictures in a folder elsewhere.
    fs::create_directory_symlink(runtime->tmp / "elsewhere", runtime->shellFolder());
    auto shell = start_gphoto_shell(runtime->context, session);
    EXPECT_TRUE(shell.error().starts_with("Could not create gPhoto shell folder: "))
        << shell.error();
    // Not even the detection run was started, so the folder is checked before any process.
    EXPECT_TRUE(runtime->transcriptLines("start pid=").empty());
}

} // namespace
} // namespace nativecore::cameras
