#pragma once

#include "app/payments/payment_transport.h"

#include <QByteArray>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

// The Waferstar adapter and a Nayax reader behind it, played in memory: it answers the MDB
// commands that the Waferstar transport writes with the adapter's hex lines, remembers the price
// of the pending vend, and approves, declines, ends or resets only when told to. Nothing in it
// ever approves a vend by itself.
namespace mivo::payments {

class WaferSimulatedTransport : public PaymentTransport {
    Q_OBJECT

  public:
    static constexpr char kDefaultIdentity[] = "NYX133626237422DMX - 2011  ";
    static constexpr char kSimulatedPort[] = "SIMULATED";
    static constexpr std::chrono::seconds kReaderResponseTime{30};

    // `identity`: manufacturer code (3), serial number (12) and model number (12).
    explicit WaferSimulatedTransport(std::string identity = kDefaultIdentity,
                                     QObject* parent = nullptr);

    // The port name is ignored.
    QCoro::Task<> open(QString port) override;
    QCoro::Task<> write(QByteArray bytes) override;
    QCoro::Task<> close() override;
    QCoro::Task<QStringList> availablePorts() override;

    // VEND APPROVED for the pending price; throws StateError when no vend is pending.
    void approve();
    virtual void decline();
    virtual void endSession();
    void resetReader();
    // As if the adapter's cable were pulled.
    virtual void disconnect();

    // Reader data: with `activity` an unchecksummed activity line (10 ...), otherwise the bytes
    // and their checksum.
    void emitData(const QByteArray& bytes, bool activity);
    // One adapter line in two chunks; nothing while closed.
    void emitLine(const QByteArray& bytes);

    // The maximum response time that the reader's config data reports (0 to 255 s; 30 s unless
    // set), so that the booth's deadlines can be tried against a slower reader.
    void setReaderResponseTime(std::chrono::seconds seconds);

    bool isOpen() const { return isOpen_; }
    const std::optional<int>& pendingVendPrice() const { return pendingVendPrice_; }

  private:
    void answer(const QByteArray& command);

    const std::string identity_;
    bool isOpen_ = false;
    int responseSeconds_ = static_cast<int>(kReaderResponseTime.count());
    std::optional<int> pendingVendPrice_;
};

} // namespace mivo::payments
