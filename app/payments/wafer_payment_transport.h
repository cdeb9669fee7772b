#pragma once

#include "app/payments/payment_transport.h"
#include "app/payments/qibixx_protocol.h"
#include "app/payments/wafer_line.h"
#include "app/support/pending_completion.h"
#include "app/support/timer_factory.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

// The Waferstar MDB-RS232 adapter: the booth is the vending machine controller of an MDB bus on
// which the card reader is cashless device 1. This transport takes the controller's Qibixx
// command lines, runs them as MDB commands one at a time on the inner transport (the serial port
// at 9600 baud, or the rehearsal), and reports the reader's answers and events back as Qibixx
// status lines, so that the controller cannot tell the adapters apart. Close it (and wait) before
// dropping it.
namespace mivo::payments {

class WaferPaymentTransport final : public PaymentTransport {
    Q_OBJECT

  public:
    static constexpr std::chrono::milliseconds kReplyWait{5000};

    struct Options {
        // A reader check without payments: no READER ENABLE, no vend requests.
        bool checkOnly = false;
        // Read-only recovery: only status queries, and the reader is never set up.
        bool reviewRecovery = false;
    };

    // `timers` times the reply wait of each command; the Qt event loop's when none is given.
    WaferPaymentTransport(std::unique_ptr<PaymentTransport> inner, Options options,
                          std::shared_ptr<support::TimerFactory> timers = nullptr,
                          QObject* parent = nullptr);
    ~WaferPaymentTransport() override;

    QCoro::Task<> open(QString port) override;
    // One Qibixx command line; completes when its MDB exchange is done.
    QCoro::Task<> write(QByteArray bytes) override;
    QCoro::Task<> close() override;
    QCoro::Task<QStringList> availablePorts() override;

    // Read-outs for the controller's diagnostics.
    bool reviewRecovery() const { return options_.reviewRecovery; }
    const QString& statusText() const { return statusText_; }

    const std::string& stateText() const { return stateText_; }
    const QString& readerLabel() const { return readerLabel_; }
    const std::optional<QibixxSetup>& readerSetup() const { return readerSetup_; }
    std::uint32_t featureBits() const { return featureBits_; }
    bool isFailed() const { return failed_; }

  private:
    using Accepts = std::function<bool(const MdbBytes&)>;
    using Reply = support::PendingCompletion<MdbBytes>;
    using ChainLink = support::PendingCompletion<std::monostate>;

    QCoro::Task<MdbBytes> command(MdbBytes bytes, Accepts accepts = {});
    QCoro::Task<MdbBytes> exchange(MdbBytes bytes, Accepts accepts);
    QCoro::Task<> statusQuery();
    QCoro::Task<> configure();
    QCoro::Task<> requestVend(const std::string& text);
    QCoro::Task<> settle(bool success);
    QCoro::Task<> cancel();
    QCoro::Task<> endSession();
    // A follow-up that a reader event started: nobody waits for it, its failure ends the
    // transport.
    QCoro::Task<> followUp(bool cancelling);

    void receive(const QByteArray& chunk);
    void handleLine(const std::string& line);
    void handleEvents(const MdbBytes& data);
    void settleReply(const MdbBytes& data);
    void fail(const QString& message);
    // "d,STATUS," + text, and the setup when asked for and known.
    void emitStatus(const std::string& text, bool withSetup);

    bool vendOpen() const { return pendingPriceMinor_.has_value(); }
    std::optional<int> knownLevel() const;
    std::optional<std::int64_t> minorUnits(std::uint32_t mdbAmount) const;

    std::unique_ptr<PaymentTransport> inner_;
    const Options options_;
    std::shared_ptr<support::TimerFactory> timers_;

    std::string stateText_ = "INIT";
    QString statusText_ = QStringLiteral("Waferstar MDB-RS232: waiting for reader setup.");
    QString readerLabel_;
    std::optional<QibixxSetup> readerSetup_;
    std::optional<MdbBytes> readerIdentity_;
    std::uint32_t featureBits_ = 0;
    std::optional<std::int64_t> pendingPriceMinor_;
    std::optional<std::int64_t> pendingProductId_;
    bool opened_ = false;
    bool failed_ = false;
    bool configuring_ = false;
    bool configured_ = false;
    bool alwaysIdle_ = false;
    bool readerReset_ = false;
    bool vendApproved_ = false;
    bool sessionEnding_ = false;
    bool cancelSent_ = false;
    ChainLink commandChain_;
    std::optional<Reply> waitingReply_;
    Accepts replyAccepts_;
    QibixxLineDecoder decoder_;
};

} // namespace mivo::payments
