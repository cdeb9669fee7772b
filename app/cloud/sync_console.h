#pragma once

#include <QString>
#include <exception>

// Failures inside a sync cycle are diagnostic lines on the process's console only: they go to no
// log file and no error report, since the next cycle tries again anyway.
namespace mivo::cloud {

void printSyncDiagnostic(const QString& line);
// The prefix followed by the error's text.
void printSyncFailure(const QString& prefix, const std::exception& error);

} // namespace mivo::cloud
