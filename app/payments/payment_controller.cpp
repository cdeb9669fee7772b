#include "app/payments/payment_controller.h"

#include "app/design/errors.h"
#include "app/payments/native_payment_serial_operations.h"
#include "app/payments/serial_payment_transport.h"
#include "app/payments/wafer_payment_transport.h"
#include "app/payments/wafer_rehearsal_transport.h"
#include "platform/known_folders.h"

#include <QTimer>
#include <exception>

namespace mivo::payments {

namespace {

constexpr std::chrono::milliseconds kForever{-1};

constexpr char kOperationFailed[] =
    "Payment operation failed; verify the terminal transaction before continuing.";
constexpr char kCouldNotConnect[] = "Could not connect to the payment terminal.";
constexpr char kInitTimedOut[] = "Payment terminal initialization timed out.";
constexpr char kMalformed[] = "Malformed payment terminal response.";
constexpr char kRejected[] = "Payment terminal rejected a command.";
constexpr char kUnexpectedCommandState[] = "Unexpected terminal command state.";
constexpr char kRestartedDuringPayment[] =
    "Terminal restarted during a payment; its financial outcome needs review.";
constexpr char kReaderRestarted[] = "Payment reader restarted; reconnecting.";
constexpr char kLost[] = "Payment terminal disconnected; any active payment must be reviewed.";
constexpr char kReconnecting[] = "Payment terminal disconnected; reconnecting.";
constexpr char kDisconnected[] = "Payment terminal is disconnected.";
constexpr char kSimulationUnavailable[] = "Simulated payments are unavailable in release builds.";
constexpr char kRehearsalPortRequired[] = "Wafer rehearsal requires the WAFER-SIMULATOR port.";
constexpr char kChecking[] = "Checking Nayax reader configuration.";
constexpr char kReady[] =
    "Nayax ready; CZK, selection-first and failed-delivery restoration supported.";
constexpr char kVerifyCore[] =
    "Reader connected. Verify merchant activation, CZK, selection-first, vend success/failure "
    "handling and the 300-second vend-result timeout in Nayax Core before enabling live "
    "payments.";
constexpr char kJournalUnsaved[] =
    "Payment journal could not be saved; preserve it and verify the terminal/account.";
constexpr char kResolveFirst[] = "Resolve the current payment before changing payment settings.";
constexpr char kPaymentWhileSaving[] = "Terminal reported a payment while settings were changing.";
constexpr char kSettingsUnsaved[] = "Payment settings could not be saved.";
constexpr char kSettingsChangedInReview[] =
    "Payment settings changed while an unexpected terminal transaction needed review.";
constexpr char kReaderCheckPassed[] = "Reader check passed; payments remain disabled.";
constexpr char kAppClosed[] = "App closed with an unfinished payment; check the terminal/account.";
constexpr char kRehearsalLine[] = "Wafer rehearsal • simulated payments only.";
constexpr char kReviewRecoveryText[] =
    "Wafer cannot read transaction state after reconnect. Check the payment in Nayax Core, then "
    "power-cycle the reader while connected here. A fresh reader reset must be observed before "
    "acknowledging review.";

// A one-shot timer made of a periodic one: the action runs once, from the event loop rather
// than inside the tick, so that it may drop the timer.
std::unique_ptr<support::RepeatingTimer> startOnce(support::TimerFactory& timers, QObject* context,
                                                   std::chrono::milliseconds duration,
                                                   std::function<void()> action) {
    auto fired = std::make_shared<bool>(false);
    return timers.startRepeating(duration, [fired, context, action = std::move(action)] {
        if (*fired) {
            return;
        }
        *fired = true;
        QTimer::singleShot(0, context, action);
    });
}

} // namespace

PaymentController::PaymentController(FilePaymentStore store,
                                     std::optional<PaymentConfig> initialConfig,
                                     std::optional<std::filesystem::path> rehearsal,
                                     PaymentControllerEnvironment environment)
    : store_(std::move(store)), initialConfig_(std::move(initialConfig)),
      environment_(std::move(environment)),
      config_(initialConfig_ ? *initialConfig_ : PaymentConfig::defaults()),
      rehearsalDirectory_(std::move(rehearsal)) {
    if (!environment_.timers) {
        environment_.timers = std::make_shared<support::QtTimerFactory>();
    }
    if (!environment_.clock) {
        environment_.clock = std::make_shared<support::SystemClock>();
    }
    if (!environment_.serial) {
        environment_.serial = std::make_shared<NativePaymentSerialOperations>();
    }
    if (rehearsalDirectory_) {
        paymentTimeoutOverride_ = kRehearsalPaymentTimeout;
    }
    queue_.complete({});
}

PaymentController::~PaymentController() {
    *alive_ = false;
    for (const auto& connection : subscription_) {
        QObject::disconnect(connection);
    }
    // Nobody is left to settle what callers wait for: a payment not confirmed by now counts as
    // not approved (the journal keeps it open for review at the next start).
    completePayment(false);
    completeSettlement();
    if (initCompleter_) {
        Link completing = *initCompleter_;
        completing.complete({});
    }
}

QCoro::Task<std::unique_ptr<PaymentController>>
PaymentController::openDefault(std::optional<PaymentConfig> config,
                               PaymentControllerEnvironment environment) {
    const platform::KnownFolders folders;
    std::filesystem::path folder = FilePaymentStore::defaultDirectory(folders);
    QCoro::Task<std::unique_ptr<PaymentController>> opening =
        openInDirectory(std::move(folder), std::move(config), std::move(environment));
    std::unique_ptr<PaymentController> controller = co_await opening;
    co_return controller;
}

QCoro::Task<std::unique_ptr<PaymentController>>
PaymentController::openInDirectory(std::filesystem::path folder,
                                   std::optional<PaymentConfig> config,
                                   PaymentControllerEnvironment environment) {
    FilePaymentStore store(folder);
    std::optional<std::filesystem::path> rehearsal;
    if (!config && std::filesystem::exists(folder / kRehearsalMarkerFileName)) {
        bool allClosed = false;
        try {
            allClosed = unfinishedPayments(store.loadJournal()).empty();
        } catch (const std::exception&) {
            allClosed = false; // a damaged journal is reviewed in the main folder
        }
        if (allClosed) {
            rehearsal = folder / kRehearsalFolderName;
            FilePaymentStore rehearsalStore(*rehearsal);
            if (!std::filesystem::exists(rehearsalStore.settingsFile())) {
                const PaymentConfig copy = store.loadConfig().copyWith(
                    kRehearsalPort, false, false, PaymentAdapter::wafer, false);
                std::filesystem::create_directories(*rehearsal);
                rehearsalStore.saveConfig(copy);
            }
            store = rehearsalStore;
        }
    }
    std::unique_ptr<PaymentController> controller(new PaymentController(
        std::move(store), std::move(config), std::move(rehearsal), std::move(environment)));
    QCoro::Task<> loading = controller->load();
    co_await loading;
    co_return controller;
}

QCoro::Task<> PaymentController::load() {
    if (loaded_) {
        co_return;
    }
    if (loadTask_) {
        const Link running = *loadTask_;
        co_await running.wait(kForever);
        co_return;
    }
    loadTask_ = Link();
    try {
        config_ = initialConfig_ ? *initialConfig_ : store_.loadConfig();
        config_.validate();
        std::vector<PaymentTransaction> journal = store_.loadJournal();
        history_.insert(history_.end(), journal.begin(), journal.end());
        const std::vector<PaymentTransaction> unfinished = unfinishedPayments(journal);
        if (unfinished.size() > 1) {
            journalBlocked_ = true;
            reviewMessage_ = kMultipleUnfinishedReviewText;
        } else if (unfinished.size() == 1) {
            transaction_ = unfinished.front();
            reviewMessage_ = kEarlierPaymentReviewText;
        }
        if (reviewMessage_) {
            setState(PaymentState::needsReview, *reviewMessage_);
        } else {
            setState(config_.enabled ? PaymentState::disconnected : PaymentState::disabled);
        }
    } catch (const std::exception&) {
        journalBlocked_ = true;
        reviewMessage_ = kDamagedStorageReviewText;
        setState(PaymentState::needsReview, *reviewMessage_);
    }
    loaded_ = true;
    Link done = *loadTask_;
    done.complete({});
}

std::optional<PaymentTransaction> PaymentController::pendingTransaction() const {
    if (transaction_ && !transaction_->isClosed()) {
        return transaction_;
    }
    return std::nullopt;
}

bool PaymentController::busy() const {
    switch (state_) {
    case PaymentState::initializing:
    case PaymentState::waitingForCard:
    case PaymentState::approved:
    case PaymentState::completing:
    case PaymentState::cancelling:
        return true;
    default:
        return savingConfig_;
    }
}

bool PaymentController::canPay() const {
    const bool unverifiedLiveWafer = config_.adapter == PaymentAdapter::wafer &&
                                     !config_.simulation && !rehearsalDirectory_ &&
                                     !config_.coreSettingsVerified;
    const bool payableState = state_ == PaymentState::ready || state_ == PaymentState::declined ||
                              state_ == PaymentState::cancelled;
    return config_.enabled && !savingConfig_ && !shutDown_ && !unverifiedLiveWafer && connected_ &&
           readerIdle_ && setup_ && !pendingTransaction() && payableState;
}

std::string PaymentController::diagnostics() const {
    std::string text = message_;
    if (const auto* wafer = dynamic_cast<const WaferPaymentTransport*>(transport_.get())) {
        text += "\n";
        text += wafer->reviewRecovery() ? std::string(kReviewRecoveryText)
                                        : wafer->statusText().toStdString();
    }
    if (rehearsalDirectory_) {
        text = std::string(kRehearsalLine) + "\n" + text;
    }
    return text;
}

bool PaymentController::searchWanted() const {
    return config_.enabled && !config_.simulation && !rehearsalDirectory_ && !searching_ &&
           !shutDown_ && !journalBlocked_ && !setup_ && !pendingTransaction() &&
           state_ != PaymentState::needsReview;
}

void PaymentController::setState(PaymentState state, std::optional<std::string> text) {
    state_ = state;
    if (text) {
        message_ = std::move(*text);
    }
    notify();
}

void PaymentController::notify() {
    if (!disposed_) {
        emit changed();
    }
}

QCoro::Task<> PaymentController::enqueue(Step step) {
    const Link previous = queue_;
    Link mine;
    queue_ = mine;
    const std::shared_ptr<bool> alive = alive_;
    co_await previous.wait(kForever);
    if (*alive) {
        bool failed = false;
        try {
            QCoro::Task<> running = step();
            co_await running;
        } catch (const std::exception&) {
            failed = true;
        }
        if (failed && *alive) {
            problem(kOperationFailed);
        }
    }
    mine.complete({});
}

void PaymentController::arm(std::chrono::milliseconds duration, Step action) {
    cancelDeadline();
    const int generation = deadlineGeneration_;
    deadlineTimer_ = startOnce(*environment_.timers, this, duration,
                               [this, generation, action = std::move(action)] {
                                   enqueue([this, generation, action]() -> QCoro::Task<> {
                                       if (generation == deadlineGeneration_ && !shutDown_) {
                                           QCoro::Task<> acting = action();
                                           co_await acting;
                                       }
                                   });
                               });
}

void PaymentController::cancelDeadline() {
    ++deadlineGeneration_;
    deadlineTimer_.reset();
}

void PaymentController::stopPoll() {
    pollTimer_.reset();
}

void PaymentController::cancelReconnect() {
    reconnectTimer_.reset();
}

void PaymentController::record(const PaymentTransaction& transaction) {
    store_.append(transaction);
    transaction_ = transaction;
    history_.push_back(transaction);
}

void PaymentController::problem(const std::string& text, bool review) {
    cancelDeadline();
    if (pendingTransaction() || state_ == PaymentState::needsReview || journalBlocked_) {
        reviewMessage_ = text;
        if (pendingTransaction() && !journalBlocked_) {
            try {
                record(transaction_->next(PaymentJournalStage::unresolved, std::nullopt, text,
                                          environment_.clock->now()));
            } catch (const std::exception&) {
                journalBlocked_ = true;
                reviewMessage_ = kJournalUnsaved;
            }
        }
        setState(PaymentState::needsReview, *reviewMessage_);
    } else if (!review && !text.starts_with("Terminal reported") &&
               text.find("unexpected active payment") == std::string::npos) {
        setState(PaymentState::unavailable, text);
    } else {
        // The terminal did something that no request explains: keep a record of it for review.
        const auto now = environment_.clock->now();
        PaymentTransaction unsolicited;
        unsolicited.id =
            "unsolicited-" + std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(
                                                now.time_since_epoch())
                                                .count());
        unsolicited.priceMinor = config_.priceMinor;
        unsolicited.productId = config_.productId;
        unsolicited.stage = PaymentJournalStage::unresolved;
        unsolicited.updatedAt = now;
        unsolicited.simulation = simulatedPayments();
        unsolicited.reason = text;
        try {
            record(unsolicited);
        } catch (const std::exception&) {
            journalBlocked_ = true;
        }
        reviewMessage_ = text;
        setState(PaymentState::needsReview, text);
    }
    completePayment(false);
    completeSettlement();
    if (initCompleter_) {
        Link completing = *initCompleter_;
        completing.complete({});
    }
}

