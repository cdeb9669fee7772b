#include "hidden_launcher.h"

#include "launch_plan.h"
#include "windows_error.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace quietshell {
namespace {

// The lowest descriptor a log or null handle may take, so that placing them on the child's
// standard descriptors never overwrites one with the other.
constexpr int firstFreeDescriptor = 3;

class Descriptor {
  public:
    Descriptor() = default;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }

    // Opens path close-on-exec above the standard descriptors; returns errno, or 0.
    int open(const char* path, int flags, mode_t mode = 0) {
        const int fd = ::open(path, flags | O_CLOEXEC, mode);
        if (fd < 0) {
            return errno;
        }
        if (fd >= firstFreeDescriptor) {
            fd_ = fd;
            return 0;
        }
        fd_ = ::fcntl(fd, F_DUPFD_CLOEXEC, firstFreeDescriptor);
        const int error = fd_ < 0 ? errno : 0;
        ::close(fd);
        return error;
    }

    int get() const { return fd_; }

  private:
    int fd_ = -1;
};

// Makes each missing folder of path, private to the user as the XDG folders are meant to be.
int makeFolders(const std::filesystem::path& path) {
    std::filesystem::path partial;
    for (const auto& component : path) {
        partial /= component;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            return windowsPathErrorFromErrno(errno);
        }
    }
    return 0;
}

// Makes the log folder, one level only; an existing folder is fine.
int makeLogFolder(const LaunchPlan& plan) {
    if (plan.makeLogFolderParents) {
        if (const int error = makeFolders(plan.logFolder.parent_path()); error != 0) {
            return error;
        }
    }
    if (::mkdir(plan.logFolder.c_str(), 0700) != 0 && errno != EEXIST) {
        return windowsPathErrorFromErrno(errno);
    }
    return 0;
}

int exitCodeOf(int status) {
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    if (WIFSIGNALED(status)) {
        return 128 + WTERMSIG(status);
    }
    return errorGenFailure;
}

// Starts the interpreter and waits for it. The log's failure line is the caller's to write.
struct SpawnResult {
    bool started = false;
    int code = 0;
};

SpawnResult spawnAndWait(const Interpreter& interpreter,
                         const std::vector<std::string>& commandLine, int nullInput, int log) {
    std::vector<char*> argv;
    argv.reserve(commandLine.size() + 2);
    argv.push_back(const_cast<char*>(interpreter.program.c_str()));
    for (const auto& argument : commandLine) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (const int error = posix_spawn_file_actions_init(&actions); error != 0) {
        return {false, windowsErrorFromErrno(error)};
    }
    if (const int error = posix_spawnattr_init(&attributes); error != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return {false, windowsErrorFromErrno(error)};
    }
    int error = posix_spawn_file_actions_adddup2(&actions, nullInput, STDIN_FILENO);
    if (error == 0) {
        error = posix_spawn_file_actions_adddup2(&actions, log, STDOUT_FILENO);
    }
    if (error == 0) {
        error = posix_spawn_file_actions_adddup2(&actions, log, STDERR_FILENO);
    }
    // A session of its own: the interpreter has no controlling terminal, as a Windows console
    // program started without a window has no console.
    if (error == 0) {
        error = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    }
    pid_t child = -1;
    if (error == 0) {
        error = interpreter.searchPath
                    ? posix_spawnp(&child, argv[0], &actions, &attributes, argv.data(), environ)
                    : posix_spawn(&child, argv[0], &actions, &attributes, argv.data(), environ);
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        return {false, windowsErrorFromErrno(error)};
    }

    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return {true, windowsErrorFromErrno(errno)};
        }
    }
    return {true, exitCodeOf(status)};
}

} // namespace

std::string launchFailureLine(int windowsError) {
    return "PowerShell background launch failed: Win32 " + std::to_string(windowsError) + "\r\n";
}

int quietShellMain(const std::vector<std::string>& commandLine) {
    if (commandLine.empty()) {
        return errorInvalidParameter;
    }
    return runHiddenPowerShell(commandLine);
}

int runHiddenPowerShell(const std::vector<std::string>& commandLine) {
    const auto plan = planLaunch(exactProcessEnvironment());
    if (!plan) {
        return errorEnvvarNotFound;
    }
    if (const int error = makeLogFolder(*plan); error != 0) {
        return error;
    }
    // Append-only: every write of this run and of any other run lands at the end of the file.
    Descriptor log;
    if (const int error = log.open(plan->logFile.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0600);
        error != 0) {
        return windowsPathErrorFromErrno(error);
    }
    Descriptor nullInput;
    if (const int error = nullInput.open("/dev/null", O_RDONLY); error != 0) {
        return windowsErrorFromErrno(error);
    }
    const SpawnResult result =
        spawnAndWait(plan->interpreter, commandLine, nullInput.get(), log.get());
    if (!result.started) {
        // Nothing to do when this write fails too: the exit code still tells the caller.
        const std::string line = launchFailureLine(result.code);
        [[maybe_unused]] const auto written = ::write(log.get(), line.data(), line.size());
    }
    return result.code;
}

} // namespace quietshell
