#pragma once

#include "app/payments/blocking_payment_serial_port.h"
#include "app/payments/payment_serial_operations.h"

#include <QThreadPool>
#include <memory>

// The payment serial operations on a blocking port (the native core's own operations where the
// core is linked in, as in the tests), each call run on one worker thread of its own and
// completing the waiting task on the UI thread, as the native core's calls do. With one
// thread the calls are served in order, so a write waits behind a read that still waits for
// bytes, as on the native port lock.
namespace mivo::payments {

class ThreadedPaymentSerialOperations final : public PaymentSerialOperations {
  public:
    explicit ThreadedPaymentSerialOperations(std::unique_ptr<BlockingPaymentSerialPort> port);
    ~ThreadedPaymentSerialOperations() override;

    QCoro::Task<> open(QString port, std::uint32_t baud) override;
    QCoro::Task<QByteArray> read() override;
    QCoro::Task<> write(QByteArray bytes) override;
    QCoro::Task<> close() override;
    QCoro::Task<QStringList> ports() override;

  private:
    std::unique_ptr<BlockingPaymentSerialPort> port_; // used only on the worker thread
    QThreadPool worker_; // last, so that it is drained before the port goes
};

} // namespace mivo::payments
