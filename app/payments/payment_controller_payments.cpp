// The payment side of the controller: the vend request, cancel, delivery settlement, the
// terminal's payment lines and the operator's review. Every journal stage is on disk before the
// command that it announces is written.
#include "app/design/errors.h"
#include "app/payments/payment_controller.h"
#include "platform/crypto.h"

#include <algorithm>
#include <stdexcept>

namespace mivo::payments {

namespace {

constexpr std::chrono::milliseconds kPaymentsForever{-1};

constexpr char kGuestCancelled[] = "Payment cancelled by the guest.";
constexpr char kCardWaitOver[] = "Payment timed out before approval.";
constexpr char kDeliveryWindowOver[] =
    "Photo delivery exceeded its payment time limit; reversal requested.";
constexpr char kDeliveryFailed[] = "Photo delivery failed; reversal requested.";
constexpr char kApprovalAfterCancel[] = "Approval arrived after cancellation; reversal requested.";
constexpr char kCancelUnconfirmed[] =
    "Cancellation was not confirmed; check the terminal transaction.";
constexpr char kReversalUnconfirmed[] = "Reversal was not confirmed; check the terminal/account.";
constexpr char kCompletionUnconfirmed[] =
    "Photo was delivered, but transaction completion was not confirmed.";
constexpr char kDeclineNotIdle[] = "Decline was received, but the terminal did not return to idle.";
constexpr char kIdleWithoutCancel[] =
    "Terminal became idle without confirming payment cancellation.";
constexpr char kEndedUnexpectedly[] =
    "Terminal ended a payment unexpectedly; check its financial outcome.";
constexpr char kResultChanged[] =
    "Terminal changed an approved payment result; check its financial outcome.";
constexpr char kApprovalMismatch[] =
    "Approval did not match the active payment amount or vending request.";
constexpr char kUnmatchedResult[] =
    "Terminal reported a payment result without a matching request.";
constexpr char kUnexpectedActive[] = "Terminal reports an unexpected active payment.";
constexpr char kCannotRestore[] =
    "Photo delivery failed and this terminal cannot restore funds automatically.";
constexpr char kOnlyApproved[] = "Only an approved payment can be completed.";
constexpr char kReviewNeedsIdle[] =
    "Terminal must be connected and idle before review can be resolved.";
constexpr char kReasonRequired[] = "A review resolution reason is required.";
constexpr char kNoLongerIdle[] = "Terminal is no longer idle.";
constexpr char kReconnectAndCheck[] = "Reconnect the terminal and check its payment configuration.";

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r\n\f\v");
    return text.substr(first, last - first + 1);
}

} // namespace

std::chrono::milliseconds PaymentController::cardWait() const {
    if (paymentTimeoutOverride_) {
        return *paymentTimeoutOverride_;
    }
    const std::chrono::seconds reported{setup_ ? setup_->maxResponseSeconds : 0};
    return std::max(reported + std::chrono::seconds{5}, kMinimumCardWait);
}

std::chrono::milliseconds PaymentController::settlementTime() const {
    const std::chrono::seconds reported{setup_ ? setup_->maxResponseSeconds : 0};
    return std::max(reported, kMinimumSettlement);
}

std::string PaymentController::newPaymentId() const {
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                            environment_.clock->now().time_since_epoch())
                            .count();
    return std::to_string(micros) + "-" + std::to_string(platform::secureRandomBelow(2147483647));
}

QCoro::Task<bool> PaymentController::requestPayment(std::optional<PaymentOrder> order,
                                                    std::optional<std::int64_t> priceMinor) {
    if (!canPay()) {
        co_return false;
    }
    const std::int64_t price = priceMinor ? *priceMinor
                               : order    ? config_.priceForOrder(*order)
                                          : config_.priceMinor;
    setup_->validateForPayment(price);

    const support::PendingCompletion<bool> completer;
    paymentCompleter_ = completer;
    PaymentTransaction request;
    request.id = newPaymentId();
    request.priceMinor = price;
    request.productId = config_.productId;
    request.stage = PaymentJournalStage::requesting;
    request.updatedAt = environment_.clock->now();
    request.simulation = simulatedPayments();
    if (order) {
        request.printCopies = order->copies;
        request.cutPaper = order->cutPaper;
    }
    // Open from now on, though not yet on disk: nothing else may start meanwhile.
    transaction_ = request;
    requestSent_ = false;
    clearProgress();
    readerIdle_ = false;
    setState(PaymentState::waitingForCard);

    enqueue([this, request]() -> QCoro::Task<> {
        if (!setup_) {
            throw design::StateError("Payment terminal is disconnected.");
        }
        setup_->validateForPayment(request.priceMinor);
        record(request);
        requestSent_ = true;
        QCoro::Task<> writing =
            write(qibixx::vendRequest(setup_->amount(request.priceMinor), request.productId));
        co_await writing;
        arm(cardWait(), [this]() -> QCoro::Task<> {
            // A card not presented in time is no fault: an ordinary cancel.
            QCoro::Task<> cancelling = cancelStep(kCardWaitOver);
            co_await cancelling;
        });
    });
    const std::optional<bool> approved = co_await completer.wait(kPaymentsForever);
    co_return approved.value_or(false);
}

