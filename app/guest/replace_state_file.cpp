/*
 * Replaces a file's whole content in one step. The text goes to a sibling file first, in a loop
 * that copes with short writes, and that file is flushed, closed and then renamed onto the target.
 * The order matters: a rename before the flush could leave the new name on data that never reached
 * the disk.
 */
#include "app/guest/replace_state_file.h"

#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace mivo::guest {

namespace {

// Takes the reason from errno, so a caller that must close the descriptor first saves errno and
// puts it back.
[[noreturn]] void fail(const std::string& what, const std::filesystem::path& path) {
    throw std::system_error(errno, std::generic_category(), what + " " + path.string());
}

} // namespace

void replaceStateFile(const std::filesystem::path& file, const std::string& text) {
    if (file.has_parent_path()) {
        std::filesystem::create_directories(file.parent_path());
    }
    std::filesystem::path temporary = file;
    temporary += ".tmp";
    // O_TRUNC drops whatever an earlier, interrupted attempt left under this name.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        fail("cannot open", temporary);
    }
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t count = ::write(fd, text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            const int error = errno;
            ::close(fd);
            errno = error;
            fail("cannot write", temporary);
        }
        // A write may take fewer bytes than asked: if 4 of 10 go out, the next round offers the 6
        // from offset 4.
        written += static_cast<std::size_t>(count);
    }
    if (::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        fail("cannot flush", temporary);
    }
    if (::close(fd) != 0) {
        fail("cannot close", temporary);
    }
    if (::rename(temporary.c_str(), file.c_str()) != 0) {
        fail("cannot replace", file);
    }
}

} // namespace mivo::guest
