/*
 * Provides named locks as flock locks on files: lockFolder picks the folder, namedLockFile turns a
 * mutex name into a path in it, and that path is then probed or held. The lock belongs to the open
 * descriptor, so a HeldNamedLock keeps it by keeping the descriptor open. The file stays behind
 * after release, so its existence does not mean that the lock is held.
 */
#include "platform/named_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

// A folder of this user's alone: a real folder (not a link), owned by this user, 0700.
bool ownPrivateFolder(const std::filesystem::path& folder) {
    struct stat info {};
    // lstat does not follow a link, so a link to a folder fails the S_ISDIR test.
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::geteuid()) {
        return false;
    }
    if ((info.st_mode & 0777) != 0700 && ::chmod(folder.c_str(), 0700) != 0) {
        return false;
    }
    return true;
}

} // namespace

std::optional<std::filesystem::path> lockFolder(const KnownFolders& folders) {
    if (const auto runtime = folders.variable("XDG_RUNTIME_DIR")) {
        const std::filesystem::path folder(*runtime);
        if (folder.is_absolute()) {
            return folder;
        }
    }
    const std::filesystem::path state = folders.fixedProgramData();
    if (state.empty()) {
        return std::nullopt;
    }
    const std::filesystem::path product = state / "Mivobox";
    const std::filesystem::path locks = product / "locks";
    std::error_code ec;
    std::filesystem::create_directories(locks, ec);
    if (ec) {
        return std::nullopt;
    }
    ::chmod(product.c_str(), 0700);
    if (!ownPrivateFolder(locks)) {
        return std::nullopt;
    }
    return locks;
}

std::filesystem::path namedLockFile(const std::filesystem::path& lockFolder,
                                    std::string_view mutexName) {
    // At most one scope prefix is dropped: Global\Booth and Local\Booth both become Booth.lock and
    // so share one lock.
    for (const std::string_view scope : {"Global\\", "Local\\"}) {
        if (mutexName.starts_with(scope)) {
            mutexName.remove_prefix(scope.size());
            break;
        }
    }
    return lockFolder / (std::string(mutexName) + ".lock");
}

NamedLockProbe probeNamedLock(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A file that may not be opened does exist or may exist, so it is told apart from one that
        // is absent.
        return errno == EACCES || errno == EPERM ? NamedLockProbe::refused : NamedLockProbe::absent;
    }
    NamedLockProbe result = NamedLockProbe::free;
    // Shared locks go together, so two probes at once do not see each other as held, while the
    // exclusive lock from tryHold makes this fail with EWOULDBLOCK.
    if (::flock(fd, LOCK_SH | LOCK_NB) == 0) {
        ::flock(fd, LOCK_UN);
    } else if (errno == EWOULDBLOCK) {
        result = NamedLockProbe::held;
    }
    ::close(fd);
    return result;
}

HeldNamedLock HeldNamedLock::tryHold(const std::filesystem::path& file) {
    // Without O_CLOEXEC a program started meanwhile would inherit the descriptor and keep the lock
    // after this object has closed its own.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return HeldNamedLock(Outcome::unavailable, -1);
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        return HeldNamedLock(Outcome::held, fd);
    }
    // errno is read before close, which may change it.
    const Outcome outcome = errno == EWOULDBLOCK ? Outcome::taken : Outcome::unavailable;
    ::close(fd);
    return HeldNamedLock(outcome, -1);
}

// The source is left with -1, so its destructor does not close the descriptor that now belongs
// here.
HeldNamedLock::HeldNamedLock(HeldNamedLock&& other) noexcept
    : outcome_(other.outcome_), fd_(std::exchange(other.fd_, -1)) {}

HeldNamedLock& HeldNamedLock::operator=(HeldNamedLock&& other) noexcept {
    if (this != &other) {
        // Closing the old descriptor releases the lock this object held before it takes over the
        // other one.
        if (fd_ >= 0) {
            ::close(fd_);
        }
        outcome_ = other.outcome_;
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

HeldNamedLock::~HeldNamedLock() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

} // namespace platform
