/*
 * Places the watchdog's folder under the local application data and replaces files through the
 * platform's state-file writer, so that a failed write names the file.
 */
#include "app/devices/watchdog_folder.h"

#include "platform/replace_state_file.h"

#include <QString>
#include <stdexcept>
#include <system_error>

namespace mivo::devices {

std::optional<std::filesystem::path> watchdogFolder(const platform::KnownFolders& folders) {
    const std::filesystem::path base = folders.localAppData();
    if (base.empty()) {
        return std::nullopt;
    }
    return base / "Mivobox" / "watchdog";
}

void replaceFileContent(const std::filesystem::path& file, const QByteArray& text) {
    try {
        platform::replaceStateFile(file, std::string_view(text.constData(), text.size()));
    } catch (const std::system_error& error) {
        // The new exception keeps the message but not the error code.
        throw std::runtime_error("cannot write " + file.string() + ": " + error.what());
    }
}

} // namespace mivo::devices
