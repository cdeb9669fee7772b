#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <filesystem>

namespace mivo::root {

// The technician's card-reader check: exactly three arguments, the first "--payment-check",
// then the serial port and the result file. Any other list starts the booth.
bool isPaymentCheck(const QStringList& arguments);

// Loads the native core from corePath, starts it and runs the reader check, giving the process's
// exit code: the check's own (0 once its report is written), or 1 with the compact error report
// written over the result file when the core or the check failed. Never throws.
QCoro::Task<int> runPaymentCheck(QString port, std::filesystem::path resultFile, QString corePath);

} // namespace mivo::root
