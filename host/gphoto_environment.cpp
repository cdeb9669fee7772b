/*
 * Points gphoto2 at the runtime in vendor/gphoto2 beside the executable. The settings are first
 * built as a plain list, and the process changes only when applyEnvironment writes them. Since
 * setenv may move the environment table, apply them before other threads read it.
 */
#include "host/gphoto_environment.h"

#include <cstdlib>

namespace mivo::host {

std::filesystem::path executableDirectory() {
    std::error_code ec;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    // The fallback makes later paths relative to the working directory.
    if (ec || !program.has_parent_path()) {
        return ".";
    }
    return program.parent_path();
}

std::filesystem::path firstSubdirectory(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::directory_iterator entries(folder, ec);
    // Directory order is unspecified, so among several subdirectories any may win; an unreadable
    // folder gives an empty path.
    for (; !ec && entries != std::filesystem::directory_iterator(); entries.increment(ec)) {
        std::error_code statusError;
        if (entries->is_directory(statusError)) {
            return entries->path();
        }
    }
    return {};
}

std::string prependToPath(const std::string& folder, const std::optional<std::string>& path) {
    // A trailing colon would add the working directory to the search, so an empty PATH gives
    // "/x/bin", not "/x/bin:".
    if (!path || path->empty()) {
        return folder;
    }
    return folder + ":" + *path;
}

std::vector<EnvironmentSetting> gphotoEnvironment(const std::filesystem::path& executableFolder,
                                                  const platform::EnvironmentLookup& environment) {
    const std::filesystem::path runtime = executableFolder / "vendor" / "gphoto2";
    std::vector<EnvironmentSetting> settings{
        {"PATH", prependToPath((runtime / "bin").string(), environment("PATH"))}};
    const auto driverFolder = [&](const char* variable, const char* folder) {
        const std::filesystem::path drivers = firstSubdirectory(runtime / "lib" / folder);
        // With no driver folder the variable keeps its inherited value, while its _PREFIX is still
        // set.
        if (!drivers.empty()) {
            settings.push_back({variable, drivers.string()});
        }
        settings.push_back({std::string(variable) + "_PREFIX", runtime.string()});
    };
    driverFolder("CAMLIBS", "libgphoto2");
    driverFolder("IOLIBS", "libgphoto2_port");
    return settings;
}

void applyEnvironment(const std::vector<EnvironmentSetting>& settings) {
    for (const EnvironmentSetting& setting : settings) {
        ::setenv(setting.name.c_str(), setting.value.c_str(), 1);
    }
}

} // namespace mivo::host
