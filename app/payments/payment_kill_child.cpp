// Takes one card payment to approval through the payment controller and then waits to be
// killed: the payments folder and the terminal's port are the two arguments. Writes "approved"
// to stdout once the approval is journalled, or "not approved" and the controller's message.
// The kill test ends it with SIGKILL while the payment awaits its delivery.

#include "app/payments/native_core_serial_port_for_test.h"
#include "app/payments/payment_controller.h"
#include "app/payments/threaded_payment_serial_operations.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

namespace {

using namespace mivo::payments;

QCoro::Task<> payOnce(std::filesystem::path folder, std::string port) {
    PaymentConfig config = PaymentConfig::defaults();
    config.enabled = true;
    config.adapter = PaymentAdapter::qibixx;
    config.port = port;
    PaymentControllerEnvironment environment;
    environment.serial = std::make_shared<ThreadedPaymentSerialOperations>(
        std::make_unique<NativeCorePaymentSerialPort>());
    QCoro::Task<std::unique_ptr<PaymentController>> opening =
        PaymentController::openInDirectory(folder, config, environment);
    // Kept for ever: the process ends only by the kill.
    static std::unique_ptr<PaymentController> controller;
    controller = co_await opening;
    QCoro::Task<> initializing = controller->initialize();
    co_await initializing;
    QCoro::Task<bool> paying = controller->requestPayment();
    const bool approved = co_await paying;
    if (approved) {
        std::printf("approved\n");
    } else {
        std::printf("not approved %s\n", controller->message().c_str());
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: payment_kill_child FOLDER PORT\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    const std::filesystem::path folder = argv[1];
    const std::string port = argv[2];
    QTimer::singleShot(0, &app, [folder, port] { payOnce(folder, port); });
    return app.exec();
}
