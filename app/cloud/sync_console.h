#pragma once

#include "app/cloud/sync_diagnostics.h"

#include <QString>
#include <exception>

// The failure form of the sync's console lines (printSyncDiagnostic).
namespace mivo::cloud {

// The prefix followed by the error's text.
void printSyncFailure(const QString& prefix, const std::exception& error);

} // namespace mivo::cloud
