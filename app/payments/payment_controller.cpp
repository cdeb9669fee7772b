/*
 * Connects to a card payment terminal, brings its reader to a payable state, keeps the link alive
 * and holds unclear payments for review. Bytes from the transport are cut into lines at once, but
 * lines, losses, polls and deadlines are handled as steps on one queue, so each step finishes
 * before the next starts. Each state has its own data in phase_; enter() swaps the two together
 * and releases whoever waited on the data left behind. Payment records go to the journal before
 * memory follows. load() must have run before settings or history mean anything, and shutdown()
 * should finish before the owner frees the controller.
 */
#include "app/payments/payment_controller.h"

#include "app/design/errors.h"
#include "app/payments/native_payment_serial_operations.h"
#include "app/payments/serial_payment_transport.h"
#include "app/payments/wafer_payment_transport.h"
#include "app/payments/wafer_rehearsal_transport.h"
#include "platform/known_folders.h"

#include <QTimer>
#include <exception>
#include <utility>

namespace mivo::payments {

namespace {

// For waits on a Link without a time limit of their own. They end when the link is completed or
// failed, so each path out of the awaited work must do one of the two.
constexpr std::chrono::milliseconds kForever{-1};

// Shown when a queued step throws; enqueue() drops the exception's own text in favour of this one.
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
// Goes into the journal if a payment is open when the line drops; without one, connectionLost()
// replaces it with the reconnecting text straight away.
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
    // The flag is shared because std::function may copy the lambda, and all copies must agree that
    // the action has run. Ticks that arrive before the timer is dropped then do nothing.
    auto fired = std::make_shared<bool>(false);
    return timers.startRepeating(duration, [fired, context, action = std::move(action)] {
        if (*fired) {
            return;
        }
        *fired = true;
        // singleShot gets its own copy of the action, so destroying the timer from inside the
        // action does not destroy the code being run. If the context object dies first, Qt
        // discards the call.
        QTimer::singleShot(0, context, action);
    });
}

} // namespace

// config_ reads the member initialConfig_, since the parameter has been moved from by then;
// initialConfig_ must therefore be declared before config_. The value is provisional, and load()
// replaces it with the stored settings when no initial ones were given.
PaymentController::PaymentController(FilePaymentStore store,
                                     std::optional<PaymentConfig> initialConfig,
                                     std::optional<std::filesystem::path> rehearsal,
                                     PaymentControllerEnvironment environment)
    : store_(std::move(store)), initialConfig_(std::move(initialConfig)),
      environment_(std::move(environment)),
      config_(initialConfig_ ? *initialConfig_ : PaymentConfig::defaults()),
      rehearsalDirectory_(std::move(rehearsal)) {
    // Collaborators that the environment leaves empty get their real implementation here, so the
    // rest of the class uses timers, clock and serial without null checks.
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
    // The queue starts with a completed link, so the first enqueue() has nothing to wait for.
    queue_.complete({});
}

// The guard closes first: tickets held by suspended coroutines turn false, so those that settle()
// wakes up leave the members alone, and no change signal goes out of a half-destroyed object.
PaymentController::~PaymentController() {
    guard_.close();
    for (const auto& connection : subscription_) {
        QObject::disconnect(connection);
    }
    // Nobody is left to settle what callers wait for: a payment not confirmed by now counts as
    // not approved (the journal keeps it open for review at the next start).
    settle(phase_);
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

// Chooses between the main folder and the rehearsal folder, then returns a controller that is
// already loaded. Rehearsal needs three things at once: no explicit config, the marker file, and a
// main journal without unfinished payments. With one real payment still open the marker is
// ignored, so that payment comes up for review instead of being hidden behind a rehearsal.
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
            // The rehearsal settings are derived from the main ones on the first rehearsal start.
            // Later starts find the file and keep what was changed in rehearsal.
            if (!std::filesystem::exists(rehearsalStore.settingsFile())) {
                const PaymentConfig copy = store.loadConfig().copyWith(
                    kRehearsalPort, false, false, PaymentAdapter::wafer, false);
                std::filesystem::create_directories(*rehearsal);
                rehearsalStore.saveConfig(copy);
            }
            // From here on settings and journal are read from and written to the rehearsal folder,
            // which keeps simulated payments out of the main journal.
            store = rehearsalStore;
        }
    }
    std::unique_ptr<PaymentController> controller(new PaymentController(
        std::move(store), std::move(config), std::move(rehearsal), std::move(environment)));
    QCoro::Task<> loading = controller->load();
    co_await loading;
    co_return controller;
}

