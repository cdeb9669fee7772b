/*
 * Starts a program in a session of its own with its standard streams on /dev/null, and returns its
 * pid without waiting for it to end.
 */
#include "platform/detached_process.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <system_error>
#include <unistd.h>

extern char** environ;

namespace platform {

pid_t startDetachedProcess(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    // posix_spawn wants char* but does not change the strings. The pointers borrow from program
    // and arguments, which outlive the call.
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t actions;
    if (int error = posix_spawnattr_init(&attributes)) {
        throw std::system_error(error, std::generic_category(), "cannot start " + program);
    }
    posix_spawn_file_actions_init(&actions);
    // A new session has no controlling terminal, so a hangup or Ctrl+C there does not reach the
    // program.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    for (int fd = 0; fd <= 2; ++fd) {
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY,
                                         0);
    }
    pid_t pid = 0;
    const int error =
        posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        throw std::system_error(error, std::generic_category(), "cannot start " + program);
    }
    return pid;
}

} // namespace platform
