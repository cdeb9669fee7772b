#pragma once

#include <QString>

namespace mivo::cloud {

// A diagnostic line of the sync to the process's console only: sync failures are retried by the
// next cycle and go neither to the log files nor to error reporting.
void syncConsoleLine(const QString& line);

// The text of the exception being handled (inside a catch block).
QString currentErrorText();

} // namespace mivo::cloud
