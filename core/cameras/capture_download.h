#pragma once

#include "core/cameras/gphoto_context.h"
#include "core/cameras/gphoto_shell.h"
#include "core/cameras/outcome.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// How a still's file comes from the camera: the capture commands, which move the capture stage to
// downloading as soon as gphoto2 says it is saving the file, and the search for the JPEG that
// the command left in the shell's folder.
namespace nativecore::cameras {

// True when gphoto2's output so far says that it is saving a file.
bool output_reports_download(std::string_view outputSoFar);

// A capture command ("capture-image-and-download", "wait-event-and-download 1s") sent as any
// shell command, with the stage turned to downloading once the output reports the file.
Outcome<std::string> sendCaptureCommand(GphotoShell& shell, std::string_view command,
                                        std::chrono::milliseconds limit);

// The JPEG ("jpg" or "jpeg" in any case) written last in folder; with equal times the one listed
// later. None when the folder cannot be listed or holds no JPEG.
std::optional<std::filesystem::path> find_downloaded_jpeg(const std::filesystem::path& folder);

// "name:size:mtime_ms" of one folder entry; absent when the entry cannot be read.
std::optional<std::string> folder_entry_with_mtime(const std::filesystem::directory_entry& entry);

// The folder's entries as folder_entry_with_mtime words them, joined with ","; "[]" for an empty
// folder and "unreadable" when it cannot be listed. For the log only.
std::string folderListingText(const std::filesystem::path& folder);

} // namespace nativecore::cameras
