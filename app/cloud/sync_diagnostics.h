#pragma once

#include <QString>
#include <exception>
#include <functional>

// Failures inside a sync cycle are diagnostic lines on the process's console only: they go to
// neither the log files nor error reporting, because a cycle that fails is simply tried again.
namespace mivo::cloud {

using SyncDiagnosticSink = std::function<void(const QString& line)>;

// Writes the line and a line break to the standard error stream.
void printSyncDiagnostic(const QString& line);
// The prefix followed by the error's text.
void printSyncFailure(const QString& prefix, const std::exception& error);

} // namespace mivo::cloud
