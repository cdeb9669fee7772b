#pragma once

#include <filesystem>
#include <string_view>
#include <sys/types.h>

namespace platform {

// How replaceStateFile makes its temporary file.
struct ReplaceFileOptions {
    // The permissions of a new file (before the umask): 0600 for a file only its user may read.
    mode_t mode = 0666;
    // The temporary file; empty means the file's path with ".tmp" appended. A reader that knows
    // the name (a tool that watches the folder) may rely on it.
    std::filesystem::path temporary;
    // Create the temporary file only when nothing stands at its name, so that nobody can have
    // placed a link there; the caller gives it a name of its own.
    bool exclusive = false;
};

// Writes the text to a temporary file, flushes it to disk and renames it onto the file, so that
// the file holds either the old or the new text whole, even when the process dies while writing.
// Creates the file's folder with any missing ancestors. On failure the temporary file is removed
// and the old file stays as it was. Throws std::system_error (std::filesystem::filesystem_error
// for the folder).
void replaceStateFile(const std::filesystem::path& file, std::string_view text,
                      const ReplaceFileOptions& options = {});

} // namespace platform
