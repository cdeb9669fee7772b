#pragma once

#include "app/payments/payment_serial_operations.h"
#include "platform/serial_port.h"

#include <QThreadPool>
#include <optional>
#include <string>

// The payment serial operations on a tty of this machine, through platform::SerialPort: what the
// transports use where the native core is not loaded (tests against a pseudo-terminal, tools).
// It holds one port slot, like the native core, and runs every operation on one worker thread of
// its own, so a write waits behind a read that is still waiting for bytes.
namespace mivo::payments {

class TtyPaymentSerialOperations final : public PaymentSerialOperations {
  public:
    TtyPaymentSerialOperations();
    ~TtyPaymentSerialOperations() override;

    QCoro::Task<> open(QString port, std::uint32_t baud) override;
    QCoro::Task<QByteArray> read() override;
    QCoro::Task<> write(QByteArray bytes) override;
    QCoro::Task<> close() override;
    QCoro::Task<QStringList> ports() override;

  private:
    struct Slot {
        std::string name;
        platform::SerialPort connection;
    };
    struct ReadOutcome {
        QByteArray bytes;
        std::optional<std::string> error;
    };

    std::optional<Slot> slot_; // touched only on the worker thread
    QThreadPool worker_;       // last, so that it is drained before the slot goes
};

} // namespace mivo::payments
