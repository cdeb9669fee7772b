/*
 * Swaps a file's content through a temporary file: create the folder, open, write, fsync, close
 * and rename, in that order. The first error stops the later work, except that the descriptor is
 * still closed, and once the temporary file is open a failure unlinks it before the exception
 * leaves.
 */
#include "platform/replace_state_file.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <system_error>
#include <unistd.h>

namespace platform {

namespace {

[[noreturn]] void fail(int error, const std::string& what, const std::filesystem::path& path) {
    throw std::system_error(error, std::generic_category(), what + " " + path.string());
}

// 0 when the whole text is written, else the error.
int writeAll(int fd, std::string_view text) {
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t count = ::write(fd, text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return errno;
        }
        written += static_cast<std::size_t>(count);
    }
    return 0;
}

} // namespace

void replaceStateFile(const std::filesystem::path& file, std::string_view text,
                      const ReplaceFileOptions& options) {
    if (file.has_parent_path()) {
        std::filesystem::create_directories(file.parent_path());
    }
    std::filesystem::path temporary = options.temporary;
    if (temporary.empty()) {
        temporary = file;
        temporary += ".tmp";
    }
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (options.exclusive ? O_EXCL : O_TRUNC);
    const int fd = ::open(temporary.c_str(), flags, options.mode);
    if (fd < 0) {
        // Nothing is unlinked here: under O_EXCL the file that blocks the open belongs to someone
        // else.
        fail(errno, "cannot open", temporary);
    }
    int error = writeAll(fd, text);
    const char* step = "cannot write";
    // The flush comes before the rename, so the final name does not come to stand for unflushed
    // text.
    if (error == 0 && ::fsync(fd) != 0) {
        error = errno;
        step = "cannot flush";
    }
    // Runs after an earlier error too, but keeps that error and its step.
    if (::close(fd) != 0 && error == 0) {
        error = errno;
        step = "cannot close";
    }
    if (error == 0 && ::rename(temporary.c_str(), file.c_str()) != 0) {
        // Saved first, as unlink may overwrite errno.
        error = errno;
        ::unlink(temporary.c_str());
        fail(error, "cannot replace", file);
    }
    if (error != 0) {
        ::unlink(temporary.c_str());
        fail(error, step, temporary);
    }
}

} // namespace platform