// Turns the stored journal into a starting state. No unfinished payment gives disconnected, or
// disabled if payments are off; exactly one is carried into review; two or more, or unreadable
// storage, block the journal as well. The other entry points call this again, and the lifecycle
// check makes those repeats harmless.
QCoro::Task<> PaymentController::load() {
    // Runs to its end without waiting, so nobody can find it half done.
    if (lifecycle_ != Lifecycle::opening) {
        co_return;
    }
    lifecycle_ = Lifecycle::running;
    try {
        config_ = initialConfig_ ? *initialConfig_ : store_.loadConfig();
        config_.validate();
        std::vector<PaymentTransaction> journal = store_.loadJournal();
        history_.insert(history_.end(), journal.begin(), journal.end());
        const std::vector<PaymentTransaction> unfinished = unfinishedPayments(journal);
        if (unfinished.size() > 1) {
            // Reviewing has room for one transaction, so with several open ones none is picked.
            // The block stops connecting, searching and settings changes.
            journalBlocked_ = true;
            enter(PaymentState::needsReview, Reviewing{kMultipleUnfinishedReviewText, {}},
                  kMultipleUnfinishedReviewText);
        } else if (unfinished.size() == 1) {
            enter(PaymentState::needsReview,
                  Reviewing{kEarlierPaymentReviewText, unfinished.front()},
                  kEarlierPaymentReviewText);
        } else {
            enter(config_.enabled ? PaymentState::disconnected : PaymentState::disabled, Settled{});
        }
    } catch (const std::exception&) {
        journalBlocked_ = true;
        enter(PaymentState::needsReview, Reviewing{kDamagedStorageReviewText, {}},
              kDamagedStorageReviewText);
    }
    co_return;
}

// Gives a copy, so callers may keep it across a change of phase. A record that is still held but
// already closed does not count as pending.
std::optional<PaymentTransaction> PaymentController::pendingTransaction() const {
    const PaymentTransaction* open = openRecord();
    if (open && !open->isClosed()) {
        return *open;
    }
    return std::nullopt;
}

// Casting const away is sound because this overload runs on a non-const controller; it spares a
// second copy of the lookup.
PaymentTransaction* PaymentController::openRecord() {
    return const_cast<PaymentTransaction*>(std::as_const(*this).openRecord());
}

// The pointer leads into phase_, so it dangles after the next enter() that replaces the data.
// Fetch it again after a change of phase or a co_await.
const PaymentTransaction* PaymentController::openRecord() const {
    if (const auto* payment = std::get_if<Paying>(&phase_)) {
        return &payment->transaction;
    }
    if (const auto* review = std::get_if<Reviewing>(&phase_)) {
        return review->transaction ? &*review->transaction : nullptr;
    }
    return nullptr;
}

// Saving settings counts as busy in whatever state it happens, which keeps a second change or a
// connection check from starting in between.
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

// Being ready is not enough: the reader must have reported idle last and sent its setup on this
// connection. After a decline the state already looks payable, but the transaction may still be
// open, and the pending check holds back the next payment until it is closed.
bool PaymentController::canPay() const {
    const bool unverifiedLiveWafer = config_.adapter == PaymentAdapter::wafer &&
                                     !config_.simulation && !rehearsalDirectory_ &&
                                     !config_.coreSettingsVerified;
    const bool payableState = state_ == PaymentState::ready || state_ == PaymentState::declined ||
                              state_ == PaymentState::cancelled;
    return config_.enabled && !savingConfig_ && !shutDown() && !unverifiedLiveWafer && connected_ &&
           readerIdle_ && setup_ && !pendingTransaction() && payableState;
}