void PaymentController::checkRehearsalConfig(const PaymentConfig& config) const {
    if (rehearsalDirectory_ && (config.adapter != PaymentAdapter::wafer ||
                                config.port != kRehearsalPort || config.simulation)) {
        throw design::StateError(kRehearsalPortRequired);
    }
}

std::unique_ptr<PaymentTransport> PaymentController::makeTransport() const {
    const bool reviewRecovery = pendingTransaction() || state_ == PaymentState::needsReview;
    if (rehearsalDirectory_) {
        auto rehearsal = std::make_unique<WaferRehearsalTransport>(
            *rehearsalDirectory_, environment_.timers, environment_.clock);
        if (environment_.rehearsalReaderResponseTime) {
            rehearsal->setReaderResponseTime(*environment_.rehearsalReaderResponseTime);
        }
        return std::make_unique<WaferPaymentTransport>(
            std::move(rehearsal), WaferPaymentTransport::Options{!config_.enabled, reviewRecovery},
            environment_.timers);
    }
    if (config_.adapter == PaymentAdapter::wafer) {
        auto serial = std::make_unique<SerialPaymentTransport>(environment_.serial,
                                                               SerialPaymentTransport::kWaferBaud);
        return std::make_unique<WaferPaymentTransport>(
            std::move(serial),
            WaferPaymentTransport::Options{!config_.enabled || !config_.coreSettingsVerified,
                                           reviewRecovery},
            environment_.timers);
    }
    return std::make_unique<SerialPaymentTransport>(environment_.serial,
                                                    SerialPaymentTransport::kQibixxBaud);
}

