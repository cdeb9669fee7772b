/*
 * Runs the built program as a separate process and judges it from outside, by its exit code, its
 * log file and the record left by a fake interpreter. The fixture gives each test a fresh folder
 * tree and an environment that points into it; a test places the fake where the program should
 * find it, calls run with the variables it wants changed, and then reads the files. A test that
 * runs the fake more than once and checks each record must empty the record folder in between.
 */
#include "fake_interpreter.h"
#include "platform/known_folders.h"
#include "run_program.h"

#include <fstream>
#include <gtest/gtest.h>

namespace quietshell::test {
namespace {

namespace fs = std::filesystem;

// The error code in decimal and "\r\n" follow this text in the log.
const std::string failureLine = "PowerShell background launch failed: Win32 ";

// Holds the paths of one test's folder tree and starts the program inside it.
class QuietShellTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = platform::makePrivateTempFolder("quietshell-test");
        systemRoot_ = root_ / "Windows";
        localAppData_ = root_ / "Local";
        home_ = root_ / "home";
        xdgDataHome_ = root_ / "xdg" / "data";
        record_ = root_ / "record";
        // The XDG folder is left out on purpose: tests check that it stays absent, or that the
        // program makes it with its parents.
        for (const auto& folder : {systemRoot_, localAppData_, home_, record_}) {
            fs::create_directories(folder);
        }
        powerShell_ = systemRoot_ / "System32/WindowsPowerShell/v1.0/powershell.exe";
        logFile_ = localAppData_ / "Mivobox" / "background-tasks.log";
    }

    // Runs after a failed assertion too, so a failing test leaves no folder behind.
    void TearDown() override { fs::remove_all(root_); }

    // Every folder the program could touch lies under the test's own temporary folder.
    int run(const std::vector<std::string>& arguments, const EnvironmentChanges& changes = {}) {
        // The three variables set to nullopt are removed, so values in the tester's own shell
        // cannot change the interpreter, the exit code or the way the fake ends.
        EnvironmentChanges environment = {
            {"SystemRoot", systemRoot_.string()},
            {"LOCALAPPDATA", localAppData_.string()},
            {"HOME", home_.string()},
            {"XDG_DATA_HOME", xdgDataHome_.string()},
            {"MIVOBOX_POWERSHELL", std::nullopt},
            {"FAKE_RECORD", record_.string()},
            {"FAKE_EXIT", std::nullopt},
            {"FAKE_SIGNAL", std::nullopt},
        };
        // The test's changes go in last and win over the defaults above; a nullopt here removes a
        // default such as SystemRoot.
        for (const auto& [name, value] : changes) {
            environment[name] = value;
        }
        return runProgram(QUIETSHELL_PROGRAM, arguments, environment);
    }

    bool fakeRan() const { return readFakeRecord(record_).has_value(); }

    fs::path root_;
    fs::path systemRoot_;
    fs::path localAppData_;
    fs::path home_;
    fs::path xdgDataHome_;
    fs::path record_;
    fs::path powerShell_;
    fs::path logFile_;
};

// The fake is in place and would run, so its missing record shows that the program stopped before
// starting it. The second run covers the XDG branch, where folders would otherwise be made with
// their parents.
TEST_F(QuietShellTest, WithoutArgumentsExits87AndMakesNoFolder) {
    writeFakeInterpreter(powerShell_);
    EXPECT_EQ(run({}), 87);
    EXPECT_EQ(run({}, {{"LOCALAPPDATA", std::nullopt}}), 87);
    EXPECT_FALSE(fs::exists(localAppData_ / "Mivobox"));
    EXPECT_FALSE(fs::exists(xdgDataHome_));
    EXPECT_FALSE(fakeRan());
}

