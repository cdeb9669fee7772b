/*
 * Waits for a file to be written and closed, then saves a numbered copy named for the type its
 * first bytes show. The constructor sets up an inotify watch that lasts as long as the object;
 * each collect() call reads a buffer of waiting events and copies at most one print. Closes read
 * in the same call yield one copy, of the file's content at that moment.
 */
#include "testing/simulated_devices/print_collector.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <poll.h>
#include <stdexcept>
#include <sys/inotify.h>
#include <unistd.h>

namespace mivo::simulated {

namespace fs = std::filesystem;

namespace {

// A file shorter than 8 bytes leaves the rest of head zero, so the comparisons below still work on
// it.
std::string typeOf(const fs::path& file) {
    std::array<char, 8> head{};
    std::ifstream(file, std::ios::binary).read(head.data(), head.size());
    const std::string start(head.data(), head.size());
    if (start.starts_with("\x89PNG")) {
        return "png";
    }
    if (start.starts_with("%PDF")) {
        return "pdf";
    }
    if (start.starts_with("\xFF\xD8\xFF")) {
        return "jpg";
    }
    return "prn";
}

} // namespace

PrintCollector::PrintCollector(fs::path output, fs::path prints)
    : output_(std::move(output)), prints_(std::move(prints)),
      inotify_(inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
    fs::create_directories(prints_);
    // The folder is watched, not the file, because the file need not exist yet; the folder must.
    if (inotify_ < 0 ||
        inotify_add_watch(inotify_, output_.parent_path().c_str(), IN_CLOSE_WRITE) < 0) {
        throw std::runtime_error("cannot watch " + output_.parent_path().string() + ": " +
                                 std::strerror(errno));
    }
}

PrintCollector::~PrintCollector() {
    if (inotify_ >= 0) {
        close(inotify_);
    }
}

fs::path PrintCollector::collect(int timeoutMs) {
    pollfd watched{inotify_, POLLIN, 0};
    if (poll(&watched, 1, timeoutMs) <= 0) {
        return {};
    }
    alignas(inotify_event) std::array<char, 4096> events{};
    const ssize_t got = read(inotify_, events.data(), events.size());
    bool written = false;
    for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events.data() + at);
        // Other files closed in the same folder wake the poll too, so the name decides.
        if (event->len > 0 && output_.filename() == event->name) {
            written = true;
        }
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
    std::error_code error;
    // The size is read before error is checked, since file_size sets it; an empty file is not kept
    // as a print.
    if (!written || fs::file_size(output_, error) == 0 || error) {
        return {};
    }
    const fs::path kept = prints_ / ("print-" + std::to_string(++count_) + "." + typeOf(output_));
    const fs::path partial = kept.string() + ".part";
    fs::copy_file(output_, partial, fs::copy_options::overwrite_existing, error);
    if (error) {
        return {};
    }
    // Whole files only: whoever watches the prints folder never sees a half-copied print.
    fs::rename(partial, kept, error);
    return error ? fs::path() : kept;
}

} // namespace mivo::simulated
