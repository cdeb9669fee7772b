#pragma once

#include <QStringList>
#include <filesystem>
#include <optional>

namespace mivo::host {

// The command line without the program name, each argument read as strict UTF-8 (one that is not
// becomes the empty text).
QStringList commandLineArguments(int argc, const char* const* argv);

// Full screen is asked for by an argument that is exactly "--fullscreen", anywhere in the list.
bool fullscreenRequested(const QStringList& arguments);

// The result file of the payment-check mode: exactly three arguments, the first
// "--payment-check", the third the file. Absent for any other list.
std::optional<std::filesystem::path> paymentCheckResultFile(const QStringList& arguments);

} // namespace mivo::host
