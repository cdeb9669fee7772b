/*
 * Finds the mirror setting's file and reads it as a yes or no. An explicit path in the environment
 * wins over the Mivobox settings folder, and whatever can't be read counts as off.
 */
#include "core/hardware/camera_mirror_setting.h"

#include "platform/known_folders.h"

#include <fstream>
#include <iterator>
#include <string>

namespace nativecore::hardware {
namespace {

std::filesystem::path settingsFolder(const platform::KnownFolders& folders) {
    if (auto local = folders.variable("LOCALAPPDATA")) {
        return std::filesystem::path(*local) / "Mivobox";
    }
    if (auto home = folders.variable("HOME")) {
        return std::filesystem::path(*home) / "Mivobox";
    }
    // The error_code overload reports a missing temp folder without throwing, so "/tmp" can step
    // in.
    std::error_code error;
    const auto temp = std::filesystem::temp_directory_path(error);
    return (error ? std::filesystem::path("/tmp") : temp) / "Mivobox";
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

} // namespace

std::filesystem::path cameraMirrorSettingPath() {
    const platform::KnownFolders folders;
    if (auto path = folders.variable("MIVOBOX_CAMERA_MIRROR_PATH")) {
        return *path;
    }
    return settingsFolder(folders) / "camera-mirror.txt";
}

bool readCameraMirrorSetting() {
    // Building the path or the text can throw; callers then get false like for a missing file.
    try {
        std::ifstream file(cameraMirrorSettingPath(), std::ios::binary);
        if (!file) {
            return false;
        }
        std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (file.bad()) {
            return false;
        }
        std::size_t begin = 0;
        std::size_t end = text.size();
        while (begin < end && isBlank(text[begin])) {
            ++begin;
        }
        while (end > begin && isBlank(text[end - 1])) {
            --end;
        }
        // The whole trimmed text must be "1": " 1\r\n" is true, while "01", "true" and an empty
        // file are false.
        return text.compare(begin, end - begin, "1") == 0;
    } catch (...) {
        return false;
    }
}

} // namespace nativecore::hardware
