/*
 * Sends capture commands while watching their output for the moment the file transfer begins, and
 * inspects the folder the file lands in. The output callback moves the shared capture stage to
 * downloading; going back to idle is left to the code that owns the capture. The folder functions
 * use error codes, so an unreadable folder or entry gives a missing or partial result instead of a
 * filesystem exception.
 */
#include "core/cameras/capture_download.h"

#include "core/cameras/capture_stage.h"
#include "core/hardware/unicode_text.h"

#include <chrono>
#include <system_error>

namespace nativecore::cameras {
namespace {

namespace fs = std::filesystem;

bool isJpegName(const fs::path& path) {
    const std::string extension = hardware::toUnicodeLower(path.extension().string());
    return extension == ".jpg" || extension == ".jpeg";
}

} // namespace

bool output_reports_download(std::string_view outputSoFar) {
    const std::string text = hardware::fromUtf8Lossy(outputSoFar);
    return text.find("New file is in location") != std::string::npos ||
           text.find("Saving file") != std::string::npos;
}

Outcome<std::string> sendCaptureCommand(GphotoShell& shell, std::string_view command,
                                        std::chrono::milliseconds limit) {
    CommandStyle style;
    // The callback gets all output so far, so a phrase that arrives in two pieces is still found.
    // It also stays in the text from then on, and the flag keeps the stage from being set again on
    // each later call.
    style.onOutput = [reported = false](std::string_view soFar) mutable {
        if (!reported && output_reports_download(soFar)) {
            reported = true;
            setGphotoCaptureStage(GphotoCaptureStage::downloading);
        }
    };
    return shell.command(command, limit, style);
}

std::optional<fs::path> find_downloaded_jpeg(const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) {
        return std::nullopt;
    }
    std::optional<fs::path> newest;
    fs::file_time_type newestTime;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) {
            break;
        }
        if (!isJpegName(it->path())) {
            continue;
        }
        // A separate error code lets one unreadable file be skipped without being taken for a
        // failed listing.
        std::error_code entryError;
        const auto written = it->last_write_time(entryError);
        if (entryError) {
            continue;
        }
        // The first readable JPEG is taken whatever its time, since newestTime holds no real file
        // time yet.
        if (!newest || written >= newestTime) {
            newest = it->path();
            newestTime = written;
        }
    }
    return newest;
}

std::optional<std::string> folder_entry_with_mtime(const fs::directory_entry& entry) {
    std::error_code ec;
    const auto written = entry.last_write_time(ec);
    if (ec) {
        return std::nullopt;
    }
    // Anything but a regular file, such as a subfolder, is listed with size 0.
    const auto size = entry.is_regular_file(ec) ? entry.file_size(ec) : 0;
    if (ec) {
        return std::nullopt;
    }
    const auto sinceEpoch = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::file_clock::to_sys(written).time_since_epoch())
                                .count();
    // A 2048-byte a.jpg written 1.5 s after the epoch reads "a.jpg:2048:1500"; times before 1970
    // become 0.
    return hardware::fromUtf8Lossy(entry.path().filename().string()) + ":" + std::to_string(size) +
           ":" + std::to_string(sinceEpoch > 0 ? sinceEpoch : 0);
}

std::string folderListingText(const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) {
        return "unreadable";
    }
    std::string text;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) {
            break;
        }
        if (const auto word = folder_entry_with_mtime(*it)) {
            text += (text.empty() ? "" : ",") + *word;
        }
    }
    return text.empty() ? "[]" : text;
}

} // namespace nativecore::cameras
