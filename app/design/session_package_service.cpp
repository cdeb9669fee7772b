#include "app/design/session_package_service.h"

#include "platform/replace_state_file.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

namespace mivo::design {

namespace {

std::filesystem::path fsPath(const QString& path) {
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// Only a regular file (or a link to one) counts as present; anything else is left out like a
// missing file.
bool isExistingFile(const QString& path) {
    std::error_code error;
    return !path.isEmpty() && std::filesystem::is_regular_file(fsPath(path), error);
}

QByteArray readWholeFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read " + path.toStdString() + ": " +
                                 file.errorString().toStdString());
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        throw std::runtime_error("cannot read " + path.toStdString() + ": " +
                                 file.errorString().toStdString());
    }
    return bytes;
}

// The package and the print are written whole or not at all: an upload or a print that starts
// while the booth dies never finds half a file under the final name.
void writeWholeFile(const QString& path, const QByteArray& bytes) {
    try {
        platform::replaceStateFile(fsPath(path), std::string_view(bytes.constData(), bytes.size()));
    } catch (const std::exception& error) {
        throw std::runtime_error("cannot write " + path.toStdString() + ": " + error.what());
    }
}

} // namespace

const SessionPackageService& SessionPackageService::instance() {
    static const SessionPackageService service;
    return service;
}

QString fileExtensionOf(const QString& path) {
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot);
}

QString sessionPhotoEntryName(int photoNumber, const QString& photoPath) {
    QString number = QString::number(photoNumber);
    if (number.size() < 2) {
        number.prepend(u'0');
    }
    return QStringLiteral("photos/photo-") + number + fileExtensionOf(photoPath);
}

QString finalPrintEntryName(const QString& finalPrintPath) {
    return QStringLiteral("final-print-layout") + fileExtensionOf(finalPrintPath);
}

std::vector<StoredZipEntry> collectSessionPackageEntries(const QString& finalPrintPath,
                                                         const SessionPhotoPaths& photoPaths) {
    std::vector<StoredZipEntry> entries;
    for (const auto& [number, path] : photoPaths) {
        if (isExistingFile(path)) {
            entries.push_back({sessionPhotoEntryName(number, path), readWholeFile(path)});
        }
    }
    if (isExistingFile(finalPrintPath)) {
        entries.push_back({finalPrintEntryName(finalPrintPath), readWholeFile(finalPrintPath)});
    }
    return entries;
}

void writeSessionPackage(const QString& finalPrintPath, const QString& zipPath,
                         const SessionPhotoPaths& photoPaths, const QDateTime& packagedAt) {
    const QByteArray archive =
        encodeStoredZip(collectSessionPackageEntries(finalPrintPath, photoPaths), packagedAt);
    writeWholeFile(zipPath, archive);
}

// The arguments are copied into the work before the first suspension, so references suffice
// (and g++ 12 mishandles coroutine parameters of class type passed by value).
QCoro::Task<> SessionPackageService::createZip(const QString& finalPrintPath,
                                               const QString& zipPath,
                                               const SessionPhotoPaths& photoPaths) const {
    QFuture<std::exception_ptr> done =
        QtConcurrent::run([finalPrintPath, zipPath, photoPaths,
                           packagedAt = QDateTime::currentDateTime()]() -> std::exception_ptr {
            try {
                writeSessionPackage(finalPrintPath, zipPath, photoPaths, packagedAt);
                return nullptr;
            } catch (...) {
                return std::current_exception();
            }
        });
    if (std::exception_ptr failure = co_await done) {
        std::rethrow_exception(failure);
    }
}

} // namespace mivo::design