std::string PaymentController::diagnostics() const {
    std::string text = message_;
    // The cast gives null without a transport or with another adapter, and the extra line is then
    // left out.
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

// A search is wanted while no reader has sent its setup. The searching_ test matters most:
// findTerminal() itself calls initialize(), which asks this question at its end, and would
// otherwise start a search within the search.
bool PaymentController::searchWanted() const {
    return config_.enabled && !config_.simulation && !rehearsalDirectory_ && !searching_ &&
           !shutDown() && !journalBlocked_ && !setup_ && !pendingTransaction() &&
           state_ != PaymentState::needsReview;
}

// The table of which data belongs to which state. A new state needs an entry here, or it falls
// into the default and is expected to hold Settled.
bool PaymentController::holds(PaymentState state, const PhaseData& data) {
    switch (state) {
    case PaymentState::initializing:
        return std::holds_alternative<Connecting>(data);
    case PaymentState::needsReview:
        return std::holds_alternative<Reviewing>(data);
    case PaymentState::waitingForCard:
    case PaymentState::approved:
    case PaymentState::completing:
    case PaymentState::cancelling:
        return std::holds_alternative<Paying>(data);
    case PaymentState::declined:
        // Still open until the reader returns to idle.
        return std::holds_alternative<Paying>(data) || std::holds_alternative<Settled>(data);
    default:
        return std::holds_alternative<Settled>(data);
    }
}

// The order matters. State, data and message are all in place before listeners are told, and
// waiting coroutines are released last, so both find the new state and not a mixture. Without a
// text the earlier message stays.
void PaymentController::enter(PaymentState state, PhaseData data, std::optional<std::string> text) {
    Q_ASSERT(holds(state, data));
    PhaseData left = std::exchange(phase_, std::move(data));
    state_ = state;
    if (text) {
        message_ = std::move(*text);
    }
    notify();
    settle(left);
}

// Changes the state within the same phase. The data is kept, so a payment or handshake goes on and
// nobody waiting on it is released; the assertion catches a state that does not fit that data.
void PaymentController::enter(PaymentState state, std::optional<std::string> text) {
    Q_ASSERT(holds(state, phase_));
    state_ = state;
    if (text) {
        message_ = std::move(*text);
    }
    notify();
}

// Releases those who waited on a phase that has ended. Leaving a payment answers its approval with
// false, and leaving a handshake completes setupDone whether it succeeded or not, so the waiter
// has to look at the state to learn the result.
void PaymentController::settle(PhaseData& left) {
    if (auto* payment = std::get_if<Paying>(&left)) {
        payment->approval.complete(false);
        if (payment->settlement) {
            // The link is taken out of the payment before it is completed, so code woken by it
            // finds no settlement left to complete again.
            Link settled = *payment->settlement;
            payment->settlement.reset();
            settled.complete({});
        }
    } else if (auto* handshake = std::get_if<Connecting>(&left)) {
        Link done = handshake->setupDone;
        done.complete({});
    }
}

void PaymentController::notify() {
    if (!guard_.isClosed()) {
        emit changed();
    }
}

// Runs steps strictly one after another by chaining links. If A and then B are queued, A waits for
// the old tail and B waits for A's link, and each leaves its own link as the new tail. A step must
// not await another enqueue() or initialize(): these can wait for later steps, which cannot start
// before the current one ends.
QCoro::Task<> PaymentController::enqueue(Step step) {
    const Link previous = queue_;
    Link mine;
    queue_ = mine;
    // The ticket is taken before the wait, because the controller may be gone when the turn comes.
    // After each co_await it is tested before members are touched.
    const support::TaskTicket ticket = guard_.current();
    co_await previous.wait(kForever);
    if (ticket) {
        bool failed = false;
        try {
            // A coroutine lambda reads its captures from the lambda object. That object lives in
            // this frame as the parameter step, so it outlasts the run.
            QCoro::Task<> running = step();
            co_await running;
        } catch (const std::exception&) {
            failed = true;
        }
        if (failed && ticket) {
            problem(kOperationFailed);
        }
    }
    // Completed after a failed or skipped step too; otherwise all steps behind it would wait
    // forever.
    mine.complete({});
}

// Sets the single deadline, replacing an earlier one. The action takes its turn in the queue, so a
// line that arrived before the timeout is handled first. If that line cancels the deadline, the
// generation moves from, say, 5 to 6, and the queued action still holding 5 does nothing.
void PaymentController::arm(std::chrono::milliseconds duration, Step action) {
    cancelDeadline();
    const int generation = deadlineGeneration_;
    deadlineTimer_ = startOnce(*environment_.timers, this, duration,
                               [this, generation, action = std::move(action)] {
                                   enqueue([this, generation, action]() -> QCoro::Task<> {
                                       if (generation == deadlineGeneration_ && !shutDown()) {
                                           QCoro::Task<> acting = action();
                                           co_await acting;
                                       }
                                   });
                               });
}

// Dropping the timer is not enough, since its action may already wait in the queue; the raised
// generation makes that one stale.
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

// The file comes first: if the append throws, history_ does not show an entry that was not saved.
void PaymentController::journal(const PaymentTransaction& transaction) {
    store_.append(transaction);
    history_.push_back(transaction);
}

// Replaces the open transaction once its new version is in the journal. If saving throws, memory
// keeps the earlier version and the caller decides what follows.
void PaymentController::record(const PaymentTransaction& transaction) {
    PaymentTransaction* open = openRecord();
    if (!open) {
        throw design::StateError("No payment is open.");
    }
    journal(transaction);
    *open = transaction;
}

// The common way out for trouble. With a payment open, a review under way or a blocked journal, it
// leads to review. Otherwise a plain fault makes the terminal unavailable, while something the
// terminal did unasked is journaled as a new transaction and reviewed. Receiving code passes
// review as false during the handshake, when a bad answer is just a failed connection.
void PaymentController::problem(const std::string& text, bool review) {
    cancelDeadline();
    if (pendingTransaction() || state_ == PaymentState::needsReview || journalBlocked_) {
        std::string reason = text;
        if (pendingTransaction() && !journalBlocked_) {
            try {
                record(openRecord()->next(PaymentJournalStage::unresolved, std::nullopt, text,
                                          environment_.clock->now()));
            } catch (const std::exception&) {
                // With the journal failing, the transaction in memory is now the best evidence.
                // The block stops further writes and the reason tells the operator to preserve the
                // file.
                journalBlocked_ = true;
                reason = kJournalUnsaved;
            }
        }
        // pendingTransaction() copies the record before enter() replaces the phase it lives in, so
        // the review takes the transaction along.
        enter(PaymentState::needsReview, Reviewing{reason, pendingTransaction()}, reason);
    } else if (!review && !text.starts_with("Terminal reported") &&
               text.find("unexpected active payment") == std::string::npos) {
        enter(PaymentState::unavailable, Settled{}, text);
    } else {
        // The terminal did something that no request explains: keep a record of it for review.
        const auto now = environment_.clock->now();
        PaymentTransaction unsolicited;
        // The id is built from the clock in microseconds; a reading 1.5 seconds after the epoch
        // gives unsolicited-1500000. Price and product come from the current settings, not from
        // the terminal.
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
        // Stays empty if the journal cannot be written, so the review does not refer to a record
        // that is missing on disk.
        std::optional<PaymentTransaction> kept;
        try {
            journal(unsolicited);
            kept = unsolicited;
        } catch (const std::exception&) {
            journalBlocked_ = true;
        }
        enter(PaymentState::needsReview, Reviewing{text, kept}, text);
    }
}

// Asked both before new settings are saved and before connecting, because settings may also come
// from a file or the caller. Outside a rehearsal it accepts everything.
void PaymentController::checkRehearsalConfig(const PaymentConfig& config) const {
    if (rehearsalDirectory_ && (config.adapter != PaymentAdapter::wafer ||
                                config.port != kRehearsalPort || config.simulation)) {
        throw design::StateError(kRehearsalPortRequired);
    }
}

// The options are fixed when the transport is made: whether payments are enabled and whether
// something is under review at that moment. A later change of either reaches the transport through
// a reconnect.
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
        // On the real line, unverified Core settings count like disabled payments for the first
        // option; the rehearsal above looks at the enabled flag alone.
        return std::make_unique<WaferPaymentTransport>(
            std::move(serial),
            WaferPaymentTransport::Options{!config_.enabled || !config_.coreSettingsVerified,
                                           reviewRecovery},
            environment_.timers);
    }
    return std::make_unique<SerialPaymentTransport>(environment_.serial,
                                                    SerialPaymentTransport::kQibixxBaud);
}

