#pragma once

#include <chrono>
#include <filesystem>
#include <sys/types.h>

// Ending a helper process that an earlier run of this program left behind, without ever ending
// anybody else's. The helper's pid is kept in a pid file in the helper's own folder; before any
// signal the process behind that pid must still run the expected program, read from
// <procRoot>/<pid>/cmdline. Processes are never looked up or ended by name alone.
namespace platform {

// Writes pid as decimal text and a line end into pidFile (mode 0600), replacing it in one step so
// that a reader never sees half a number. Throws std::system_error when it cannot.
void writePidFile(const std::filesystem::path& pidFile, pid_t pid);

// True when the process pid runs expectedProgram: the first argument of its command line is
// expectedProgram exactly or, when expectedProgram is a bare name, has that file name. A process
// that does not exist, or has ended (an empty command line), runs nothing.
bool processRunsProgram(pid_t pid, const std::filesystem::path& expectedProgram,
                        const std::filesystem::path& procRoot = "/proc");

enum class OwnedProcessEnd {
    noPidFile,    // there is no pid file: nothing to end
    invalid,      // the pid file holds no usable pid (it is removed)
    notOurs,      // no process with that pid runs the expected program (the stale file is removed)
    ended,        // it was ours and has been ended (the file is removed)
    stillRunning, // it was ours and outlived SIGKILL by grace (the file stays for a later try)
};

// Ends the process named by pidFile when it runs expectedProgram: SIGTERM, then SIGKILL when it
// is still there and still the same program after grace. Start the helper with the same program
// text that is expected here (a full path is the safer choice): that is what its command line
// shows. The process is held by a pidfd from the check to the last signal, so a pid that is
// reused meanwhile is never signalled. Never signals this process itself or pid 1.
OwnedProcessEnd endOwnedProcess(const std::filesystem::path& pidFile,
                                const std::filesystem::path& expectedProgram,
                                const std::filesystem::path& procRoot = "/proc",
                                std::chrono::milliseconds grace = std::chrono::milliseconds(2000));

} // namespace platform
