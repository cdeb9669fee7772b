#include "app/payments/payment_probe.h"

#include "app/design/errors.h"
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

// Replaces the file's content and has it on disk before returning.
void writeReport(const std::filesystem::path& file, const std::string& text) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        throw std::system_error(errno, std::generic_category(), "cannot open " + file.string());
    }
    std::size_t written = 0;
    int error = 0;
    while (written < text.size() && error == 0) {
        const ssize_t count = ::write(fd, text.data() + written, text.size() - written);
        if (count < 0 && errno != EINTR) {
            error = errno;
        } else if (count > 0) {
            written += static_cast<std::size_t>(count);
        }
    }
    if (error == 0 && ::fsync(fd) != 0) {
        error = errno;
    }
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error != 0) {
        throw std::system_error(error, std::generic_category(), "cannot write " + file.string());
    }
}

std::string reportText(const PaymentController& controller, const std::string& port,
                       const devices::Clock& clock) {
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
    const std::shared_ptr<const devices::Clock> clock =
        environment.clock ? environment.clock : std::make_shared<devices::SystemClock>();
    QCoro::Task<std::unique_ptr<PaymentController>> opening =
        PaymentController::openDefault(paymentProbeConfig(port), std::move(environment));
    const std::unique_ptr<PaymentController> controller = co_await opening;
    std::exception_ptr failure;
    try {
        if (controller->pendingTransaction() || controller->state() == PaymentState::needsReview) {
            throw design::StateError(kResolveJournalFirst);
        }
        QCoro::Task<> checking = controller->checkConnection();
        co_await checking;
        writeReport(resultFile, reportText(*controller, port, *clock));
    } catch (...) {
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
        failed = true;
    }
    if (!failed) {
        co_return 0;
    }
    try {
        writeReport(resultFile, errorReportText());
    } catch (const std::exception&) {
        // Nowhere left to report to; the exit code still says it.
    }
    co_return 1;
}

} // namespace mivo::payments
