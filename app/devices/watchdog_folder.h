#pragma once

#include "platform/known_folders.h"

#include <QByteArray>
#include <filesystem>
#include <optional>

namespace mivo::devices {

// The folder the outside watchdog watches: the local application data folder, then
// "Mivobox/watchdog". On Linux an unset LOCALAPPDATA takes its XDG default, so there always is
// one unless no base folder can be found at all.
std::optional<std::filesystem::path> watchdogFolder(const platform::KnownFolders& folders);

// Replaces the whole file with text (no line end added), through a temporary file in the same
// folder, so that a reader never sees half a write. Creates the folder first. Throws
// std::system_error or std::runtime_error on failure.
void replaceFileContent(const std::filesystem::path& file, const QByteArray& text);

} // namespace mivo::devices