// Throws when there is no connection. Inside a queued step that exception becomes a problem with
// the general failure text. The command is taken by value so that it survives the suspension.
QCoro::Task<> PaymentController::write(std::string command) {
    if (!connected_ || !transport_) {
        throw design::StateError(kDisconnected);
    }
    const QByteArray bytes = QByteArray::fromStdString(qibixx::commandLine(command));
    QCoro::Task<> writing = transport_->write(bytes);
    co_await writing;
}

// Callers that arrive during a run join it and get the same end, including its exception, so two
// connection attempts do not compete for the port.
QCoro::Task<> PaymentController::initialize() {
    if (initializeTask_) {
        const Link running = *initializeTask_;
        co_await running.wait(kForever);
        co_return;
    }
    Link mine;
    initializeTask_ = mine;
    const support::TaskTicket ticket = guard_.current();
    std::exception_ptr error;
    try {
        QCoro::Task<> running = runInitialize();
        co_await running;
    } catch (...) {
        error = std::current_exception();
    }
    // Cleared before the waiters are released, so one that calls initialize() again starts a new
    // run instead of joining the finished one.
    if (ticket) {
        initializeTask_.reset();
    }
    // Those who share this run (a shutdown among them) hear of its end also when the controller
    // is gone: the signal outlives it.
    if (error) {
        mine.fail(error);
    } else {
        mine.complete({});
    }
    if (!ticket) {
        co_return;
    }
    if (searchWanted()) {
        // The lambda captures nothing and gets the controller as an argument, because the lambda
        // object is gone at the end of this statement while its coroutine may still be suspended;
        // arguments are kept in the coroutine's frame.
        [](PaymentController* self) -> QCoro::Task<> {
            try {
                QCoro::Task<std::optional<QString>> searching = self->findTerminal();
                co_await searching;
            } catch (const std::exception&) {
                // A search started by itself has nobody to tell; its states say enough.
            }
        }(this);
    }
    if (error) {
        std::rethrow_exception(error);
    }
}

