#include "host/watchdog_markers.h"

#include "platform/replace_state_file.h"

#include <exception>

namespace mivo::host {

void clearWatchdogMarkers(const std::optional<std::filesystem::path>& watchdogFolder) {
    if (!watchdogFolder) {
        return;
    }
    for (const char* marker : {kStoppedMarker, kUpdateUntilMarker}) {
        std::error_code ignored;
        std::filesystem::remove(*watchdogFolder / marker, ignored);
    }
}

void writeOperatorStopMarker(const HostFolders& folders) {
    if (installerRunning(folders) || !folders.watchdogFolder) {
        return;
    }
    try {
        platform::replaceStateFile(*folders.watchdogFolder / kStoppedMarker, kOperatorStopText);
    } catch (const std::exception&) {
        // The watchdog then finds no marker, as after a crash; the close still goes on.
    }
}

} // namespace mivo::host
