#pragma once

#include "app/payments/payment_serial_operations.h"
#include "app/payments/payment_transport.h"
#include "app/support/pending_completion.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

// Bytes over the process's payment serial port, unchanged and without framing: 115200 baud for
// the Qibixx adapter, 9600 for the Waferstar adapter (under its transport).
namespace mivo::payments {

class SerialPaymentTransport final : public PaymentTransport {
    Q_OBJECT

  public:
    static constexpr std::uint32_t kQibixxBaud = 115200;
    static constexpr std::uint32_t kWaferBaud = 9600;

    SerialPaymentTransport(std::shared_ptr<PaymentSerialOperations> port, std::uint32_t baudRate,
                           QObject* parent = nullptr);
    ~SerialPaymentTransport() override;

    QCoro::Task<> open(QString port) override;
    QCoro::Task<> write(QByteArray bytes) override;
    // Returns only after the read loop has ended.
    QCoro::Task<> close() override;
    QCoro::Task<QStringList> availablePorts() override;

    std::uint32_t baudRate() const { return baudRate_; }
    bool isOpen() const { return isOpen_; }

  private:
    using LoopEnd = support::PendingCompletion<std::monostate>;

    QCoro::Task<> readLoop(std::shared_ptr<PaymentSerialOperations> port, LoopEnd end);

    std::shared_ptr<PaymentSerialOperations> port_;
    const std::uint32_t baudRate_;
    bool isOpen_ = false;
    std::optional<LoopEnd> readTask_; // settles when the running read loop has ended
};

} // namespace mivo::payments
