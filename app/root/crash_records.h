#pragma once

#include "platform/known_folders.h"

#include <QString>
#include <exception>
#include <filesystem>
#include <optional>

namespace mivo::devices {
class ErrorReporter;
}

namespace mivo::root {

// The error-reporting client's crash folder: "Mivobox/crash-db" in the common application data
// folder, made with its parents. None when it cannot be made; start-up goes on without it.
std::optional<std::filesystem::path>
prepareCrashReportDatabase(const platform::KnownFolders& folders = platform::KnownFolders());

// Debian has no crash handler for the reporting client, so a fatal signal (segmentation fault,
// abort, bus error, floating-point and illegal-instruction traps) leaves one record in the crash
// folder, its signal and time, and then ends the process as the signal would. The handler only
// writes a file that was named in advance.
void recordFatalSignalsIn(const std::filesystem::path& database);

// Sends every record an earlier run left in the folder as one fatal event and removes it. Gives
// how many were sent; a record that cannot be read is removed unsent.
int sendCrashRecords(const std::filesystem::path& database, devices::ErrorReporter& reporter);

// An error that reached the top of the start-up or of the payment initialisation: sent once as
// an unhandled (fatal) event of the process's client; without a client it is only logged.
void reportUnhandledError(std::exception_ptr error, const QString& where);

} // namespace mivo::root