QCoro::Task<> PaymentController::write(std::string command) {
    if (!connected_ || !transport_) {
        throw design::StateError(kDisconnected);
    }
    const QByteArray bytes = QByteArray::fromStdString(qibixx::commandLine(command));
    QCoro::Task<> writing = transport_->write(bytes);
    co_await writing;
}

QCoro::Task<> PaymentController::initialize() {
    if (initializeTask_) {
        const Link running = *initializeTask_;
        co_await running.wait(kForever);
        co_return;
    }
    Link mine;
    initializeTask_ = mine;
    const std::shared_ptr<bool> alive = alive_;
    std::exception_ptr error;
    try {
        QCoro::Task<> running = runInitialize();
        co_await running;
    } catch (...) {
        error = std::current_exception();
    }
    if (!*alive) {
        co_return;
    }
    initializeTask_.reset();
    if (error) {
        mine.fail(error);
    } else {
        mine.complete({});
    }
    if (searchWanted()) {
        [](PaymentController* self, std::shared_ptr<bool> alive) -> QCoro::Task<> {
            try {
                QCoro::Task<std::optional<QString>> searching = self->findTerminal();
                co_await searching;
            } catch (const std::exception&) {
                // A search started by itself has nobody to tell; its states say enough.
            }
            (void)alive;
        }(this, alive_);
    }
    if (error) {
        std::rethrow_exception(error);
    }
}

