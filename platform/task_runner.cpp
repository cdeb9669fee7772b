/*
 * Runs a task by starting the executable of that name in one folder and waiting for it to end. The
 * name is checked first, then the child gets this process's environment and the task folder as its
 * working folder. Its output and end share one time limit, and the result carries an exit code
 * with the lines of stdout followed by those of stderr.
 */
#include "platform/task_runner.h"

#include "platform/child_process.h"
#include "platform/known_folders.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <unistd.h>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace platform {

namespace {

// Task names are fixed words of this program; anything that could leave the folder is refused.
bool plainTaskName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    return name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

// Drops line ends and blank lines: "a\r\n\r\nb" adds "a" and "b".
void appendLines(std::vector<std::string>& lines, const std::string& text) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
}

std::vector<std::string> ownEnvironment() {
    std::vector<std::string> environment;
    // environ itself can be null, for instance after clearenv.
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        environment.emplace_back(*entry);
    }
    return environment;
}

} // namespace

FolderTaskRunner::FolderTaskRunner(std::filesystem::path folder,
                                   std::chrono::milliseconds timeLimit)
    : folder_(std::move(folder)), timeLimit_(timeLimit) {}

TaskStart FolderTaskRunner::start(const std::string& taskName) {
    const auto program = folder_ / taskName;
    if (!plainTaskName(taskName) || ::access(program.c_str(), X_OK) != 0) {
        return {
            1,
            {"ERROR: The specified task name \"" + taskName + "\" does not exist in the system."}};
    }
    ChildProcessOptions options;
    options.program = program.string();
    options.environment = ownEnvironment();
    options.workingFolder = folder_;
    options.stdinMode = StreamMode::null;
    ChildProcess child(options); // throws when it cannot be run

    using std::chrono::milliseconds;
    // One deadline serves all three waits below: with a limit of 10 s, if reading stdout takes 4
    // s, about 6 s remain for stderr and the exit. Once it has passed, left gives 0 and not a
    // negative time.
    const auto deadline = std::chrono::steady_clock::now() + timeLimit_;
    const auto left = [&] {
        return std::max(milliseconds(0), std::chrono::duration_cast<milliseconds>(
                                             deadline - std::chrono::steady_clock::now()));
    };
    const std::string out = child.readToEnd(ChildProcess::Stream::stdoutStream, left());
    const std::string err = child.readToEnd(ChildProcess::Stream::stderrStream, left());
    const auto status = child.wait(left());

    TaskStart result;
    appendLines(result.outputLines, out);
    appendLines(result.outputLines, err);
    // No status means that the time ran out; the output gathered so far stays ahead of the error
    // line.
    if (!status) {
        child.terminate(milliseconds(500));
        result.exitCode = 1;
        result.outputLines.push_back("ERROR: The task \"" + taskName + "\" did not start in time.");
        return result;
    }
    // A child that ended other than by exiting has no exit code to pass on, so it counts as 1.
    result.exitCode = status->kind == ExitStatus::Kind::exited ? status->value : 1;
    return result;
}

std::filesystem::path defaultTaskFolder() {
    const KnownFolders folders;
    if (auto configured = folders.variable("MIVOBOX_TASKS_DIR")) {
        return *configured;
    }
    return folders.fixedProgramData() / "Mivobox" / "tasks";
}

} // namespace platform
