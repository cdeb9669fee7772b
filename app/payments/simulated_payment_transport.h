#pragma once

#include "app/payments/payment_transport.h"

#include <string>

// An in-memory Qibixx adapter that answers the dialect's commands with canned status lines. It
// never approves a vend: a vend stays open until it is cancelled or ended.
namespace mivo::payments {

class SimulatedPaymentTransport final : public PaymentTransport {
    Q_OBJECT

  public:
    static constexpr char kSimulatedSetup[] = "3,1203,1,2,30,13,1";
    static constexpr char kSimulatedPort[] = "SIMULATED";

    using PaymentTransport::PaymentTransport;

    // The port name is ignored; never fails.
    QCoro::Task<> open(QString port) override;
    QCoro::Task<> write(QByteArray bytes) override;
    QCoro::Task<> close() override;
    QCoro::Task<QStringList> availablePorts() override;

    // The terminal goes idle by itself.
    void idle();
    // Delivers one status line in three chunks, the last a lone line feed, so that the listener
    // always has to join the pieces of a line.
    void emitLine(const std::string& line);

    const std::string& terminalState() const { return terminalState_; }
    bool isOpen() const { return isOpen_; }

  private:
    void answer(const std::string& command);

    std::string terminalState_ = "INIT";
    bool isOpen_ = false;
};

} // namespace mivo::payments
