#pragma once

#include "platform/known_folders.h"

#include <filesystem>
#include <optional>
#include <string>

// Folders resolved as on a machine whose only setting is $XDG_DATA_HOME, pointing at a test's own
// folder: what is stored under the application-support folder lands there, and nothing of the
// running user's is read.
namespace mivo::testing {

inline platform::KnownFolders dataHomeFolders(const std::filesystem::path& dataHome) {
    return platform::KnownFolders(
        [data = dataHome.string()](const std::string& name) -> std::optional<std::string> {
            if (name == "XDG_DATA_HOME") {
                return data;
            }
            return std::nullopt;
        });
}

} // namespace mivo::testing
