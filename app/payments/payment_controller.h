#pragma once

#include "app/payments/file_payment_store.h"
#include "app/payments/payment_config.h"
#include "app/payments/payment_serial_operations.h"
#include "app/payments/payment_transaction.h"
#include "app/payments/payment_transport.h"
#include "app/payments/qibixx_protocol.h"
#include "app/support/clock.h"
#include "app/support/pending_completion.h"
#include "app/support/task_guard.h"
#include "app/support/timer_factory.h"

#include <QMetaObject>
#include <QObject>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// The one object through which the booth takes card payments at the Nayax reader. All terminal
// and journal work runs one step after another on a single chain of tasks on the UI thread, so
// that at most one step touches the terminal or the journal at a time, in arrival order, and
// each journal stage is on disk before the command it announces goes out. Faults turn the
// controller `unavailable`, or `needsReview` whenever money may have moved.
namespace mivo::payments {

// What the controller uses of the machine, injectable for tests.
struct PaymentControllerEnvironment {
    // The payment serial port; when none is given, the native core's over the boundary of its
    // library (NativeCoreLibrary::defaultPath()).
    std::shared_ptr<PaymentSerialOperations> serial;
    // The deadline, poll and reconnect timers, and the transports' own timers.
    std::shared_ptr<support::TimerFactory> timers;
    std::shared_ptr<const support::Clock> clock;
    // The ports a terminal search tries and the panel offers; when empty, the port list of a
    // fresh transport for the present adapter.
    std::function<QCoro::Task<QStringList>()> ports;
    // The maximum response time that the rehearsal's simulated reader reports; its own 30 s
    // when none is given.
    std::optional<std::chrono::seconds> rehearsalReaderResponseTime;
};

class PaymentController : public QObject {
    Q_OBJECT

  public:
    static constexpr std::chrono::milliseconds kWaferSetupDeadline{30000};
    static constexpr std::chrono::milliseconds kQibixxSetupDeadline{10000};
    static constexpr std::chrono::milliseconds kStatusPollInterval{2000};
    static constexpr std::chrono::milliseconds kReconnectStep{2000};
    static constexpr int kMaxReconnects = 3;
    static constexpr std::chrono::seconds kRehearsalPaymentTimeout{600};
    static constexpr std::chrono::seconds kMinimumCardWait{45};
    static constexpr std::chrono::seconds kDeliveryWindow{180};
    static constexpr std::chrono::seconds kMinimumSettlement{5};

    // On "mivobox/payments" in the application-support folder.
    static QCoro::Task<std::unique_ptr<PaymentController>>
    openDefault(std::optional<PaymentConfig> config = std::nullopt,
                PaymentControllerEnvironment environment = {});
    // Opens on a folder (with the rehearsal check when no configuration is given) and loads.
    static QCoro::Task<std::unique_ptr<PaymentController>>
    openInDirectory(std::filesystem::path folder,
                    std::optional<PaymentConfig> config = std::nullopt,
                    PaymentControllerEnvironment environment = {});

    ~PaymentController() override;

    QCoro::Task<> initialize();
    QCoro::Task<> checkConnection();
    QCoro::Task<std::optional<QString>> findTerminal();
    QCoro::Task<QStringList> availablePorts();
    QCoro::Task<> updateConfig(PaymentConfig next);
    QCoro::Task<> shutdown();
    void dispose();

    // Payments. requestPayment gives true when the terminal approved; it throws the price's
    // FormatError before any change when the price is not acceptable.
    QCoro::Task<bool> requestPayment(std::optional<PaymentOrder> order = std::nullopt,
                                     std::optional<std::int64_t> priceMinor = std::nullopt);
    QCoro::Task<> cancelPayment();
    // Only while approved (else StateError); ends when the terminal confirmed or a fault.
    QCoro::Task<> completeDelivery(std::optional<std::string> deliveryId = std::nullopt);
    QCoro::Task<> failDelivery();
    // The operator's release of needsReview, only with the terminal connected and idle.
    QCoro::Task<> acknowledgeReview(
        std::string reason =
            "Operator checked the terminal/account and resolved the transaction manually.");

