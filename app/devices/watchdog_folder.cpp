#include "app/devices/watchdog_folder.h"

#include <QSaveFile>
#include <QString>
#include <stdexcept>

namespace mivo::devices {

std::optional<std::filesystem::path> watchdogFolder(const platform::KnownFolders& folders) {
    const std::filesystem::path base = folders.localAppData();
    if (base.empty()) {
        return std::nullopt;
    }
    return base / "Mivobox" / "watchdog";
}

void replaceFileContent(const std::filesystem::path& file, const QByteArray& text) {
    std::filesystem::create_directories(file.parent_path());
    QSaveFile out(QString::fromStdU16String(file.u16string()));
    if (!out.open(QIODevice::WriteOnly)) {
        throw std::runtime_error("cannot write " + file.string() + ": " +
                                 out.errorString().toStdString());
    }
    if (out.write(text) != text.size() || !out.commit()) {
        throw std::runtime_error("cannot write " + file.string() + ": " +
                                 out.errorString().toStdString());
    }
}

} // namespace mivo::devices
