/*
 * Writes timestamped entries to the print log, opening and closing the file for each one, so
 * callers share no descriptor and need no lock.
 */
#include "core/hardware/print_log.h"

#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace nativecore::hardware {

std::string epoch_millis_text(std::chrono::system_clock::time_point now) {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    // A negative count cannot be a valid stamp, so the text form says so in words, while
    // epochMillis falls back to 0.
    return ms < 0 ? std::string("unknown-time") : std::to_string(ms);
}

std::uint64_t epochMillis(std::chrono::system_clock::time_point now) {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

std::filesystem::path printLogPath(const platform::KnownFolders& folders) {
    return folders.commonAppData() / "Mivobox" / "print.log";
}

void print_log(std::string_view message, const platform::KnownFolders& folders) noexcept {
    try {
        const std::filesystem::path path = printLogPath(folders);
        // If the folder cannot be made, the open below fails and the entry is dropped there.
        std::error_code ignored;
        std::filesystem::create_directories(path.parent_path(), ignored);
        std::string line = "[" + epoch_millis_text() + "] ";
        line.append(message);
        line.push_back('\n');
        // O_APPEND lands each write whole at the end, so concurrent entries never interleave.
        const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            return;
        }
        // A short or failed write is not repeated: the remainder could land behind another
        // writer's entry.
        [[maybe_unused]] const ssize_t written = ::write(fd, line.data(), line.size());
        ::close(fd);
    } catch (...) {
        // The print log swallows its own errors.
    }
}

} // namespace nativecore::hardware
