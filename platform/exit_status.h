#pragma once

#include <string>

namespace platform {

// How a child process ended.
struct ExitStatus {
    enum class Kind {
        exited,    // it called exit; value is the exit code
        signalled, // a signal ended it; value is the signal number
        unknown,   // something else in this process reaped it first, so nobody knows
    };

    Kind kind = Kind::unknown;
    int value = 0;
    bool coreDumped = false;

    // From the status that waitpid reports for a child that has ended.
    static ExitStatus fromWaitStatus(int status);

    // True for exit code 0 only.
    bool success() const { return kind == Kind::exited && value == 0; }

    // For logs: "exit code 3", "killed by signal 9 (SIGKILL)",
    // "killed by signal 11 (SIGSEGV), core dumped", "killed by signal 40" (a signal without a
    // name) or "exit status unknown".
    std::string text() const;

    friend bool operator==(const ExitStatus&, const ExitStatus&) = default;
};

} // namespace platform
