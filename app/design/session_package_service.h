#pragma once

#include "app/design/stored_zip.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <utility>
#include <vector>

namespace mivo::design {

// Photo number and file path, in the order the entries are packed.
using SessionPhotoPaths = std::vector<std::pair<int, QString>>;

// Packs a finished guest session into its session package: a zip of the guest's photos and the
// final print, every entry stored (see encodeStoredZip). Keeps no state; one constant instance
// serves every call.
class SessionPackageService {
  public:
    static const SessionPackageService& instance();

    // Writes the package off the UI thread and completes when the file is written. Throws
    // std::runtime_error when an existing file cannot be read or the zip cannot be written.
    QCoro::Task<> createZip(const QString& finalPrintPath, const QString& zipPath,
                            const SessionPhotoPaths& photoPaths) const;
};

// "photos/photo-01.jpg": the photo number left-padded to two digits and the file's extension.
QString sessionPhotoEntryName(int photoNumber, const QString& photoPath);
// "final-print-layout.png".
QString finalPrintEntryName(const QString& finalPrintPath);
// The part of the path's file name from its last dot on, dot included; "" without a dot.
QString fileExtensionOf(const QString& path);

// The package's entries from the files that exist, photos in the given order, then the final
// print; missing files are left out.
std::vector<StoredZipEntry> collectSessionPackageEntries(const QString& finalPrintPath,
                                                         const SessionPhotoPaths& photoPaths);

// The synchronous work of createZip: collects the entries, encodes the archive in memory with
// `packagedAt` as the entries' time, creates the zip's folder and writes the archive in one write
// that replaces an existing file, flushed to disk.
void writeSessionPackage(const QString& finalPrintPath, const QString& zipPath,
                         const SessionPhotoPaths& photoPaths, const QDateTime& packagedAt);

} // namespace mivo::design