QCoro::Task<> PaymentController::runInitialize() {
    QCoro::Task<> loading = load();
    co_await loading;
    if (shutDown_ || journalBlocked_) {
        co_return;
    }
    const bool open = pendingTransaction().has_value();
    if (!config_.enabled && !open && !checkingConnection_) {
        setState(PaymentState::disabled);
        co_return;
    }
    if (connected_ && open) {
        QCoro::Task<> step = enqueue([this]() -> QCoro::Task<> {
            QCoro::Task<> writing = write(qibixx::kStatus);
            co_await writing;
        });
        co_await step;
        co_return;
    }
    if (connected_ && (canPay() || busy())) {
        co_return;
    }
    if (transport_ || !subscription_.empty()) {
        QCoro::Task<> disconnecting = disconnectTransport();
        co_await disconnecting;
        if (shutDown_) {
            co_return;
        }
    }
    if (config_.simulation) {
        setState(PaymentState::unavailable, kSimulationUnavailable);
        co_return;
    }
    bool failed = false;
    try {
        QCoro::Task<> connecting = connectAndSetUp();
        co_await connecting;
    } catch (const std::exception&) {
        failed = true;
    }
    if (failed) {
        problem(kCouldNotConnect);
    }
}

QCoro::Task<> PaymentController::connectAndSetUp() {
    config_.validate();
    checkRehearsalConfig(config_);
    transport_ = makeTransport();
    decoder_ = QibixxLineDecoder();
    masterEnableSent_ = false;
    readerEnableSent_ = false;
    setup_.reset();
    readerIdle_ = false;
    const int generation = ++connectionGeneration_;
    PaymentTransport* transport = transport_.get();
    subscription_.push_back(
        connect(transport, &PaymentTransport::received, this,
                [this, generation](const QByteArray& chunk) { onChunk(generation, chunk); }));
    subscription_.push_back(connect(transport, &PaymentTransport::failed, this,
                                    [this, generation](const QString&) { onLost(generation); }));
    subscription_.push_back(connect(transport, &PaymentTransport::ended, this,
                                    [this, generation] { onLost(generation); }));
    const QString port = QString::fromStdString(config_.port);
    QCoro::Task<> opening = transport->open(port);
    co_await opening;
    if (shutDown_) {
        // The shutdown waits for this attempt, then closes what it opened.
        co_return;
    }
    connected_ = true;
    pollTimer_ = environment_.timers->startRepeating(kStatusPollInterval, [this] { pollTick(); });
    if (pendingTransaction() || state_ == PaymentState::needsReview) {
        QCoro::Task<> writing = write(qibixx::kStatus);
        co_await writing;
        co_return;
    }
    Link completer;
    initCompleter_ = completer;
    setState(PaymentState::initializing, kChecking);
    arm(config_.adapter == PaymentAdapter::wafer ? kWaferSetupDeadline : kQibixxSetupDeadline,
        [this]() -> QCoro::Task<> {
            problem(kInitTimedOut);
            co_return;
        });
    QCoro::Task<> writing = write(qibixx::kStatus);
    co_await writing;
    co_await completer.wait(kForever);
}

