#pragma once

#include "platform/known_folders.h"

#include <filesystem>
#include <optional>

namespace mivo::host {

// Every place the host reads or writes, worked out once from the known folders.
struct HostFolders {
    // The user's lock folder; absent when none can be had (then no lock is probed or taken).
    std::optional<std::filesystem::path> lockFolder;
    // The outside watchdog's folder (the application's watchdogFolder); absent when unknown.
    std::optional<std::filesystem::path> watchdogFolder;
    // "touch-keyboard.log" in "Mivobox" of the fixed ProgramData folder.
    std::filesystem::path touchKeyboardLog;

    static HostFolders of(const platform::KnownFolders& folders);

    // The installer's lock "Global\MivoboxInstaller", the single-instance lock and the socket on
    // which the first instance listens, all in the lock folder.
    std::optional<std::filesystem::path> installerLock() const;
    std::optional<std::filesystem::path> singleInstanceLock() const;
    std::optional<std::filesystem::path> activationSocket() const;
};

// True while the installer runs: its lock is held, or it exists and may not be opened.
bool installerRunning(const HostFolders& folders);

} // namespace mivo::host