QCoro::Task<> PaymentController::cancelPayment() {
    if (!pendingTransaction() || state_ == PaymentState::needsReview) {
        co_return;
    }
    cancelRequested_ = true;
    QCoro::Task<> step = enqueue([this]() -> QCoro::Task<> {
        QCoro::Task<> cancelling = cancelStep(kGuestCancelled);
        co_await cancelling;
    });
    co_await step;
}

QCoro::Task<> PaymentController::cancelStep(std::string reason) {
    if (!pendingTransaction() || state_ == PaymentState::needsReview ||
        state_ == PaymentState::completing) {
        co_return;
    }
    cancelRequested_ = true;
    cancelDeadline();
    if (transaction_->stage == PaymentJournalStage::approved) {
        QCoro::Task<> reversing = revert(reason);
        co_await reversing;
        co_return;
    }
    if (transaction_->stage == PaymentJournalStage::revertRequested) {
        co_return;
    }
    record(transaction_->next(PaymentJournalStage::revertRequested, std::nullopt, reason,
                              environment_.clock->now()));
    if (!settlementCompleter_) {
        settlementCompleter_ = Link();
    }
    setState(PaymentState::cancelling);
    QCoro::Task<> writing = write(qibixx::kCancelRequest);
    co_await writing;
    armSettlement(kCancelUnconfirmed);
}

QCoro::Task<> PaymentController::revert(std::string reason) {
    if (state_ == PaymentState::needsReview || !pendingTransaction()) {
        co_return;
    }
    cancelDeadline();
    if (!setup_ || (setup_->options & 0x01) == 0) {
        problem(kCannotRestore);
        co_return;
    }
    record(transaction_->next(PaymentJournalStage::revertRequested, std::nullopt, reason,
                              environment_.clock->now()));
    if (!settlementCompleter_) {
        settlementCompleter_ = Link();
    }
    readerIdle_ = false;
    setState(PaymentState::cancelling);
    QCoro::Task<> writing = write(qibixx::kVendFailure);
    co_await writing;
    armSettlement(kReversalUnconfirmed);
}

QCoro::Task<> PaymentController::completeDelivery(std::optional<std::string> deliveryId) {
    if (state_ != PaymentState::approved || !pendingTransaction()) {
        throw design::StateError(kOnlyApproved);
    }
    setState(PaymentState::completing);
    const Link settled;
    settlementCompleter_ = settled;
    QCoro::Task<> step = enqueue([this, deliveryId]() -> QCoro::Task<> {
        cancelDeadline();
        record(transaction_->next(PaymentJournalStage::completeRequested, deliveryId, std::nullopt,
                                  environment_.clock->now()));
        QCoro::Task<> writing = write(qibixx::kVendSuccess);
        co_await writing;
        armSettlement(kCompletionUnconfirmed);
    });
    co_await step;
    co_await settled.wait(kPaymentsForever);
}

QCoro::Task<> PaymentController::failDelivery() {
    if (!pendingTransaction() || state_ == PaymentState::needsReview) {
        co_return;
    }
    if (state_ != PaymentState::approved) {
        QCoro::Task<> cancelling = cancelPayment();
        co_await cancelling;
        co_return;
    }
    cancelRequested_ = true;
    setState(PaymentState::cancelling);
    const Link settled;
    settlementCompleter_ = settled;
    QCoro::Task<> step = enqueue([this]() -> QCoro::Task<> {
        QCoro::Task<> reversing = revert(kDeliveryFailed);
        co_await reversing;
    });
    co_await step;
    co_await settled.wait(kPaymentsForever);
}

QCoro::Task<> PaymentController::acknowledgeReview(std::string reason) {
    const auto releasable = [this] {
        return state_ == PaymentState::needsReview && !journalBlocked_ && connected_ && readerIdle_;
    };
    if (!releasable()) {
        throw design::StateError(kReviewNeedsIdle);
    }
    const std::string why = trimmed(reason);
    if (why.empty()) {
        throw std::invalid_argument(kReasonRequired);
    }
    QCoro::Task<> step = enqueue([this, why, releasable]() -> QCoro::Task<> {
        if (!releasable()) {
            throw design::StateError(kNoLongerIdle);
        }
        if (pendingTransaction()) {
            record(transaction_->next(PaymentJournalStage::resolved, std::nullopt, why,
                                      environment_.clock->now()));
        }
        transaction_.reset();
        reviewMessage_.reset();
        approvalSeen_ = false;
        requestSent_ = false;
        cancelRequested_ = false;
        declineSeen_ = false;
        if (!config_.enabled) {
            setState(PaymentState::disabled);
            co_return;
        }
        try {
            if (!setup_) {
                throw design::FormatError(kReconnectAndCheck);
            }
            setup_->validateForPayment(config_.priceMinor);
        } catch (const design::FormatError&) {
            setState(PaymentState::unavailable, kReconnectAndCheck);
            co_return;
        }
        setState(PaymentState::ready);
    });
    co_await step;
}