void PaymentController::onChunk(int generation, const QByteArray& chunk) {
    if (generation != connectionGeneration_) {
        return;
    }
    std::vector<std::string> lines;
    try {
        lines = decoder_.add(chunk.toStdString());
    } catch (const std::exception&) {
        enqueue([this, generation]() -> QCoro::Task<> {
            if (generation == connectionGeneration_) {
                problem(kMalformed, state_ != PaymentState::initializing);
            }
            co_return;
        });
        return;
    }
    for (std::string& line : lines) {
        enqueue([this, generation, line = std::move(line)]() -> QCoro::Task<> {
            if (generation == connectionGeneration_) {
                QCoro::Task<> receiving = receive(line);
                co_await receiving;
            }
        });
    }
}

void PaymentController::onLost(int generation) {
    if (generation != connectionGeneration_) {
        return;
    }
    enqueue([this, generation]() -> QCoro::Task<> {
        if (generation == connectionGeneration_) {
            connectionLost();
        }
        co_return;
    });
}

void PaymentController::connectionLost() {
    connected_ = false;
    readerIdle_ = false;
    stopPoll();
    problem(kLost);
    if (!pendingTransaction() && !journalBlocked_) {
        setState(PaymentState::disconnected, kReconnecting);
    }
    scheduleReconnect();
}

