#pragma once

#include "host/host_folders.h"

#include <filesystem>
#include <optional>

// The host's side of the marker files that an outside watchdog reads.
namespace mivo::host {

inline constexpr char kStoppedMarker[] = "stopped";
inline constexpr char kUpdateUntilMarker[] = "update-until.txt";
inline constexpr char kOperatorStopText[] = "Closed by operator\r\n";

// At start: removes "stopped", then "update-until.txt". Without a folder, or when a file is
// missing or cannot be removed, nothing happens and nothing is said.
void clearWatchdogMarkers(const std::optional<std::filesystem::path>& watchdogFolder);

// When the operator closes the window: "stopped" replaced by "Closed by operator" and CR LF,
// unless the installer runs (it closes the booth on purpose) or no watchdog folder is known.
// Failures are swallowed; the close goes on in every case.
void writeOperatorStopMarker(const HostFolders& folders);

} // namespace mivo::host
