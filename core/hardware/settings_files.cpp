/*
 * Finds, reads and replaces the setting files. A path comes from an environment variable or from
 * the settings folder; readers take the text through readText, trim it and fall back to a default,
 * off or absent value. writeSettingFile fills a temporary file and renames it over the target, so
 * a reader opening the path meets the old text or the new, not a half-written one.
 */
#include "core/hardware/settings_files.h"

#include "core/hardware/setting_text.h"
#include "platform/utf8_text.h"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace nativecore::hardware {
namespace {

std::filesystem::path settingPath(const platform::KnownFolders& folders, const char* variable,
                                  const char* fileName) {
    if (auto path = folders.variable(variable)) {
        return *path;
    }
    return settingsDir(folders) / fileName;
}

// The file's text when it can be read whole and is UTF-8.
std::optional<std::string> readText(const std::filesystem::path& path) {
    // Failures, exceptions included, become an absent value, which lets the readers use their
    // fallback without handling errors. An empty file is not a failure: it gives an empty string.
    try {
        std::ifstream file(path, std::ios::binary);
        if (!file) {
            return std::nullopt;
        }
        std::ostringstream content;
        content << file.rdbuf();
        if (file.bad()) {
            return std::nullopt;
        }
        std::string text = content.str();
        if (!platform::isValidUtf8(text)) {
            return std::nullopt;
        }
        return text;
    } catch (...) {
        return std::nullopt;
    }
}

[[noreturn]] void throwErrno(int error, const std::string& what) {
    throw std::system_error(error, std::generic_category(), what);
}

} // namespace

std::filesystem::path settingsDir(const platform::KnownFolders& folders) {
    return folders.localAppData() / "Mivobox";
}

std::filesystem::path studioFlashSettingPath(const platform::KnownFolders& folders) {
    return settingPath(folders, "MIVOBOX_STUDIO_FLASH_PATH", "studio-flash.txt");
}

std::filesystem::path cameraMirrorSettingPath(const platform::KnownFolders& folders) {
    return settingPath(folders, "MIVOBOX_CAMERA_MIRROR_PATH", "camera-mirror.txt");
}

std::filesystem::path printerSelectionPath(const platform::KnownFolders& folders) {
    return settingPath(folders, "MIVOBOX_PRINTER_SELECTION_PATH", "selected-printer.txt");
}

std::filesystem::path printerCutOptionPath(const platform::KnownFolders& folders) {
    return settingPath(folders, "MIVOBOX_PRINTER_CUT_OPTION_PATH", "printer-cut-option.txt");
}

std::string readPrinterCutOption(const platform::KnownFolders& folders) {
    const auto text = readText(printerCutOptionPath(folders));
    // option points into text, so the result is copied into a string before text goes away.
    const std::string_view option = text ? trimWhitespace(*text) : std::string_view();
    return option.empty() ? std::string(defaultPrinterCutOption) : std::string(option);
}

bool readFlagFile(const std::filesystem::path& path) {
    const auto text = readText(path);
    return text && trimWhitespace(*text) == "1";
}

std::optional<std::string> readSelectedPrinter(const platform::KnownFolders& folders) {
    const auto text = readText(printerSelectionPath(folders));
    if (!text) {
        return std::nullopt;
    }
    const std::string_view name = trimWhitespace(*text);
    if (name.empty()) {
        return std::nullopt;
    }
    return std::string(name);
}

void writeSettingFile(const std::filesystem::path& path, std::string_view text) {
    const std::filesystem::path folder =
        path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    // mkstemp replaces the six X's with a unique ending. The file must lie in the target's folder
    // because rename cannot move between file systems. For "a/b.txt" the pattern is
    // "a/.b.txt.XXXXXX".
    std::string pattern = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
    // mkstemp writes the chosen name back, so it needs a writable, null-terminated buffer.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        throwErrno(errno, path.string());
    }
    const std::filesystem::path temporary(name.data());
    // error is taken by value because close and unlink may change errno.
    const auto fail = [&](int error) {
        close(fd);
        unlink(temporary.c_str());
        throwErrno(error, path.string());
    };
    // Settings are not secrets: readable like any file the user makes.
    if (fchmod(fd, 0644) != 0) {
        fail(errno);
    }
    std::size_t written = 0;
    while (written < text.size()) {
        // write may take fewer bytes than asked, so the loop goes on from where it stopped; a call
        // interrupted before it wrote anything is repeated.
        const ssize_t n = write(fd, text.data() + written, text.size() - written);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail(errno);
        }
        written += static_cast<std::size_t>(n);
    }
    if (close(fd) != 0) {
        // fail would close the descriptor a second time, so the cleanup is done here without it.
        const int error = errno;
        unlink(temporary.c_str());
        throwErrno(error, path.string());
    }
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        unlink(temporary.c_str());
        throwErrno(error, path.string());
    }
}

} // namespace nativecore::hardware