void PaymentController::pollTick() {
    if (!connected_ || pollInFlight_ || shutDown_) {
        return;
    }
    pollInFlight_ = true;
    enqueue([this]() -> QCoro::Task<> {
        struct ClearFlag {
            bool& flag;
            ~ClearFlag() { flag = false; }
        } clear{pollInFlight_};
        if (connected_ && !shutDown_) {
            QCoro::Task<> writing = write(qibixx::kStatus);
            co_await writing;
        }
    });
}

void PaymentController::scheduleReconnect() {
    if (shutDown_ || !config_.enabled || pendingTransaction() || journalBlocked_ ||
        state_ == PaymentState::needsReview || reconnectAttempts_ >= kMaxReconnects) {
        return;
    }
    cancelReconnect();
    ++reconnectAttempts_;
    reconnectTimer_ = startOnce(*environment_.timers, this, kReconnectStep * reconnectAttempts_,
                                [this] { reconnectFired(); });
}

void PaymentController::reconnectFired() {
    reconnectTimer_.reset();
    if (shutDown_ || pendingTransaction() || state_ == PaymentState::needsReview) {
        return;
    }
    [](PaymentController* self, std::shared_ptr<bool> alive) -> QCoro::Task<> {
        try {
            QCoro::Task<> initializing = self->initialize();
            co_await initializing;
        } catch (const std::exception&) {
            // Its fault rule has set the state already.
        }
        if (*alive && (self->state_ == PaymentState::disconnected ||
                       self->state_ == PaymentState::unavailable)) {
            self->scheduleReconnect();
        }
    }(this, alive_);
}

QCoro::Task<> PaymentController::disconnectTransport() {
    cancelReconnect();
    ++connectionGeneration_;
    cancelDeadline();
    stopPoll();
    connected_ = false;
    readerIdle_ = false;
    setup_.reset();
    for (const auto& connection : subscription_) {
        QObject::disconnect(connection);
    }
    subscription_.clear();
    std::unique_ptr<PaymentTransport> transport = std::move(transport_);
    if (transport) {
        try {
            QCoro::Task<> closing = transport->close();
            co_await closing;
        } catch (const std::exception&) {
            // The connection is given up either way.
        }
    }
}

