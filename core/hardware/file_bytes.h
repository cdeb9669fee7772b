#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace nativecore::hardware {

// The whole file. Throws PhotoError (fileFailed) with the system's message.
std::vector<std::uint8_t> readFileBytes(const std::filesystem::path& path);

// Creates or truncates the file, writes every byte, flushes it to the disk and closes it.
// Throws PhotoError (fileFailed) with the system's message.
void writeFileDurably(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// Creates the folder and every missing ancestor; an existing folder is no error.
// Throws PhotoError (fileFailed) with the system's message.
void createFolders(const std::filesystem::path& folder);

} // namespace nativecore::hardware
