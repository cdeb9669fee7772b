#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

// The Windows known folders the booth uses, on Linux.
//
// A variable that is set (LOCALAPPDATA, PROGRAMDATA, APPDATA, USERPROFILE) is used as it is, so
// that an operator or a test can point each folder anywhere. Unset, which is normal on Linux, each
// takes its XDG default. Empty counts as unset; an XDG variable holding a relative path counts as
// unset too, as the XDG rules say.
namespace platform {

// Reads one environment variable; absent when it is unset or empty.
using EnvironmentLookup = std::function<std::optional<std::string>(const std::string& name)>;

// The lookup of the running process's environment.
EnvironmentLookup processEnvironment();

class KnownFolders {
  public:
    explicit KnownFolders(EnvironmentLookup environment = processEnvironment());

    // LOCALAPPDATA; else $XDG_DATA_HOME; else ~/.local/share.
    std::filesystem::path localAppData() const;
    // PROGRAMDATA (the common application data folder); else $XDG_STATE_HOME; else ~/.local/state.
    std::filesystem::path commonAppData() const;
    // APPDATA; else $XDG_CONFIG_HOME; else ~/.config.
    std::filesystem::path roamingAppData() const;
    // USERPROFILE when set; absent otherwise, so that callers apply HOME as their rules say.
    std::optional<std::filesystem::path> userProfile() const;
    // HOME; absent when unset.
    std::optional<std::filesystem::path> home() const;
    // The per-user application-support folder: $XDG_DATA_HOME or ~/.local/share, then "Mivobox".
    std::filesystem::path applicationSupport() const;
    // What a fixed "C:\ProgramData" path names: $XDG_STATE_HOME or ~/.local/state, whether or
    // not PROGRAMDATA is set.
    std::filesystem::path fixedProgramData() const;
    // The value of one variable, for rules that read further variables (TEMP, TMP, ...).
    std::optional<std::string> variable(const std::string& name) const;

  private:
    std::filesystem::path xdg(const char* variable, const char* homeRelative) const;

    EnvironmentLookup environment_;
};

// Makes a new private (0700) folder named after prefix, "-" and a random suffix, under parent
// (the system temporary folder when parent is empty). Throws std::system_error when it cannot.
std::filesystem::path makePrivateTempFolder(const std::string& prefix,
                                            const std::filesystem::path& parent = {});

} // namespace platform
