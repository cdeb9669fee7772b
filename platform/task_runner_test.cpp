/*
 * Runs FolderTaskRunner on small shell scripts and checks the exit code and lines that start()
 * hands back. Each test writes its scripts into its own temporary folder and points a runner at
 * it. The table covers a starter that succeeds, one that fails and a name without a file; the
 * other tests cover names with path parts and a starter that outlasts its limit.
 */
#include "platform/scoped_temp_folder.h"
#include "platform/task_runner.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace platform {
namespace {

void writeScript(const std::filesystem::path& path, const std::string& body) {
    // The stream is a temporary, so the script is flushed and closed at the end of this statement,
    // before it is made executable and run.
    std::ofstream(path) << "#!/bin/sh\n" << body;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

struct StartCase {
    const char* name;
    const char* script; // nullptr: no task of that name
    int exitCode;
    std::vector<std::string> lines;
};

class TaskRunnerTest : public ::testing::TestWithParam<StartCase> {};

TEST_P(TaskRunnerTest, ReportsTheStartersExitCodeAndLines) {
    const StartCase& row = GetParam();
    ScopedTempFolder folder("task-runner");
    if (row.script != nullptr) {
        writeScript(folder.path() / "CameraTask", row.script);
    }
    FolderTaskRunner runner(folder.path());
    const TaskStart start = runner.start("CameraTask");
    EXPECT_EQ(start.exitCode, row.exitCode);
    EXPECT_EQ(start.outputLines, row.lines);
}

INSTANTIATE_TEST_SUITE_P(
    Starts, TaskRunnerTest,
    ::testing::Values(
        StartCase{"started", "echo SUCCESS: started\n", 0, {"SUCCESS: started"}},
        StartCase{"refused", "echo out\necho err >&2\nexit 3\n", 3, {"out", "err"}},
        StartCase{"missing",
                  nullptr,
                  1,
                  {"ERROR: The specified task name \"CameraTask\" does not exist in the system."}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TaskRunner, NameThatLeavesTheFolderIsNoTask) {
    ScopedTempFolder folder("task-runner");
    std::filesystem::create_directory(folder.path() / "sub");
    // A runnable script that exits with 0, so a runner that followed the path would return 0 and
    // fail the test.
    writeScript(folder.path() / "sub" / "Task", "exit 0\n");
    FolderTaskRunner runner(folder.path());
    EXPECT_EQ(runner.start("sub/Task").exitCode, 1);
    EXPECT_EQ(runner.start("..").exitCode, 1);
}

TEST(TaskRunner, HungStarterIsEndedAndCountsAsFailed) {
    ScopedTempFolder folder("task-runner");
    // With exec, sleep takes over the shell's process, so no child is left behind when that
    // process is ended.
    writeScript(folder.path() / "Slow", "exec sleep 30\n");
    FolderTaskRunner runner(folder.path(), std::chrono::milliseconds(200));
    const TaskStart start = runner.start("Slow");
    EXPECT_EQ(start.exitCode, 1);
    ASSERT_FALSE(start.outputLines.empty());
    EXPECT_EQ(start.outputLines.back(), "ERROR: The task \"Slow\" did not start in time.");
}

} // namespace
} // namespace platform