QCoro::Task<> PaymentController::receive(std::string line) {
    if (shutDown_) {
        co_return;
    }
    const bool initializing = state_ == PaymentState::initializing;
    std::optional<QibixxMessage> parsed;
    try {
        parsed = QibixxMessage::parse(line);
    } catch (const design::FormatError& error) {
        problem(error.what(), !initializing);
        co_return;
    }
    if (!parsed) {
        co_return;
    }
    const QibixxMessage message = *parsed;
    if (message.setup) {
        setup_ = message.setup;
    }
    const bool open = pendingTransaction().has_value();
    if (message.error) {
        if (initializing && !open && !masterEnableSent_) {
            masterEnableSent_ = true;
            QCoro::Task<> writing = write(qibixx::kMasterOn);
            co_await writing;
        } else {
            problem(kRejected, !initializing);
        }
        co_return;
    }
    if (message.state == "ALREADY_ON") {
        if (initializing && !open) {
            QCoro::Task<> writing = write(qibixx::kStatus);
            co_await writing;
        } else {
            problem(kUnexpectedCommandState);
        }
        co_return;
    }
    readerIdle_ = message.state == "IDLE";
    if (state_ == PaymentState::needsReview) {
        notify();
        co_return;
    }
    if (message.setup && open) {
        // The status answers carry the setup throughout a payment; only a setup that no longer
        // takes the payment's price ends the line here.
        try {
            message.setup->validateForPayment(transaction_->priceMinor);
        } catch (const design::FormatError& error) {
            problem(error.what());
            co_return;
        }
    }
    if (message.state == "INIT" || message.state == "RESET") {
        if (open) {
            problem(kRestartedDuringPayment);
        } else if (!initializing) {
            setState(PaymentState::disconnected, kReaderRestarted);
            scheduleReconnect();
        } else if (masterEnableSent_) {
            if (message.state == "INIT" && !readerEnableSent_) {
                readerEnableSent_ = true;
                QCoro::Task<> writing = write(qibixx::kReaderEnable);
                co_await writing;
            }
        } else {
            masterEnableSent_ = true;
            QCoro::Task<> writing = write(qibixx::kMasterOn);
            co_await writing;
        }
        co_return;
    }
    if (message.state == "VEND" || message.state == "CREDIT" || message.state == "RESULT") {
        QCoro::Task<> handling = paymentLine(message);
        co_await handling;
        co_return;
    }
    if (message.state == "IDLE") {
        QCoro::Task<> handling = initializing ? setupIdle(message) : paymentIdle();
        co_await handling;
    }
}

QCoro::Task<> PaymentController::setupIdle(const QibixxMessage& message) {
    if (!message.setup) {
        QCoro::Task<> writing = write(qibixx::kStatus);
        co_await writing;
        co_return;
    }
    const QibixxSetup setup = *message.setup;
    if (setup.selectionFirst || masterEnableSent_) {
        try {
            setup.validateForPayment(config_.priceMinor);
        } catch (const design::FormatError& error) {
            problem(error.what());
            co_return;
        }
        if (!config_.enabled || config_.simulation || rehearsalDirectory_ ||
            config_.adapter == PaymentAdapter::qibixx || config_.coreSettingsVerified) {
            cancelDeadline();
            reconnectAttempts_ = 0;
            cancelReconnect();
            setState(PaymentState::ready, kReady);
            if (initCompleter_) {
                Link completing = *initCompleter_;
                completing.complete({});
            }
        } else {
            problem(kVerifyCore);
        }
    }
    if (!setup.selectionFirst && !masterEnableSent_) {
        masterEnableSent_ = true;
        QCoro::Task<> off = write(qibixx::kMasterOff);
        co_await off;
        QCoro::Task<> on = write(qibixx::kMasterOn);
        co_await on;
    }
}

QCoro::Task<> PaymentController::checkConnection() {
    if (busy()) {
        co_return;
    }
    checkingConnection_ = true;
    std::exception_ptr error;
    try {
        QCoro::Task<> initializing = initialize();
        co_await initializing;
        if (!config_.enabled && state_ == PaymentState::ready) {
            setState(PaymentState::disabled, kReaderCheckPassed);
        }
    } catch (...) {
        error = std::current_exception();
    }
    checkingConnection_ = false;
    if (error) {
        std::rethrow_exception(error);
    }
}

QCoro::Task<QStringList> PaymentController::availablePorts() {
    if (rehearsalDirectory_) {
        co_return QStringList{QString::fromLatin1(kRehearsalPort)};
    }
    if (environment_.ports) {
        QCoro::Task<QStringList> listing = environment_.ports();
        QStringList ports = co_await listing;
        co_return ports;
    }
    std::unique_ptr<PaymentTransport> transport = makeTransport();
    QCoro::Task<QStringList> listing = transport->availablePorts();
    QStringList ports = co_await listing;
    co_return ports;
}

