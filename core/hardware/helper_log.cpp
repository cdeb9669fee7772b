#include "core/hardware/helper_log.h"

#include "platform/known_folders.h"

#include <chrono>
#include <fcntl.h>
#include <string>
#include <system_error>
#include <unistd.h>

namespace nativecore::hardware {
namespace {

std::uint64_t epochMilliseconds() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    return ms > 0 ? static_cast<std::uint64_t>(ms) : 0;
}

} // namespace

std::filesystem::path helperLogPath() {
    return platform::KnownFolders().commonAppData() / "Mivobox" / "gphoto-helper.log";
}

void helperLog(std::string_view message) noexcept {
    try {
        const std::filesystem::path path = helperLogPath();
        std::error_code ignored;
        std::filesystem::create_directories(path.parent_path(), ignored);
        std::string line = "timestamp_ms=" + std::to_string(epochMilliseconds()) + " ";
        line.append(message);
        line.push_back('\n');
        // O_APPEND makes each write land whole at the end, so lines from several threads and
        // processes never interleave.
        const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            return;
        }
        [[maybe_unused]] const ssize_t written = ::write(fd, line.data(), line.size());
        ::close(fd);
    } catch (...) {
        // The log never fails its caller.
    }
}

} // namespace nativecore::hardware
