#pragma once

#include "app/payments/payment_controller.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <filesystem>
#include <string>

// The card-reader check that a technician runs without the booth's user interface: it connects
// to the reader through the Waferstar adapter with payments switched off, checks the reader's
// setup and writes a JSON report to the result file. It never starts a payment.
namespace mivo::payments {

inline constexpr char kProbeErrorDiagnostics[] =
    "Reader check failed; check connection and existing payment journal.";

// The probe's fixed settings: payments off, Waferstar on the given port, the default prices.
PaymentConfig paymentProbeConfig(const std::string& port);

// Runs the check on the default payments folder and gives the exit code: 0 after the report was
// written (also when the reader failed the check: the report says so), 1 after any failure,
// with the compact error report written to the result file instead.
QCoro::Task<int> runPaymentProbe(QString port, std::filesystem::path resultFile,
                                 PaymentControllerEnvironment environment = {});

// Replaces the result file's content with the compact error report, for every way in which a
// check ends without a report of its own (the probe failed, or it never ran). Throws
// std::system_error when the file cannot be written.
void writePaymentProbeErrorReport(const std::filesystem::path& resultFile);

} // namespace mivo::payments