    // The card wait, the delivery window and the settlement time for the present setup.
    std::chrono::milliseconds cardWait() const;
    std::chrono::milliseconds settlementTime() const;

    PaymentState state() const { return state_; }
    const std::string& message() const { return message_; }
    const PaymentConfig& config() const { return config_; }
    const std::optional<QibixxSetup>& setup() const { return setup_; }
    bool connected() const { return connected_; }
    bool readerIdle() const { return readerIdle_; }
    bool journalBlocked() const { return journalBlocked_; }
    bool searching() const { return searching_; }
    bool searchExhausted() const { return searchExhausted_; }
    const std::optional<std::filesystem::path>& rehearsalDirectory() const {
        return rehearsalDirectory_;
    }
    const std::optional<std::chrono::seconds>& paymentTimeoutOverride() const {
        return paymentTimeoutOverride_;
    }
    const std::vector<PaymentTransaction>& history() const { return history_; }
    const FilePaymentStore& store() const { return store_; }

    std::optional<PaymentTransaction> pendingTransaction() const;
    bool busy() const;
    bool canPay() const;
    std::string diagnostics() const;

  signals:
    // Any public field may have changed.
    void changed();

  private:
    using Link = support::PendingCompletion<std::monostate>;
    using Step = std::function<QCoro::Task<>()>;

    // What the controller holds in each phase. The phase is `state_`; the data beside it lives
    // in `phase_` and changes only in enter(), so that the fields that belong to a phase cannot
    // outlive it or appear without it.
    //
    // Nothing in flight: disabled, disconnected, ready, unavailable, and declined or cancelled
    // once the payment has closed.
    struct Settled {};
    // initializing: the setup handshake on the present connection.
    struct Connecting {
        // Completed when the handshake ends (ready or a fault); the connect waits for it.
        Link setupDone;
        // "D,2" and "D,READER,1" were sent during this handshake.
        bool masterEnableSent = false;
        bool readerEnableSent = false;
    };
    // A payment is open: waitingForCard, approved, completing, cancelling, and declined until
    // the reader returns to idle.
    struct Paying {
        // The latest record of the payment (on disk once requestSent is set).
        PaymentTransaction transaction;
        // What requestPayment gives: true once the terminal approved.
        support::PendingCompletion<bool> approval;
        // Awaited by completeDelivery and failDelivery; present while a settlement runs.
        std::optional<Link> settlement;
        // What the terminal and the booth have done so far in this payment.
        bool requestSent = false;
        bool vendSeen = false;
        bool cancelRequested = false;
        bool declineSeen = false;
        bool approvalSeen = false;
    };
    // needsReview: money may have moved; only the operator's acknowledgement leaves it.
    struct Reviewing {
        std::string reason;
        // The unfinished payment under review, if one is known.
        std::optional<PaymentTransaction> transaction;
    };
    using PhaseData = std::variant<Settled, Connecting, Paying, Reviewing>;

    // Where the controller is in its own life: loading happens once at opening, a shutdown ends
    // service until a settings change brings it back.
    enum class Lifecycle { opening, running, shutDown };

    PaymentController(FilePaymentStore store, std::optional<PaymentConfig> initialConfig,
                      std::optional<std::filesystem::path> rehearsal,
                      PaymentControllerEnvironment environment);

