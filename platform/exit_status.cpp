/*
 * Decodes a waitpid status into a kind, a number and a core-dump flag and words it for logs; a
 * status that shows neither an exit nor a fatal signal keeps the defaults, which read as unknown.
 */
#include "platform/exit_status.h"

#include <cstring>
#include <sys/wait.h>

namespace platform {

ExitStatus ExitStatus::fromWaitStatus(int status) {
    if (WIFEXITED(status)) {
        return {Kind::exited, WEXITSTATUS(status), false};
    }
    if (WIFSIGNALED(status)) {
        return {Kind::signalled, WTERMSIG(status), WCOREDUMP(status) != 0};
    }
    return {};
}

std::string ExitStatus::text() const {
    switch (kind) {
    case Kind::exited:
        return "exit code " + std::to_string(value);
    case Kind::signalled: {
        std::string text = "killed by signal " + std::to_string(value);
        // The name comes without SIG, as KILL for 9; 40 has none and gives null.
        if (const char* name = sigabbrev_np(value); name != nullptr) {
            text += std::string(" (SIG") + name + ")";
        }
        if (coreDumped) {
            text += ", core dumped";
        }
        return text;
    }
    case Kind::unknown:
        break;
    }
    return "exit status unknown";
}

} // namespace platform
