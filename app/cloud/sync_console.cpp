#include "app/cloud/sync_console.h"

#include <cstdio>

namespace mivo::cloud {

void printSyncDiagnostic(const QString& line) {
    const QByteArray text = line.toUtf8();
    std::fprintf(stderr, "%s\n", text.constData());
    std::fflush(stderr);
}

void printSyncFailure(const QString& prefix, const std::exception& error) {
    printSyncDiagnostic(prefix + QString::fromUtf8(error.what()));
}

} // namespace mivo::cloud
