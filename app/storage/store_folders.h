#pragma once

#include "platform/known_folders.h"

#include <filesystem>

namespace mivo::storage {

// Folders of the product's former name are taken over: when the preferred folder is missing
// and the legacy one exists, the legacy folder is moved to the preferred path. A move that fails
// is passed over (the preferred path is answered and does not exist yet); other file-system
// errors propagate.
std::filesystem::path brandedDirectory(const std::filesystem::path& preferred,
                                       const std::filesystem::path& legacy);

// The application-support folder, then "Mivobox" (legacy: "Tarnwell Booth"); resolved, not
// created.
std::filesystem::path storeDataFolder(const platform::KnownFolders& folders);
// USERPROFILE, else HOME, else ".".
std::filesystem::path storeHomeFolder(const platform::KnownFolders& folders);
// Home, "Pictures", "Mivobox" (legacy: "Tarnwell Booth"); resolved, not created.
std::filesystem::path storePicturesFolder(const platform::KnownFolders& folders);

// Whether path lies strictly inside folder once symbolic links and ".." are resolved (the
// folder itself is not inside).
bool liesInsideFolder(const std::filesystem::path& path, const std::filesystem::path& folder);

} // namespace mivo::storage
