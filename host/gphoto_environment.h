#pragma once

#include "platform/known_folders.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The environment that the native core's gphoto2 child processes inherit: the camera tools
// delivered beside the host in "vendor/gphoto2", with their program folder first on PATH and
// libgphoto2's driver folders named.
namespace mivo::host {

struct EnvironmentSetting {
    std::string name;
    std::string value;

    bool operator==(const EnvironmentSetting&) const = default;
};

// The folder of the running executable; "." when it cannot be read.
std::filesystem::path executableDirectory();

// The full path of the first entry of folder that is a folder (links followed), in the order the
// file system lists them; empty when folder does not exist, holds none, or cannot be read.
std::filesystem::path firstSubdirectory(const std::filesystem::path& folder);

// PATH with folder in front; folder alone when PATH was empty or unset (a trailing ":" would put
// the working folder on the search path).
std::string prependToPath(const std::string& folder, const std::optional<std::string>& path);

// The settings for a host in executableFolder, in the order they are made: PATH, then CAMLIBS
// (only when its driver folder has a subfolder) and CAMLIBS_PREFIX, then IOLIBS likewise and
// IOLIBS_PREFIX. Nothing checks that the runtime folder exists.
std::vector<EnvironmentSetting> gphotoEnvironment(const std::filesystem::path& executableFolder,
                                                  const platform::EnvironmentLookup& environment);

// Sets them on this process. Only while it has no second thread: setenv is not thread-safe.
void applyEnvironment(const std::vector<EnvironmentSetting>& settings);

} // namespace mivo::host
