/*
 * Checks a card reader with payments switched off and leaves a JSON report in a file. The probe
 * opens a controller on the default folder, refuses if a payment is still open, runs the
 * connection check, writes the report and shuts the controller down. Failures travel as exceptions
 * to the outer function, which turns them into the error report and exit code 1.
 */
#include "app/payments/payment_probe.h"

#include "app/design/errors.h"
#include "platform/replace_state_file.h"
#include "platform/timestamp.h"

#include <cerrno>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <system_error>
#include <unistd.h>

namespace mivo::payments {

namespace {

constexpr char kResolveJournalFirst[] =
    "Resolve the existing payment journal before commissioning.";

// Replaces the file's content whole and has it on disk before returning, so that the tool that
// reads the report never sees half of it.
void writeReport(const std::filesystem::path& file, const std::string& text) {
    platform::ReplaceFileOptions options;
    options.mode = 0644;
    platform::replaceStateFile(file, text, options);
}

std::string reportText(const PaymentController& controller, const std::string& port,
                       const support::Clock& clock) {
    // The ordered type keeps the fields in the order they are set here.
    nlohmann::ordered_json report;
    report["time"] = platform::isoTimestampUtc(clock.now());
    report["port"] = port;
    report["adapter"] = memberName(PaymentAdapter::wafer);
    report["state"] = memberName(controller.state());
    report["canPay"] = controller.canPay();
    report["paymentRequested"] = false;
    report["diagnostics"] = controller.diagnostics();
    return report.dump(2);
}

std::string errorReportText() {
    nlohmann::ordered_json report;
    report["state"] = "error";
    report["paymentRequested"] = false;
    report["diagnostics"] = kProbeErrorDiagnostics;
    return report.dump();
}

QCoro::Task<> probe(std::string port, std::filesystem::path resultFile,
                    PaymentControllerEnvironment environment) {
    // The clock is taken out first, because the environment is moved into the controller below.
    const std::shared_ptr<const support::Clock> clock =
        environment.clock ? environment.clock : std::make_shared<support::SystemClock>();
    QCoro::Task<std::unique_ptr<PaymentController>> opening =
        PaymentController::openDefault(paymentProbeConfig(port), std::move(environment));
    const std::unique_ptr<PaymentController> controller = co_await opening;
    std::exception_ptr failure;
    try {
        // This comes before the check, so a reader is not contacted while an earlier payment is
        // unresolved.
        if (controller->pendingTransaction() || controller->state() == PaymentState::needsReview) {
            throw design::StateError(kResolveJournalFirst);
        }
        QCoro::Task<> checking = controller->checkConnection();
        co_await checking;
        writeReport(resultFile, reportText(*controller, port, *clock));
    } catch (...) {
        // A coroutine cannot await inside a catch block, so the exception is kept and thrown again
        // after shutdown.
        failure = std::current_exception();
    }
    // Also after a failure: an open payment is journalled as left open by this run.
    QCoro::Task<> stopping = controller->shutdown();
    co_await stopping;
    controller->dispose();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

} // namespace

PaymentConfig paymentProbeConfig(const std::string& port) {
    PaymentConfig config = PaymentConfig::defaults();
    config.enabled = false;
    config.port = port;
    config.priceMinor = 5000;
    config.productId = 1;
    config.extraPrintPriceMinor = 1000;
    config.digitalPriceMinor = 4000;
    config.maxPrintCopies = 6;
    config.simulation = false;
    config.adapter = PaymentAdapter::wafer;
    config.coreSettingsVerified = false;
    return config;
}

QCoro::Task<int> runPaymentProbe(QString port, std::filesystem::path resultFile,
                                 PaymentControllerEnvironment environment) {
    bool failed = false;
    try {
        QCoro::Task<> checking = probe(port.toStdString(), resultFile, std::move(environment));
        co_await checking;
    } catch (const std::exception&) {
        // If shutdown throws after the report was written, this path is taken too, and the error
        // report replaces the good one.
        failed = true;
    }
    if (!failed) {
        co_return 0;
    }
    try {
        writePaymentProbeErrorReport(resultFile);
    } catch (const std::exception&) {
        // Nowhere left to report to; the exit code still says it.
    }
    co_return 1;
}

void writePaymentProbeErrorReport(const std::filesystem::path& resultFile) {
    // The same replacement as for the full report, so nothing of an earlier report remains in the
    // file.
    writeReport(resultFile, errorReportText());
}

} // namespace mivo::payments
