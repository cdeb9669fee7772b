/*
 * Derives the host's lock, socket and log paths from the known folders and tells whether the
 * installer runs. The struct is filled once by of; the three path methods build on lockFolder and
 * pass its absence on as an empty result.
 */
#include "host/host_folders.h"

#include "app/devices/watchdog_folder.h"
#include "platform/named_lock.h"

namespace mivo::host {

namespace {

constexpr char kInstallerMutex[] = "Global\\MivoboxInstaller";
constexpr char kSingleInstanceMutex[] = "Local\\Mivobox.SingleInstance";
constexpr char kActivationSocket[] = "Mivobox.SingleInstance";

} // namespace

HostFolders HostFolders::of(const platform::KnownFolders& folders) {
    return {platform::lockFolder(folders), devices::watchdogFolder(folders),
            folders.fixedProgramData() / "Mivobox" / "touch-keyboard.log"};
}

std::optional<std::filesystem::path> HostFolders::installerLock() const {
    if (!lockFolder) {
        return std::nullopt;
    }
    return platform::namedLockFile(*lockFolder, kInstallerMutex);
}

std::optional<std::filesystem::path> HostFolders::singleInstanceLock() const {
    if (!lockFolder) {
        return std::nullopt;
    }
    return platform::namedLockFile(*lockFolder, kSingleInstanceMutex);
}

std::optional<std::filesystem::path> HostFolders::activationSocket() const {
    if (!lockFolder) {
        return std::nullopt;
    }
    // A plain file name in the folder, not put through namedLockFile as the two lock names are.
    return *lockFolder / kActivationSocket;
}

bool installerRunning(const HostFolders& folders) {
    const auto lock = folders.installerLock();
    // Without a lock folder there is nothing to probe, so the answer is no and the start goes on.
    if (!lock) {
        return false;
    }
    const platform::NamedLockProbe probe = platform::probeNamedLock(*lock);
    return probe == platform::NamedLockProbe::held || probe == platform::NamedLockProbe::refused;
}

} // namespace mivo::host
