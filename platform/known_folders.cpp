/*
 * Maps Windows folder names to Linux paths by trying sources in turn: for most of them the Windows
 * variable, then an XDG variable, then a fixed path below the home folder. Variables are read
 * through variable(), so an injected lookup decides them; the account database and the system
 * temporary folder are asked outside it. The folder lookups only compute paths, while
 * makePrivateTempFolder creates one.
 */
#include "known_folders.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace platform {

EnvironmentLookup processEnvironment() {
    return [](const std::string& name) -> std::optional<std::string> {
        const char* value = std::getenv(name.c_str());
        if (value == nullptr || *value == '\0') {
            return std::nullopt;
        }
        return std::string(value);
    };
}

KnownFolders::KnownFolders(EnvironmentLookup environment) : environment_(std::move(environment)) {}

std::optional<std::string> KnownFolders::variable(const std::string& name) const {
    auto value = environment_(name);
    // processEnvironment already drops empty values, but an injected lookup may return them, so
    // the rule is applied again here.
    if (value && value->empty()) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::filesystem::path> KnownFolders::home() const {
    if (auto value = variable("HOME")) {
        return std::filesystem::path(*value);
    }
    return std::nullopt;
}

// With XDG_DATA_HOME set to "data" and HOME to /home/booth, the relative value is skipped and
// .local/share gives /home/booth/.local/share.
std::filesystem::path KnownFolders::xdg(const char* name, const char* homeRelative) const {
    // A relative value is not a valid base folder; it would name a different place from every
    // working folder, so it counts as unset.
    if (auto value = variable(name); value && std::filesystem::path(*value).is_absolute()) {
        return *value;
    }
    if (auto h = home()) {
        return *h / homeRelative;
    }
    // Without HOME the account database still knows the home folder.
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) {
        return std::filesystem::path(entry->pw_dir) / homeRelative;
    }
    // Reached only when the account database gives no home folder; temp_directory_path throws if
    // its folder does not exist.
    return std::filesystem::temp_directory_path() / homeRelative;
}

std::filesystem::path KnownFolders::localAppData() const {
    if (auto value = variable("LOCALAPPDATA")) {
        return *value;
    }
    return xdg("XDG_DATA_HOME", ".local/share");
}

std::filesystem::path KnownFolders::commonAppData() const {
    if (auto value = variable("PROGRAMDATA")) {
        return *value;
    }
    return fixedProgramData();
}

std::filesystem::path KnownFolders::roamingAppData() const {
    if (auto value = variable("APPDATA")) {
        return *value;
    }
    return xdg("XDG_CONFIG_HOME", ".config");
}

std::optional<std::filesystem::path> KnownFolders::userProfile() const {
    if (auto value = variable("USERPROFILE")) {
        return std::filesystem::path(*value);
    }
    return std::nullopt;
}

std::filesystem::path KnownFolders::applicationSupport() const {
    return xdg("XDG_DATA_HOME", ".local/share") / "Mivobox";
}

std::filesystem::path KnownFolders::fixedProgramData() const {
    return xdg("XDG_STATE_HOME", ".local/state");
}

std::filesystem::path makePrivateTempFolder(const std::string& prefix,
                                            const std::filesystem::path& parent) {
    const std::filesystem::path base =
        parent.empty() ? std::filesystem::temp_directory_path() : parent;
    std::string pattern = (base / (prefix + "-XXXXXX")).string();
    // mkdtemp writes the random suffix over the six X in place, so it needs a writable,
    // null-terminated copy. The pattern itself stays unchanged for the error message.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) {
        const int error = errno; // before the message text is built, which may touch errno
        throw std::system_error(error, std::generic_category(), "mkdtemp " + pattern);
    }
    return std::filesystem::path(buffer.data());
}

} // namespace platform