QCoro::Task<> PaymentController::paymentLine(const QibixxMessage& message) {
    if (message.state == "RESULT") {
        QCoro::Task<> handling = paymentResult(message);
        co_await handling;
        co_return;
    }
    // "VEND" or "CREDIT".
    if (!pendingTransaction()) {
        problem(kUnexpectedActive);
        co_return;
    }
    if (message.state == "VEND" && requestSent_ &&
        (state_ == PaymentState::waitingForCard || state_ == PaymentState::cancelling)) {
        vendSeen_ = true;
    }
}

QCoro::Task<> PaymentController::paymentResult(const QibixxMessage& message) {
    if (!pendingTransaction() || !requestSent_) {
        problem(kUnmatchedResult);
        co_return;
    }
    if (message.result == -1) {
        if (approvalSeen_) {
            problem(kResultChanged);
            co_return;
        }
        cancelDeadline();
        declineSeen_ = true;
        setState(cancelRequested_ ? PaymentState::cancelling : PaymentState::declined);
        completePayment(false);
        armSettlement(kDeclineNotIdle);
        co_return;
    }
    if (message.amountMinor != transaction_->priceMinor || !vendSeen_) {
        problem(kApprovalMismatch);
        co_return;
    }
    if (approvalSeen_) {
        co_return; // a repeated approval
    }
    cancelDeadline();
    record(transaction_->next(PaymentJournalStage::approved, std::nullopt, std::nullopt,
                              environment_.clock->now()));
    approvalSeen_ = true;
    if (declineSeen_) {
        cancelRequested_ = true;
    }
    if (cancelRequested_) {
        completePayment(false);
        QCoro::Task<> reversing = revert(kApprovalAfterCancel);
        co_await reversing;
        co_return;
    }
    setState(PaymentState::approved);
    completePayment(true);
    arm(kDeliveryWindow, [this]() -> QCoro::Task<> {
        if (state_ == PaymentState::approved) {
            cancelRequested_ = true;
            QCoro::Task<> reversing = revert(kDeliveryWindowOver);
            co_await reversing;
        }
    });
}

QCoro::Task<> PaymentController::paymentIdle() {
    const bool open = pendingTransaction().has_value();
    if (state_ == PaymentState::completing && open &&
        transaction_->stage == PaymentJournalStage::completeRequested) {
        finish(PaymentJournalStage::completed, PaymentState::ready);
    } else if (state_ == PaymentState::cancelling && open &&
               transaction_->stage == PaymentJournalStage::revertRequested) {
        if (!cancelRequested_ || declineSeen_ || approvalSeen_) {
            finish(approvalSeen_ ? PaymentJournalStage::reverted : PaymentJournalStage::cancelled,
                   PaymentState::cancelled);
        } else if (vendSeen_) {
            problem(kIdleWithoutCancel);
        }
        // Otherwise the reader has not taken up the cancel yet; the settlement time still runs.
    } else if (declineSeen_ && open) {
        finish(PaymentJournalStage::declined, PaymentState::declined);
    } else if (open && (vendSeen_ || approvalSeen_)) {
        problem(kEndedUnexpectedly);
    } else {
        notify();
    }
    co_return;
}

void PaymentController::finish(PaymentJournalStage stage, PaymentState state) {
    cancelDeadline();
    record(transaction_->next(stage, std::nullopt, std::nullopt, environment_.clock->now()));
    transaction_.reset();
    requestSent_ = false;
    clearProgress();
    completePayment(false);
    completeSettlement();
    setState(state);
}

void PaymentController::armSettlement(std::string faultText) {
    arm(settlementTime(), [this, faultText]() -> QCoro::Task<> {
        problem(faultText);
        co_return;
    });
}

void PaymentController::completePayment(bool approved) {
    if (paymentCompleter_) {
        support::PendingCompletion<bool> completer = *paymentCompleter_;
        completer.complete(approved);
    }
}

void PaymentController::completeSettlement() {
    if (settlementCompleter_) {
        Link settled = *settlementCompleter_;
        settlementCompleter_.reset();
        settled.complete({});
    }
}

void PaymentController::clearProgress() {
    approvalSeen_ = false;
    vendSeen_ = false;
    cancelRequested_ = false;
    declineSeen_ = false;
}

} // namespace mivo::payments
