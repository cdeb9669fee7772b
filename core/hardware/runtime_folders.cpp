/*
 * Works out paths from environment settings, the running program's place and the clock, falling
 * back to a fixed choice when a source is absent, and only reads the file system, so creating
 * folders is left to the caller.
 */
#include "core/hardware/runtime_folders.h"

#include <string>
#include <system_error>

namespace nativecore::hardware {

std::optional<std::filesystem::path> runningProgramPath() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || path.empty()) {
        return std::nullopt;
    }
    return path;
}

std::filesystem::path gphotoRuntimeDir(const platform::KnownFolders& folders,
                                       const std::optional<std::filesystem::path>& program) {
    if (auto folder = folders.variable("TARNWELL_GPHOTO_DIR")) {
        return *folder;
    }
    const std::filesystem::path systemInstallation = "/usr";
    if (!program || !program->has_parent_path()) {
        return systemInstallation;
    }
    const auto bundled = program->parent_path() / "vendor" / "gphoto2";
    std::error_code error;
    // The error code keeps exists from throwing; a folder that cannot be examined counts as absent
    // and "/usr" is used.
    if (std::filesystem::exists(bundled, error)) {
        return bundled;
    }
    return systemInstallation;
}

std::filesystem::path legacyCapturePath(const platform::KnownFolders& folders,
                                        std::chrono::system_clock::time_point now) {
    std::filesystem::path home = ".";
    if (auto profile = folders.userProfile()) {
        home = *profile;
    } else if (auto h = folders.home()) {
        home = *h;
    }
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    // Times before 1970 count negative seconds and are all raised to 0, so they share the name
    // "capture-0.jpg".
    const long long stamp = seconds < 0 ? 0 : static_cast<long long>(seconds);
    return home / "Pictures" / "Tarnwell Booth" / legacyCaptureFolderName /
           ("capture-" + std::to_string(stamp) + ".jpg");
}

} // namespace nativecore::hardware
