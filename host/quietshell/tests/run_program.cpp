/*
 * Starts a program with an altered copy of this process's environment and waits for it. The copy
 * is edited as a map, then flattened into the null-terminated pointer arrays that posix_spawn
 * takes, so the test process's own variables stay untouched.
 */
#include "run_program.h"

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>

extern char** environ;

namespace quietshell::test {

int runProgram(const std::string& program, const std::vector<std::string>& arguments,
               const EnvironmentChanges& changes) {
    std::map<std::string, std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        // Splits at the first '=', so "A=b=c" gives the name A and the value "b=c".
        const auto equals = text.find('=');
        if (equals != std::string::npos) {
            environment[text.substr(0, equals)] = text.substr(equals + 1);
        }
    }
    for (const auto& [name, value] : changes) {
        if (value) {
            environment[name] = *value;
        } else {
            environment.erase(name);
        }
    }
    std::vector<std::string> entries;
    for (const auto& [name, value] : environment) {
        entries.push_back(name + "=" + value);
    }
    // These pointers lead into entries, which must not grow or change until the spawn is done.
    std::vector<char*> envp;
    for (auto& entry : entries) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);

    std::vector<std::string> argvText{program};
    argvText.insert(argvText.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& argument : argvText) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    pid_t child = -1;
    // posix_spawn returns its error number instead of setting errno, and it does not search PATH
    // for program.
    if (const int error =
            posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), envp.data());
        error != 0) {
        throw std::system_error(error, std::generic_category(), "posix_spawn " + program);
    }
    int status = 0;
    // A signal can interrupt the wait while the child still runs, so EINTR means wait again.
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            throw std::system_error(errno, std::generic_category(), "waitpid");
        }
    }
    // Exit codes lie between 0 and 255, so -1 cannot be mistaken for one.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace quietshell::test
