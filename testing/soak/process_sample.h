#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <sys/types.h>

// What a long run watches of one process, read from /proc: the figures that must stay bounded
// however many guest sessions the booth runs.
namespace mivo::soak {

struct ProcessSample {
    // VmRSS and VmHWM (the peak so far) of /proc/<pid>/status.
    std::int64_t residentBytes = 0;
    std::int64_t peakResidentBytes = 0;
    // RssAnon and RssFile: the process's own memory, and the pages of its programs, libraries and
    // fonts, which the system may drop when other work needs the memory and read in again.
    std::int64_t anonymousResidentBytes = 0;
    std::int64_t fileResidentBytes = 0;
    // Entries of /proc/<pid>/fd and /proc/<pid>/task.
    int openFiles = 0;
    int threads = 0;
    // The threads by name (/proc/<pid>/task/<tid>/comm), to tell a pool's idle threads from
    // threads that stay.
    std::map<std::string, int> threadNames;
    // Processes whose parent is this one; the zombies among them (ended, never reaped) also
    // count in children.
    int children = 0;
    int zombieChildren = 0;
    // The children by program name (their comm), zombies marked " (zombie)".
    std::map<std::string, int> childNames;
};

// Reads the figures of a running process. Throws std::runtime_error when the process is gone or
// its /proc entries cannot be read (another user's process, say).
ProcessSample sampleProcess(pid_t pid);

} // namespace mivo::soak
