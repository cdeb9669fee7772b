/*
 * Joins a prefix and an error's text, read as UTF-8, into one printSyncDiagnostic line.
 */
#include "app/cloud/sync_console.h"

namespace mivo::cloud {

void printSyncFailure(const QString& prefix, const std::exception& error) {
    printSyncDiagnostic(prefix + QString::fromUtf8(error.what()));
}

} // namespace mivo::cloud
