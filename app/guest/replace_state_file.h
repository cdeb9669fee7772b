#pragma once

#include <filesystem>
#include <string>

namespace mivo::guest {

// Writes the text to the file's path with ".tmp" appended, flushes it to disk and renames it onto
// the file, so that the file holds either the old or the new text whole, even when the process
// dies while writing. Creates the file's folder with any missing ancestors. Throws
// std::system_error (std::filesystem::filesystem_error for the folder).
void replaceStateFile(const std::filesystem::path& file, const std::string& text);

} // namespace mivo::guest
