// Takes card payments through the payment controller until it is killed: the payments folder
// and the terminal's port are the arguments. Alone, it takes one payment to approval, writes
// "approved" to stdout (or "not approved" and the controller's message) and waits; with a third
// argument "loop" it pays and delivers one payment after another, writing "approved" and
// "delivered" for each. The kill tests end it with SIGKILL.

#include "app/payments/native_core_serial_port_for_test.h"
#include "app/payments/payment_controller.h"
#include "app/payments/threaded_payment_serial_operations.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <string>

namespace {

using namespace mivo::payments;

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

QCoro::Task<> pay(std::filesystem::path folder, std::string port, bool loop) {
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
    do {
        QCoro::Task<bool> paying = controller->requestPayment();
        if (!co_await paying) {
            say("not approved " + controller->message());
            co_return;
        }
        say("approved");
        if (loop) {
            QCoro::Task<> delivering = controller->completeDelivery("photo");
            co_await delivering;
            say("delivered");
        }
    } while (loop);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 && !(argc == 4 && std::string(argv[3]) == "loop")) {
        std::fprintf(stderr, "usage: payment_kill_child FOLDER PORT [loop]\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    const std::filesystem::path folder = argv[1];
    const std::string port = argv[2];
    const bool loop = argc == 4;
    QTimer::singleShot(0, &app, [folder, port, loop] { pay(folder, port, loop); });
    return app.exec();
}
