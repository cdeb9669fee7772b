#pragma once

#include "platform/known_folders.h"

#include <chrono>
#include <filesystem>
#include <optional>

// Two folders the native core finds by itself: where the gphoto2 runtime lives and where the
// legacy capture operation puts its photo.
namespace nativecore::hardware {

// The running program's file; absent when it cannot be found.
std::optional<std::filesystem::path> runningProgramPath();

// TARNWELL_GPHOTO_DIR when set (used as it is, whether or not it exists); else the running
// program's folder joined with "vendor/gphoto2" when that exists; else the system's gphoto2
// installation prefix, "/usr".
std::filesystem::path
gphotoRuntimeDir(const platform::KnownFolders& folders = platform::KnownFolders(),
                 const std::optional<std::filesystem::path>& program = runningProgramPath());

// The fixed folder under "Tarnwell Booth" that legacy captures go to.
inline constexpr const char* legacyCaptureFolderName = "Legacy Captures";

// USERPROFILE, else HOME, else "."; then "Pictures", "Tarnwell Booth", the legacy capture folder
// and "capture-<whole seconds since 1970 UTC>.jpg" (0 before 1970). Creates nothing.
std::filesystem::path
legacyCapturePath(const platform::KnownFolders& folders = platform::KnownFolders(),
                  std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

} // namespace nativecore::hardware