QCoro::Task<std::optional<QString>> PaymentController::findTerminal() {
    if (searching_) {
        co_return std::nullopt;
    }
    QCoro::Task<> loading = load();
    co_await loading;
    if (busy() || pendingTransaction() || journalBlocked_) {
        co_return std::nullopt;
    }
    const PaymentConfig starting = config_;
    searching_ = true;
    searchExhausted_ = false;
    notify();
    std::optional<QString> found;
    std::exception_ptr error;
    try {
        QCoro::Task<QStringList> listing = availablePorts();
        const QStringList ports = co_await listing;
        QStringList candidates;
        const QString startPort = QString::fromStdString(starting.port);
        if (ports.contains(startPort)) {
            candidates.append(startPort);
        }
        for (const QString& port : ports) {
            if (port != startPort) {
                candidates.append(port);
            }
        }
        bool stopped = false;
        for (const QString& port : candidates) {
            if (shutDown_) {
                stopped = true;
                break;
            }
            QCoro::Task<> updating = updateConfig(starting.copyWith(port.toStdString()));
            co_await updating;
            if (!config_.enabled) {
                QCoro::Task<> checking = checkConnection();
                co_await checking;
            }
            if (setup_) {
                found = port;
                break;
            }
        }
        if (!found && !stopped) {
            searchExhausted_ = true;
            if (!shutDown_ && !(config_ == starting)) {
                QCoro::Task<> restoring = updateConfig(starting);
                co_await restoring;
            }
        }
    } catch (...) {
        error = std::current_exception();
    }
    searching_ = false;
    notify();
    if (error) {
        std::rethrow_exception(error);
    }
    co_return found;
}

QCoro::Task<> PaymentController::updateConfig(PaymentConfig next) {
    QCoro::Task<> loading = load();
    co_await loading;
    if (busy() || pendingTransaction() || journalBlocked_) {
        throw design::StateError(kResolveFirst);
    }
    next.validate();
    checkRehearsalConfig(next);
    if (next.enabled && next.simulation) {
        throw design::StateError(kSimulationUnavailable);
    }
    savingConfig_ = true;
    setState(PaymentState::initializing);
    std::exception_ptr error;
    try {
        store_.saveConfig(next);
        if (pendingTransaction() || state_ == PaymentState::needsReview) {
            throw design::StateError(kPaymentWhileSaving);
        }
        config_ = next;
        QCoro::Task<> disconnecting = disconnectTransport();
        co_await disconnecting;
        shutDown_ = false;
        QCoro::Task<> initializing = initialize();
        co_await initializing;
        savingConfig_ = false;
        notify();
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        if (!pendingTransaction() && state_ != PaymentState::needsReview) {
            setState(PaymentState::unavailable, kSettingsUnsaved);
        } else {
            problem(kSettingsChangedInReview);
        }
        savingConfig_ = false;
        notify();
        std::rethrow_exception(error);
    }
}

QCoro::Task<> PaymentController::shutdown() {
    if (shutDown_) {
        co_return;
    }
    shutDown_ = true;
    cancelReconnect();
    cancelDeadline();
    stopPoll();
    const Link tail = queue_;
    co_await tail.wait(kForever);
    if (pendingTransaction()) {
        problem(kAppClosed);
    }
    if (initCompleter_) {
        Link completing = *initCompleter_;
        completing.complete({});
    }
    // A connection attempt under way (a reconnect, a search's) would go on touching the
    // controller when its port call returns, after the owner has freed it; it ends at its next
    // step now, and what it opened is closed below.
    if (initializeTask_) {
        const Link running = *initializeTask_;
        try {
            co_await running.wait(kForever);
        } catch (const std::exception&) {
            // Its failure is no concern of the shutdown.
        }
    }
    QCoro::Task<> disconnecting = disconnectTransport();
    co_await disconnecting;
}

void PaymentController::dispose() {
    disposed_ = true;
    shutdown();
}

} // namespace mivo::payments
