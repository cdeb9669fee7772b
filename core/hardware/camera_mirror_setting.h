#pragma once

#include <filesystem>

namespace nativecore::hardware {

// The camera-mirror setting file: MIVOBOX_CAMERA_MIRROR_PATH when set, else "camera-mirror.txt"
// in the settings folder (LOCALAPPDATA, else HOME, else the temporary folder, then "Mivobox").
std::filesystem::path cameraMirrorSettingPath();

// On exactly when the file's whole content, trimmed of white space, is "1"; a missing or
// unreadable file is off. Read afresh at every call.
bool readCameraMirrorSetting();

} // namespace nativecore::hardware
