/*
 * Reads and writes whole files through POSIX calls and turns their failures into PhotoError with
 * the path and the system's message. A small owner class closes the descriptor on every way out,
 * including a throw.
 */
#include "core/hardware/file_bytes.h"

#include "core/hardware/photo_error.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace nativecore::hardware {
namespace {

[[noreturn]] void failWith(const std::string& what, const std::filesystem::path& path, int error) {
    throw PhotoError(PhotoErrorKind::fileFailed,
                     what + " " + path.string() + ": " + std::generic_category().message(error));
}

// Sole owner of a descriptor. Copying is deleted because two owners would close the same number
// twice, and by then it might belong to another file.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

  private:
    int fd_;
};

} // namespace

std::vector<std::uint8_t> readFileBytes(const std::filesystem::path& path) {
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        failWith("Could not open", path, errno);
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) {
        failWith("Could not read", path, errno);
    }
    // Opening a folder read-only succeeds, so it is turned away here with its own error.
    if (S_ISDIR(info.st_mode)) {
        failWith("Could not read", path, EISDIR);
    }
    std::vector<std::uint8_t> bytes;
    // The reported size only saves reallocations. The loop below reads until the end, so a file
    // that grows meanwhile or reports size 0 is still read in full.
    bytes.reserve(info.st_size > 0 ? static_cast<std::size_t>(info.st_size) : 0);
    std::uint8_t chunk[65536];
    for (;;) {
        const ssize_t got = ::read(file.get(), chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            failWith("Could not read", path, errno);
        }
        if (got == 0) {
            break;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    return bytes;
}

void writeFileDurably(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (file.get() < 0) {
        failWith("Could not create", path, errno);
    }
    std::size_t written = 0;
    while (written < bytes.size()) {
        // A write may take only part of the bytes, so the next round continues behind what was
        // accepted. A call interrupted by a signal is repeated.
        const ssize_t put = ::write(file.get(), bytes.data() + written, bytes.size() - written);
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            failWith("Could not write", path, errno);
        }
        written += static_cast<std::size_t>(put);
    }
    if (::fsync(file.get()) != 0) {
        failWith("Could not flush", path, errno);
    }
    // The descriptor is released before closing so that the destructor does not close it again,
    // even when this close fails and throws.
    if (::close(file.release()) != 0) {
        failWith("Could not close", path, errno);
    }
}

void createFolders(const std::filesystem::path& folder) {
    std::error_code error;
    // The overload with an error code is used so that a failure leaves as PhotoError and not as
    // filesystem_error.
    std::filesystem::create_directories(folder, error);
    if (error) {
        failWith("Could not create the folder", folder, error.value());
    }
}

} // namespace nativecore::hardware