// 203 is errorEnvvarNotFound. No failure line can be expected here, since without a plan there is
// no log path to write it to.
TEST_F(QuietShellTest, EmptyFolderVariableExits203AndWritesNothing) {
    writeFakeInterpreter(powerShell_);
    const EnvironmentChanges cases[] = {
        {{"LOCALAPPDATA", ""}},
        {{"SystemRoot", ""}},
        {{"SystemRoot", ""}, {"LOCALAPPDATA", std::nullopt}},
    };
    for (const auto& changes : cases) {
        EXPECT_EQ(run({"-Command", "Get-Date"}, changes), 203);
    }
    EXPECT_FALSE(fs::exists(localAppData_ / "Mivobox"));
    EXPECT_FALSE(fs::exists(xdgDataHome_));
    EXPECT_FALSE(fakeRan());
}

TEST_F(QuietShellTest, OutputOfBothStreamsIsAppendedAndExitCodePassesThrough) {
    writeFakeInterpreter(powerShell_);
    fs::create_directories(logFile_.parent_path());
    // The "\r\n" and the binary mode show that existing bytes are kept as they are, with no line
    // end converted.
    const std::string earlier = "an earlier run's line\r\n";
    { std::ofstream(logFile_, std::ios::binary) << earlier; }

    std::string expected = earlier;
    // 255 is the largest status a process can exit with. The log grows with each run: after code
    // 42 it holds the earlier line and three copies of the fake's output.
    for (const int code : {0, 1, 42, 255}) {
        EXPECT_EQ(run({"-Command", "exit"}, {{"FAKE_EXIT", std::to_string(code)}}), code);
        expected += fakeOutput;
        EXPECT_EQ(readWholeFile(logFile_), expected) << "after exit code " << code;
    }
}

TEST_F(QuietShellTest, InterpreterEndedBySignalGives128PlusSignal) {
    writeFakeInterpreter(powerShell_);
    // SIGTERM is 15, so the expected code is 143. The fake writes its lines before it kills
    // itself, which is why the log is complete.
    EXPECT_EQ(run({"-Command", "Stop-Process"}, {{"FAKE_SIGNAL", "TERM"}}), 128 + 15);
    EXPECT_EQ(readWholeFile(logFile_), fakeOutput);
}

// One way for the start to fail, with the exit code that must also appear in the log line.
struct StartFailure {
    const char* name;
    bool notExecutableFake; // else no fake under SystemRoot at all
    EnvironmentChanges changes;
    int code;
};

TEST_F(QuietShellTest, InterpreterThatCannotStartLogsOneLineAndExitsWithItsCode) {
    const fs::path emptyBin = root_ / "bin";
    fs::create_directories(emptyBin);
    // A missing program gives 2 (errorFileNotFound) and one without execute permission gives 5
    // (errorAccessDenied). The PATH case names an empty folder, so a pwsh installed on the machine
    // cannot be found.
    const StartFailure cases[] = {
        {"missing under SystemRoot", false, {}, 2},
        {"not executable", true, {}, 5},
        {"pwsh not on PATH", false, {{"SystemRoot", std::nullopt}, {"PATH", emptyBin.string()}}, 2},
        {"setting names a missing file",
         false,
         {{"SystemRoot", std::nullopt}, {"MIVOBOX_POWERSHELL", (root_ / "nowhere/pwsh").string()}},
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both are cleared for each case: a fake left under SystemRoot would change the next
        // result, and an old log line would break the exact comparison below. Removing a log that
        // does not exist yet is no error.
        fs::remove_all(systemRoot_);
        fs::remove(logFile_);
        if (c.notExecutableFake) {
            writeFakeInterpreter(powerShell_, false);
        }
        EXPECT_EQ(run({"-Command", "Get-Date"}, c.changes), c.code);
        EXPECT_EQ(readWholeFile(logFile_), failureLine + std::to_string(c.code) + "\r\n");
        EXPECT_FALSE(fakeRan());
    }
}

TEST_F(QuietShellTest, ArgumentsArriveUnchanged) {
    writeFakeInterpreter(powerShell_);
    // A shell on the way would expand "*" and "$(id)", joining the arguments into one line would
    // lose the empty one, and treating them as text could spoil the bytes that are not UTF-8.
    const std::vector<std::string> arguments = {
        "-NoProfile",
        "-Command",
        "Write-Output \"a b\" 'c'; & { $env:TEMP }",
        "",
        "  spaced  ",
        R"(back\slash\" and "quote)",
        "two\nlines\r\n",
        "*",
        "$(id)",
        "\xff\xfe not UTF-8",
    };
    EXPECT_EQ(run(arguments), 0);
    const auto record = readFakeRecord(record_);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->program, powerShell_.string());
    EXPECT_EQ(record->arguments, arguments);
}