    QCoro::Task<> load();
    QCoro::Task<> runInitialize();
    QCoro::Task<> connectAndSetUp();
    QCoro::Task<> enqueue(Step step);
    QCoro::Task<> write(std::string command);
    QCoro::Task<> disconnectTransport();
    QCoro::Task<> receive(std::string line);
    QCoro::Task<> setupIdle(const QibixxMessage& message);
    QCoro::Task<> paymentLine(const QibixxMessage& message);
    QCoro::Task<> paymentResult(const QibixxMessage& message);
    QCoro::Task<> paymentIdle();
    QCoro::Task<> cancelStep(std::string reason);
    QCoro::Task<> revert(std::string reason);
    void finish(PaymentJournalStage stage, PaymentState state);
    void armSettlement(std::string faultText);
    // The payment's own settlement signal, made when none runs yet.
    Link settlementSignal();
    std::string newPaymentId() const;
    void onChunk(int generation, const QByteArray& chunk);
    void onLost(int generation);
    void connectionLost();
    void pollTick();
    void scheduleReconnect();
    void reconnectFired();
    void arm(std::chrono::milliseconds duration, Step action);
    void cancelDeadline();
    void stopPoll();
    void cancelReconnect();
    // The one place where the phase changes: to `state` with the data it holds, the message
    // replaced when a text is given, listeners notified; then the signals of the phase left are
    // settled, once the new phase is in place.
    void enter(PaymentState state, PhaseData data, std::optional<std::string> text = std::nullopt);
    // A change of state within the present phase's data (a payment moving on).
    void enter(PaymentState state, std::optional<std::string> text = std::nullopt);
    // Completes what waits on a phase that has been left: the payment's result (false, when
    // not yet given), its settlement and the setup handshake.
    static void settle(PhaseData& left);
    static bool holds(PaymentState state, const PhaseData& data);
    Paying* paying() { return std::get_if<Paying>(&phase_); }
    Connecting* connecting() { return std::get_if<Connecting>(&phase_); }
    // The latest record of the open payment, in a payment or under review; null when none.
    PaymentTransaction* openRecord();
    const PaymentTransaction* openRecord() const;
    void notify();
    // Appends to the journal and the history; record() also makes it the open payment's latest.
    void journal(const PaymentTransaction& transaction);
    void record(const PaymentTransaction& transaction);
    void problem(const std::string& text, bool review = false);
    void checkRehearsalConfig(const PaymentConfig& config) const;
    bool simulatedPayments() const { return config_.simulation || rehearsalDirectory_; }
    bool shutDown() const { return lifecycle_ == Lifecycle::shutDown; }
    bool searchWanted() const;
    std::unique_ptr<PaymentTransport> makeTransport() const;

    FilePaymentStore store_;
    const std::optional<PaymentConfig> initialConfig_;
    std::optional<std::chrono::seconds> paymentTimeoutOverride_;
    PaymentControllerEnvironment environment_;

    PaymentState state_ = PaymentState::disabled;
    PhaseData phase_;
    Lifecycle lifecycle_ = Lifecycle::opening;
    std::string message_;
    PaymentConfig config_;
    std::optional<QibixxSetup> setup_;
    bool connected_ = false;
    bool readerIdle_ = false;
    bool journalBlocked_ = false;
    bool searching_ = false;
    bool searchExhausted_ = false;
    std::optional<std::filesystem::path> rehearsalDirectory_;

    std::unique_ptr<PaymentTransport> transport_;
    std::vector<QMetaObject::Connection> subscription_;
    QibixxLineDecoder decoder_;
    std::vector<PaymentTransaction> history_;
    Link queue_;
    // The running initialization, which later callers share.
    std::optional<Link> initializeTask_;
    std::unique_ptr<support::RepeatingTimer> deadlineTimer_;
    std::unique_ptr<support::RepeatingTimer> pollTimer_;
    std::unique_ptr<support::RepeatingTimer> reconnectTimer_;
    int reconnectAttempts_ = 0;
    int deadlineGeneration_ = 0;
    int connectionGeneration_ = 0;
    // Operations in flight across phases, not phases of their own.
    bool pollInFlight_ = false;
    bool savingConfig_ = false;
    bool checkingConnection_ = false;
    // Steps that outlive a call (chain steps, reconnects, searches) hold its tickets: they go
    // stale when a shutdown ends, and for good when the controller is disposed or destroyed.
    support::TaskGuard guard_;
};

} // namespace mivo::payments
