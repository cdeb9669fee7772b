#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <vector>

namespace mivo::design {

// One member of a stored zip: its name inside the archive and its bytes.
struct StoredZipEntry {
    QString name;
    QByteArray content;
};

// A whole zip archive, built in memory, whose entries keep the given order and are all stored
// without compression (method 0) with their CRC-32, their names in UTF-8 with the UTF-8 flag
// (general-purpose bit 11) set, `modified` (local time) as their modification time and the Unix
// permission bits 0644 in the upper half of the external attributes. No entries give a valid
// empty archive. Throws std::runtime_error when the zip writer fails.
QByteArray encodeStoredZip(const std::vector<StoredZipEntry>& entries, const QDateTime& modified);

} // namespace mivo::design