TEST_F(QuietShellTest, InterpreterRunsWithoutTerminalAndWithNullInput) {
    writeFakeInterpreter(powerShell_);
    EXPECT_EQ(run({"-Command", "Get-Date"}), 0);
    const auto record = readFakeRecord(record_);
    ASSERT_TRUE(record.has_value());
    // The fake reads the link behind its descriptor 0, so this is the file that is really open,
    // not merely an input that yields nothing.
    EXPECT_EQ(record->standardInput, "/dev/null");
    // Leader of a session of its own, so no controlling terminal is inherited.
    EXPECT_EQ(record->sessionId, record->processId);
}

TEST_F(QuietShellTest, WithoutSystemRootTheSettingAndThenPathNameTheInterpreter) {
    const fs::path configured = root_ / "tools" / "powershell-7";
    const fs::path onPath = root_ / "bin" / "pwsh";
    writeFakeInterpreter(configured);
    writeFakeInterpreter(onPath);
    // The fake's folder comes first, so it is found before any pwsh in the system folders.
    const std::string path = onPath.parent_path().string() + ":/usr/bin:/bin";

    const struct {
        EnvironmentChanges changes;
        fs::path program;
    } cases[] = {
        {{{"SystemRoot", std::nullopt}, {"MIVOBOX_POWERSHELL", configured.string()}}, configured},
        {{{"SystemRoot", std::nullopt}, {"PATH", path}}, onPath},
    };
    for (const auto& c : cases) {
        // readFakeRecord would otherwise accept the record of the previous case even if this run
        // never reached the fake.
        fs::remove_all(record_);
        fs::create_directories(record_);
        EXPECT_EQ(run({"-Command", "Get-Date"}, c.changes), 0);
        const auto record = readFakeRecord(record_);
        ASSERT_TRUE(record.has_value());
        // For the PATH case this is the full path that the search arrived at, not the bare name
        // "pwsh".
        EXPECT_EQ(record->program, c.program.string());
    }
}

// Neither "xdg" nor "data" exists beforehand, so the log can appear only if the missing parents
// are made.
TEST_F(QuietShellTest, UnsetLocalAppDataLogsUnderXdgDataHome) {
    writeFakeInterpreter(powerShell_);
    EXPECT_EQ(run({"-Command", "Get-Date"}, {{"LOCALAPPDATA", std::nullopt}}), 0);
    EXPECT_EQ(readWholeFile(xdgDataHome_ / "Mivobox" / "background-tasks.log"), fakeOutput);
    EXPECT_FALSE(fs::exists(localAppData_ / "Mivobox"));
}

// With LOCALAPPDATA set, only the log folder itself may be made, so a missing parent ends the run
// with 3 (errorPathNotFound) before the interpreter starts.
TEST_F(QuietShellTest, LocalAppDataThatDoesNotExistExits3) {
    writeFakeInterpreter(powerShell_);
    const fs::path missing = root_ / "no-such-folder";
    EXPECT_EQ(run({"-Command", "Get-Date"}, {{"LOCALAPPDATA", missing.string()}}), 3);
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_FALSE(fakeRan());
}

} // namespace
} // namespace quietshell::test
