#pragma once

#include "platform/known_folders.h"

#include <filesystem>
#include <optional>
#include <string_view>

// Named mutexes ("Global\...", "Local\...") stood in for by flock on a lock file in the user's
// own lock folder, so that a lock (and the socket beside it) never sits at a name in a shared
// folder where another user could take it first.
namespace platform {

// $XDG_RUNTIME_DIR when it names an absolute folder; else "Mivobox/locks" in the XDG state folder,
// made when missing and kept 0700. Absent when neither can be had, or when the state one is not
// a real folder of this user (a link, someone else's).
std::optional<std::filesystem::path> lockFolder(const KnownFolders& folders);

// The file that stands for a named mutex: the name without its "Global\" or "Local\" part, then
// ".lock", in the lock folder.
std::filesystem::path namedLockFile(const std::filesystem::path& lockFolder,
                                    std::string_view mutexName);

// What another program's lock looks like to a process that must not create it.
enum class NamedLockProbe {
    absent,  // no such file, or it cannot be opened for a reason other than a refusal
    free,    // the file exists and nobody holds the lock
    held,    // another process holds it (exclusively)
    refused, // the file exists but may not be opened
};

// Opens the file for reading (never creates it) and asks for a shared lock without waiting,
// which it gives back at once. The holder takes it exclusively.
NamedLockProbe probeNamedLock(const std::filesystem::path& file);

// A lock this process holds exclusively until the object goes.
class HeldNamedLock {
  public:
    enum class Outcome {
        held,       // this process holds it now
        taken,      // another process holds it
        unavailable // the file cannot be made or locked
    };

    // Creates the file (0600, never through a link) and takes the lock without waiting.
    static HeldNamedLock tryHold(const std::filesystem::path& file);

    HeldNamedLock(HeldNamedLock&& other) noexcept;
    HeldNamedLock& operator=(HeldNamedLock&& other) noexcept;
    HeldNamedLock(const HeldNamedLock&) = delete;
    HeldNamedLock& operator=(const HeldNamedLock&) = delete;
    ~HeldNamedLock();

    Outcome outcome() const { return outcome_; }

  private:
    HeldNamedLock(Outcome outcome, int fd) : outcome_(outcome), fd_(fd) {}

    Outcome outcome_;
    int fd_;
};

} // namespace platform
