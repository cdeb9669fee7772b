/*
 * Writes sync diagnostics to standard error as UTF-8 and flushes after each line.
 */
#include "app/cloud/sync_diagnostics.h"

#include <cstdio>

namespace mivo::cloud {

void printSyncDiagnostic(const QString& line) {
    // The line break is joined on first, so that text and break go out in a single write.
    const QByteArray text = line.toUtf8() + '\n';
    std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stderr);
    std::fflush(stderr);
}

void printSyncFailure(const QString& prefix, const std::exception& error) {
    printSyncDiagnostic(prefix + QString::fromUtf8(error.what()));
}

} // namespace mivo::cloud
