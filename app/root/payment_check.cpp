/*
 * Recognises a technician's reader check on the command line and runs it as one coroutine that
 * ends in an exit code. The inner task loads and starts the native core, then hands it to the
 * payment probe. A failure in any of these steps is logged and ends in an error report and code 1.
 */
#include "app/root/payment_check.h"

#include "app/devices/native_core_library.h"
#include "app/payments/native_payment_serial_operations.h"
#include "app/payments/payment_controller.h"
#include "app/payments/payment_probe.h"

#include <QLoggingCategory>
#include <memory>

namespace mivo::root {
namespace {

Q_LOGGING_CATEGORY(paymentCheckLog, "mivo.root.paymentcheck")

QCoro::Task<int> checkWithCore(QString port, std::filesystem::path resultFile, QString corePath) {
    const std::shared_ptr<devices::NativeCoreLibrary> core =
        devices::NativeCoreLibrary::load(corePath);
    auto starting = core->initApp();
    co_await starting;
    payments::PaymentControllerEnvironment environment;
    // The check speaks to the reader through the core it has just started.
    environment.serial = std::make_shared<payments::NativePaymentSerialOperations>(core);
    auto probe = payments::runPaymentProbe(port, resultFile, std::move(environment));
    // Awaited here so that this frame, and the core it holds, outlives the probe.
    co_return co_await probe;
}

} // namespace

bool isPaymentCheck(const QStringList& arguments) {
    // The size test comes first, so front() is never called on an empty list.
    return arguments.size() == 3 && arguments.front() == QLatin1String("--payment-check");
}

QCoro::Task<int> runPaymentCheck(QString port, std::filesystem::path resultFile, QString corePath) {
    try {
        auto check = checkWithCore(port, resultFile, corePath);
        // An exception inside the task is rethrown at this co_await; handing the task back
        // unawaited would carry it past the handlers below.
        co_return co_await check;
    } catch (const std::exception& error) {
        qCWarning(paymentCheckLog) << "reader check failed:" << error.what();
    } catch (...) {
        qCWarning(paymentCheckLog) << "reader check failed";
    }
    try {
        payments::writePaymentProbeErrorReport(resultFile);
    } catch (const std::exception& error) {
        qCWarning(paymentCheckLog) << "no error report written:" << error.what();
    }
    co_return 1;
}

} // namespace mivo::root
