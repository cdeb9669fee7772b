#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

// Starting a maintenance task by name, the stand-in for Windows' scheduled tasks. A task is
// registered outside this program (on a booth, a service that runs with the rights the job
// needs); this program only starts it and reads what it appends to its log. A task name maps to a
// configured command, which starts the task and ends, the way "schtasks /Run" does.
namespace platform {

// What starting a task gave: the starter's exit code and its output lines, standard output before
// standard error. Exit code 0 means the task was started.
struct TaskStart {
    int exitCode = 0;
    std::vector<std::string> outputLines;
};

class TaskRunner {
  public:
    virtual ~TaskRunner() = default;
    // Starts the task. An unknown task is a start that failed (a non-zero exit code and a line
    // saying so). Throws std::system_error when the configured command cannot be run at all.
    virtual TaskStart start(const std::string& taskName) = 0;
};

// Each task is the executable file named after the task in one folder, run without arguments,
// with this process's environment and a time limit (a starter that hangs is ended and counts as
// exit code 1).
class FolderTaskRunner : public TaskRunner {
  public:
    explicit FolderTaskRunner(std::filesystem::path folder,
                              std::chrono::milliseconds timeLimit = std::chrono::seconds(30));
    TaskStart start(const std::string& taskName) override;

    const std::filesystem::path& folder() const { return folder_; }

  private:
    std::filesystem::path folder_;
    std::chrono::milliseconds timeLimit_;
};

// The booth's task folder: MIVOBOX_TASKS_DIR when set, else "Mivobox/tasks" in the folder that a
// fixed "C:\ProgramData" path names.
std::filesystem::path defaultTaskFolder();

} // namespace platform