// Decides how much work a call needs: nothing, a status request on the present line, or a new
// connection. It returns without an exception when connecting fails, since that is turned into a
// state; callers must read the state.
QCoro::Task<> PaymentController::runInitialize() {
    QCoro::Task<> loading = load();
    co_await loading;
    if (shutDown() || journalBlocked_) {
        co_return;
    }
    const bool open = pendingTransaction().has_value();
    // Disabled payments normally need no connection. checkConnection() sets its flag to get past
    // this point and test the reader anyway.
    if (!config_.enabled && !open && !checkingConnection_) {
        enter(PaymentState::disabled, Settled{});
        co_return;
    }
    // A line with an open payment is kept, not reopened. The status request goes through the queue
    // so that it does not cut into a step that is already running.
    if (connected_ && open) {
        QCoro::Task<> step = enqueue([this]() -> QCoro::Task<> {
            QCoro::Task<> writing = write(qibixx::kStatus);
            co_await writing;
        });
        co_await step;
        co_return;
    }
    // busy() is also true while settings are saved, so updateConfig() must drop the old connection
    // first or the new settings would end here unused.
    if (connected_ && (canPay() || busy())) {
        co_return;
    }
    if (transport_ || !subscription_.empty()) {
        QCoro::Task<> disconnecting = disconnectTransport();
        co_await disconnecting;
        if (shutDown()) {
            co_return;
        }
    }
    if (config_.simulation) {
        // An unfinished payment stays under review: the refusal must not hide it.
        if (!open) {
            enter(PaymentState::unavailable, Settled{}, kSimulationUnavailable);
        }
        co_return;
    }
    // The failure is noted and handled after the catch block, where problem() can change state
    // outside the exception handler.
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

// Opens the port and waits until the handshake has ended, well or badly. It must not run as a
// queued step: the answers that end its wait are handled on that same queue.
QCoro::Task<> PaymentController::connectAndSetUp() {
    config_.validate();
    checkRehearsalConfig(config_);
    transport_ = makeTransport();
    // A new decoder, setup and idle flag for each connection, so half a line or an old setup from
    // the last one cannot be taken for an answer from this one.
    decoder_ = QibixxLineDecoder();
    setup_.reset();
    readerIdle_ = false;
    // The handlers below carry this number. Once it is raised again, events of the old connection
    // that are still queued no longer match and are dropped.
    const int generation = ++connectionGeneration_;
    PaymentTransport* transport = transport_.get();
    // Connected before the port is opened, so bytes or a failure that come during opening are not
    // missed.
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
    if (shutDown()) {
        // The shutdown waits for this attempt, then closes what it opened.
        co_return;
    }
    connected_ = true;
    pollTimer_ = environment_.timers->startRepeating(kStatusPollInterval, [this] { pollTick(); });
    // Under review there is no handshake: entering the initializing state would throw away the
    // review and its transaction. The status request merely lets the reader report how it stands.
    if (pendingTransaction() || state_ == PaymentState::needsReview) {
        QCoro::Task<> writing = write(qibixx::kStatus);
        co_await writing;
        co_return;
    }
    // The handshake's "D,2" and "D,READER,1" count afresh on every connection.
    const Link completer;
    // The handshake data must be in place before the first request goes out, as receive() looks it
    // up when the answer comes. A copy of the link goes into the phase, and leaving that phase
    // completes it.
    enter(PaymentState::initializing, Connecting{completer}, kChecking);
    arm(config_.adapter == PaymentAdapter::wafer ? kWaferSetupDeadline : kQibixxSetupDeadline,
        [this]() -> QCoro::Task<> {
            problem(kInitTimedOut);
            co_return;
        });
    QCoro::Task<> writing = write(qibixx::kStatus);
    co_await writing;
    co_await completer.wait(kForever);
}

// Decodes at once, in order of arrival, and queues the handling. The generation is checked here
// and again when the step runs, since the connection may have been replaced in between.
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
                // The state is read when the step runs, not when the bytes came. Garbage during
                // the handshake means a failed connection; later it may hide a payment event, so
                // it calls for review.
                problem(kMalformed, state_ != PaymentState::initializing);
            }
            co_return;
        });
        return;
    }
    for (std::string& line : lines) {
        // One step per line: a line that fails does not take the lines after it with it, and its
        // effects are complete before the next one is read.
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

// The flags fall before problem() notifies, so listeners already see canPay() as false. An open
// payment is journaled as unresolved and stays under review; without one the state becomes
// disconnected, from which a reconnect is allowed.
void PaymentController::connectionLost() {
    connected_ = false;
    readerIdle_ = false;
    stopPoll();
    problem(kLost);
    if (!pendingTransaction() && !journalBlocked_) {
        enter(PaymentState::disconnected, Settled{}, kReconnecting);
    }
    scheduleReconnect();
}

// The flag allows one waiting poll at a time. If a write takes longer than the poll interval,
// later ticks are skipped instead of piling up in the queue.
void PaymentController::pollTick() {
    if (!connected_ || pollInFlight_ || shutDown()) {
        return;
    }
    pollInFlight_ = true;
    enqueue([this]() -> QCoro::Task<> {
        // A destructor clears the flag, so polling goes on even after a write that throws.
        struct ClearFlag {
            bool& flag;
            ~ClearFlag() { flag = false; }
        } clear{pollInFlight_};
        if (connected_ && !shutDown()) {
            QCoro::Task<> writing = write(qibixx::kStatus);
            co_await writing;
        }
    });
}

// Waits longer with each attempt: the first after one kReconnectStep, the third after three, until
// kMaxReconnects is reached. A handshake that gets to ready sets the count back to zero. Open
// payments and reviews stop automatic reconnecting.
void PaymentController::scheduleReconnect() {
    if (shutDown() || !config_.enabled || pendingTransaction() || journalBlocked_ ||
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
    if (shutDown() || pendingTransaction() || state_ == PaymentState::needsReview) {
        return;
    }
    // Started as a coroutine of its own, not as a queued step, because initialize() waits for
    // steps on that queue. The ticket is tested before self, which may have been destroyed during
    // the attempt.
    [](PaymentController* self, support::TaskTicket ticket) -> QCoro::Task<> {
        try {
            QCoro::Task<> initializing = self->initialize();
            co_await initializing;
        } catch (const std::exception&) {
            // Its fault rule has set the state already.
        }
        if (ticket && (self->state_ == PaymentState::disconnected ||
                       self->state_ == PaymentState::unavailable)) {
            self->scheduleReconnect();
        }
    }(this, guard_.current());
}

// Raising the generation makes queued events of this connection stale, even those the signal
// disconnects below come too late for. The reconnect count is left alone, so repeated failures
// still run towards the limit.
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
    // Moved to a local before the suspension: while the port is closing, transport_ is already
    // empty, so nobody writes to it or closes it twice. Nothing after the wait touches the
    // controller.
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

// Handles one line as a queued step. Errors come first, then the reader's idle flag, then the
// review stop, and last the meaning of the state, which depends on whether a handshake or a
// payment is under way.
QCoro::Task<> PaymentController::receive(std::string line) {
    if (shutDown()) {
        co_return;
    }
    // Taken before anything below can change the state, because problem() needs to know how things
    // stood when the line came.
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
    // A message without a setup leaves the last one standing; the setup is cleared when the
    // connection is dropped or renewed.
    if (message.setup) {
        setup_ = message.setup;
    }
    const bool open = pendingTransaction().has_value();
    Connecting* handshake = connecting();
    if (message.error) {
        // The first error in a handshake is answered by switching the master on, as it may still
        // be off. A second error finds the flag set and ends the attempt.
        if (handshake && !open && !handshake->masterEnableSent) {
            handshake->masterEnableSent = true;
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
    // Updated by each message that gets this far, also during a review, so any state other than
    // idle takes canPay() away until the reader is idle again.
    readerIdle_ = message.state == "IDLE";
    if (state_ == PaymentState::needsReview) {
        notify();
        co_return;
    }
    if (message.setup && open) {
        // The status answers carry the setup throughout a payment; only a setup that no longer
        // takes the payment's price ends the line here.
        try {
            message.setup->validateForPayment(openRecord()->priceMinor);
        } catch (const design::FormatError& error) {
            problem(error.what());
            co_return;
        }
    }
    // During a handshake the reset drives the next command: the first INIT or RESET gets the
    // master command, a later INIT the reader enable, and further ones get no answer. With a
    // payment open, the same message means that its outcome is unknown.
    if (message.state == "INIT" || message.state == "RESET") {
        if (open) {
            problem(kRestartedDuringPayment);
        } else if (!handshake) {
            // Leaving the ready state makes the reconnect run a full new handshake instead of
            // finding the line usable as it is.
            enter(PaymentState::disconnected, Settled{}, kReaderRestarted);
            scheduleReconnect();
        } else if (handshake->masterEnableSent) {
            if (message.state == "INIT" && !handshake->readerEnableSent) {
                handshake->readerEnableSent = true;
                QCoro::Task<> writing = write(qibixx::kReaderEnable);
                co_await writing;
            }
        } else {
            handshake->masterEnableSent = true;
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

// Finishes the handshake. A reader that is selection-first passes on its first idle message with a
// setup; another one has its master switched off and on once, and its next such message is judged
// by validateForPayment(). The flag keeps this from going round again.
QCoro::Task<> PaymentController::setupIdle(const QibixxMessage& message) {
    if (!message.setup) {
        QCoro::Task<> writing = write(qibixx::kStatus);
        co_await writing;
        co_return;
    }
    const QibixxSetup setup = *message.setup;
    // Only called while initializing, so the handshake's data is there.
    Connecting& handshake = *connecting();
    if (setup.selectionFirst || handshake.masterEnableSent) {
        try {
            setup.validateForPayment(config_.priceMinor);
        } catch (const design::FormatError& error) {
            problem(error.what());
            co_return;
        }
        // What remains for the refusal is an enabled live wafer reader whose Core settings are not
        // marked as verified. Disabled payments pass because this is then a plain reader check.
        if (!config_.enabled || config_.simulation || rehearsalDirectory_ ||
            config_.adapter == PaymentAdapter::qibixx || config_.coreSettingsVerified) {
            // The deadline goes first, so a timeout already in the queue cannot undo the ready
            // state. Entering it then releases connectAndSetUp().
            cancelDeadline();
            reconnectAttempts_ = 0;
            cancelReconnect();
            enter(PaymentState::ready, Settled{}, kReady);
        } else {
            problem(kVerifyCore);
        }
        co_return;
    }
    if (!setup.selectionFirst) {
        // Set before the writes, because the reference points into phase_ and may not outlive a
        // suspension.
        handshake.masterEnableSent = true;
        QCoro::Task<> off = write(qibixx::kMasterOff);
        co_await off;
        QCoro::Task<> on = write(qibixx::kMasterOn);
        co_await on;
    }
}

// Tests the reader even with payments disabled. On success the state goes back to disabled, but
// the connection and setup_ stay, and findTerminal() reads the latter as its result. While busy it
// returns without a check.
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
            enter(PaymentState::disabled, Settled{}, kReaderCheckPassed);
        }
    } catch (...) {
        error = std::current_exception();
    }
    checkingConnection_ = false;
    if (error) {
        std::rethrow_exception(error);
    }
}

// Rehearsal offers its one port, then the environment's own listing applies, and failing that a
// temporary transport is asked. That one is separate from transport_, so listing does not disturb
// a live connection.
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

// Tries the ports one by one with the otherwise unchanged settings until a reader answers. An
// empty result means no reader was found, or that the search could not start or was cut short by a
// shutdown.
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
        // The configured port goes first if it exists. With COM4 configured and COM3, COM4 and
        // COM7 present, the order is COM4, COM3, COM7.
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
            if (shutDown()) {
                stopped = true;
                break;
            }
            // Each trial saves the settings with the new port. With payments enabled this already
            // connects; when they are disabled the check below does it.
            QCoro::Task<> updating = updateConfig(starting.copyWith(port.toStdString()));
            co_await updating;
            if (!config_.enabled) {
                QCoro::Task<> checking = checkConnection();
                co_await checking;
            }
            // updateConfig() has cleared setup_, so a value here came from this port. It shows
            // that a reader answered, not that it is ready for payments.
            if (setup_) {
                found = port;
                break;
            }
        }
        if (!found && !stopped) {
            // No port answered, so the settings from before the search are saved again. This
            // happens while searching_ is still set, which keeps the reconnect inside from
            // starting another search.
            searchExhausted_ = true;
            if (!shutDown() && !(config_ == starting)) {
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

// Saves new settings and reconnects with them. It throws if a payment or review block stands in
// the way or the settings are not valid, before anything has been changed.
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
    // This handshake data has nobody waiting on it; it is there because the initializing state
    // requires it.
    enter(PaymentState::initializing, Connecting{});
    std::exception_ptr error;
    try {
        // Saved before config_ changes, so after a failed write the controller still works with
        // the settings that are on disk from before.
        store_.saveConfig(next);
        if (pendingTransaction() || state_ == PaymentState::needsReview) {
            throw design::StateError(kPaymentWhileSaving);
        }
        config_ = next;
        QCoro::Task<> disconnecting = disconnectTransport();
        co_await disconnecting;
        // Brings back a controller that had been shut down; initialize() would otherwise return
        // without connecting. A terminal that does not answer raises no exception there, so the
        // new settings stay saved.
        lifecycle_ = Lifecycle::running;
        QCoro::Task<> initializing = initialize();
        co_await initializing;
        savingConfig_ = false;
        notify();
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        // A review must survive the failure, so it is continued with a new reason; otherwise the
        // terminal becomes unavailable. Either way the caller gets the original exception.
        if (!pendingTransaction() && state_ != PaymentState::needsReview) {
            enter(PaymentState::unavailable, Settled{}, kSettingsUnsaved);
        } else {
            problem(kSettingsChangedInReview);
        }
        savingConfig_ = false;
        notify();
        std::rethrow_exception(error);
    }
}

// Marks the end first, so queued steps and timers that look at it stop early, then lets the queue
// run out before closing the port. A second call returns at once, without waiting for the first.
QCoro::Task<> PaymentController::shutdown() {
    if (shutDown()) {
        co_return;
    }
    lifecycle_ = Lifecycle::shutDown;
    cancelReconnect();
    cancelDeadline();
    stopPoll();
    const Link tail = queue_;
    co_await tail.wait(kForever);
    // Asked after the queue is empty, since one of its last steps may have closed the payment.
    if (pendingTransaction()) {
        problem(kAppClosed);
    }
    // A handshake under way ends here; the state stays as it is.
    if (Connecting* handshake = connecting()) {
        // Must come before the wait on initializeTask_. That run may be waiting for this link, and
        // with the deadline cancelled nothing else might complete it.
        Link done = handshake->setupDone;
        done.complete({});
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
    // No more notifications, and no step that starts or resumes later acts on the controller.
    guard_.close();
    // The task is not awaited, so the caller goes on while the port may still be closing.
    shutdown();
}

} // namespace mivo::payments
