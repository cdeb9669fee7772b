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

// A negative time waits without limit; the wait ends only when the payment or its settlement is
// completed.
constexpr std::chrono::milliseconds kPaymentsForever{-1};

// The guest, card wait, delivery and late approval texts are reasons, journaled with the
// revertRequested stage; the later ones are fault texts or exception messages.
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

// Whitespace alone gives an empty string, which acknowledgeReview() refuses as a reason.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r\n\f\v");
    return text.substr(first, last - first + 1);
}

} // namespace

// An override is used as it stands, even below the minimum. Otherwise the terminal's own response
// time plus 5 s applies, but at least 45 s: a reported 30 s gives 35 and so 45 s, a reported 60 s
// gives 65 s.
std::chrono::milliseconds PaymentController::cardWait() const {
    if (paymentTimeoutOverride_) {
        return *paymentTimeoutOverride_;
    }
    const std::chrono::seconds reported{setup_ ? setup_->maxResponseSeconds : 0};
    return std::max(reported + std::chrono::seconds{5}, kMinimumCardWait);
}

// How long the terminal may take to confirm a command or return to idle: a reported 30 s stays 30
// s, while 2 s or no setup at all gives 5 s.
std::chrono::milliseconds PaymentController::settlementTime() const {
    const std::chrono::seconds reported{setup_ ? setup_->maxResponseSeconds : 0};
    return std::max(reported, kMinimumSettlement);
}

// The random part keeps ids apart when two payments fall on the same microsecond or the clock is
// set back.
std::string PaymentController::newPaymentId() const {
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                            environment_.clock->now().time_since_epoch())
                            .count();
    return std::to_string(micros) + "-" + std::to_string(platform::secureRandomBelow(2147483647));
}

// Opens the payment at once, queues the vend request and then waits for the approval signal, which
// paymentResult() gives, or settle() gives as false when the payment ends without one.
QCoro::Task<bool> PaymentController::requestPayment(std::optional<PaymentOrder> order,
                                                    std::optional<std::int64_t> priceMinor) {
    if (!canPay()) {
        co_return false;
    }
    // An explicit price wins over the order's price, and that over the configured one.
    const std::int64_t price = priceMinor ? *priceMinor
                               : order    ? config_.priceForOrder(*order)
                                          : config_.priceMinor;
    // Throws while nothing has changed yet, so a refused price leaves the controller ready. The
    // setup is used without a check of its own, so canPay() must not hold without one.
    setup_->validateForPayment(price);

    // A second handle on the signal stored in the payment: it stays valid for the wait below after
    // the Paying data has been replaced.
    const support::PendingCompletion<bool> completer;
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
    readerIdle_ = false;
    {
        Paying payment;
        payment.transaction = request;
        payment.approval = completer;
        enter(PaymentState::waitingForCard, std::move(payment));
    }

    // Not awaited here, because the caller waits for the terminal's answer and not for the command
    // to be written.
    enqueue([this, request]() -> QCoro::Task<> {
        // The step may have waited behind others, during which the connection and its setup can be
        // lost or replaced; so both are checked again.
        if (!setup_) {
            throw design::StateError("Payment terminal is disconnected.");
        }
        setup_->validateForPayment(request.priceMinor);
        // From this point a payment result is accepted as belonging to this request. The mark is
        // set before the write, so a write that fails partway still leaves the payment marked as
        // sent.
        record(request);
        if (Paying* payment = paying()) {
            payment->requestSent = true;
        }
        QCoro::Task<> writing =
            write(qibixx::vendRequest(setup_->amount(request.priceMinor), request.productId));
        co_await writing;
        // Armed after the write, so time spent in the queue does not shorten the guest's card
        // wait.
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
    Paying* payment = paying();
    if (!payment || !pendingTransaction()) {
        co_return;
    }
    // Set at once and not in the queued step: an approval already waiting ahead in the chain then
    // sees the cancel and is reversed instead of being reported as paid.
    payment->cancelRequested = true;
    QCoro::Task<> step = enqueue([this]() -> QCoro::Task<> {
        QCoro::Task<> cancelling = cancelStep(kGuestCancelled);
        co_await cancelling;
    });
    // Returns once the cancel step has run; the terminal's confirmation comes later, through
    // paymentIdle().
    co_await step;
}

// Picks the command by how far the payment has got: a request without approval is cancelled, an
// approved one is reversed. Once completion has begun it does nothing, since the photo has been
// delivered.
QCoro::Task<> PaymentController::cancelStep(std::string reason) {
    Paying* payment = paying();
    if (!payment || !pendingTransaction() || state_ == PaymentState::completing) {
        co_return;
    }
    payment->cancelRequested = true;
    cancelDeadline();
    if (payment->transaction.stage == PaymentJournalStage::approved) {
        QCoro::Task<> reversing = revert(reason);
        co_await reversing;
        co_return;
    }
    if (payment->transaction.stage == PaymentJournalStage::revertRequested) {
        co_return;
    }
    // The order matters: the intent is journaled first, then the state changes and the command
    // goes out, and the time for confirmation starts last. A crash after the write thus finds
    // revertRequested on disk.
    record(payment->transaction.next(PaymentJournalStage::revertRequested, std::nullopt, reason,
                                     environment_.clock->now()));
    settlementSignal();
    enter(PaymentState::cancelling);
    QCoro::Task<> writing = write(qibixx::kCancelRequest);
    co_await writing;
    armSettlement(kCancelUnconfirmed);
}

QCoro::Task<> PaymentController::revert(std::string reason) {
    Paying* payment = paying();
    if (!payment || !pendingTransaction()) {
        co_return;
    }
    cancelDeadline();
    // The lowest option bit tells whether the terminal can restore funds. With options 2 (binary
    // 10) it is clear, so no reversal is sent and the payment goes to problem(); with 3 it is set.
    if (!setup_ || (setup_->options & 0x01) == 0) {
        problem(kCannotRestore);
        co_return;
    }
    record(payment->transaction.next(PaymentJournalStage::revertRequested, std::nullopt, reason,
                                     environment_.clock->now()));
    // Keeps a signal that failDelivery() has already installed, so that its caller is the one
    // released at the end.
    settlementSignal();
    // An idle report from before the reversal must not count: acknowledgeReview() needs the reader
    // idle, should this end in review.
    readerIdle_ = false;
    enter(PaymentState::cancelling);
    QCoro::Task<> writing = write(qibixx::kVendFailure);
    co_await writing;
    armSettlement(kReversalUnconfirmed);
}

QCoro::Task<> PaymentController::completeDelivery(std::optional<std::string> deliveryId) {
    if (state_ != PaymentState::approved || !pendingTransaction()) {
        throw design::StateError(kOnlyApproved);
    }
    // Changed before the step is queued, so a cancel or an expired delivery window already waiting
    // in the chain finds the payment completing and leaves it alone.
    enter(PaymentState::completing);
    const Link settled;
    paying()->settlement = settled;
    QCoro::Task<> step = enqueue([this, deliveryId]() -> QCoro::Task<> {
        cancelDeadline();
        const PaymentTransaction* open = openRecord();
        if (!open) {
            throw design::StateError(kOnlyApproved);
        }
        // The delivery is on disk with its id before the terminal is told, so the journal shows it
        // even if the confirmation never comes.
        record(open->next(PaymentJournalStage::completeRequested, deliveryId, std::nullopt,
                          environment_.clock->now()));
        QCoro::Task<> writing = write(qibixx::kVendSuccess);
        co_await writing;
        armSettlement(kCompletionUnconfirmed);
    });
    co_await step;
    // Also ends on a fault, so returning does not prove that the terminal confirmed; state() tells
    // which it was.
    co_await settled.wait(kPaymentsForever);
}

QCoro::Task<> PaymentController::failDelivery() {
    if (!pendingTransaction() || state_ == PaymentState::needsReview) {
        co_return;
    }
    // Without an approval there is nothing to reverse, so an ordinary cancel is made, and this
    // branch returns without waiting for the terminal's confirmation.
    if (state_ != PaymentState::approved) {
        QCoro::Task<> cancelling = cancelPayment();
        co_await cancelling;
        co_return;
    }
    Paying& payment = *paying();
    payment.cancelRequested = true;
    // The signal is in place before the step is queued, so a settlement that ends while the step
    // runs is not missed. Entering cancelling at once also stops the delivery window from starting
    // a second reversal.
    const Link settled;
    payment.settlement = settled;
    enter(PaymentState::cancelling);
    QCoro::Task<> step = enqueue([this]() -> QCoro::Task<> {
        QCoro::Task<> reversing = revert(kDeliveryFailed);
        co_await reversing;
    });
    co_await step;
    co_await settled.wait(kPaymentsForever);
}

QCoro::Task<> PaymentController::acknowledgeReview(std::string reason) {
    // Asked twice, at the call and again when the step runs, because the connection or the reader
    // may change while the step waits in the chain.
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
        // A review can begin without a known payment, for example after an unmatched result; then
        // there is no record to resolve.
        if (pendingTransaction()) {
            record(openRecord()->next(PaymentJournalStage::resolved, std::nullopt, why,
                                      environment_.clock->now()));
        }
        PaymentState next = PaymentState::ready;
        std::optional<std::string> text;
        if (!config_.enabled) {
            next = PaymentState::disabled;
        } else {
            // A missing setup throws the same FormatError as a price the terminal cannot take, so
            // both leave the review as unavailable rather than ready.
            try {
                if (!setup_) {
                    throw design::FormatError(kReconnectAndCheck);
                }
                setup_->validateForPayment(config_.priceMinor);
            } catch (const design::FormatError&) {
                next = PaymentState::unavailable;
                text = kReconnectAndCheck;
            }
        }
        enter(next, Settled{}, text);
        co_return;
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
    Paying* payment = paying();
    if (!payment || !pendingTransaction()) {
        problem(kUnexpectedActive);
        co_return;
    }
    // Also noted while cancelling, since a card may be presented before the cancel reaches the
    // reader. Without the mark, a late approval would count as a mismatch instead of being
    // reversed.
    if (message.state == "VEND" && payment->requestSent &&
        (state_ == PaymentState::waitingForCard || state_ == PaymentState::cancelling)) {
        payment->vendSeen = true;
    }
}

// Handles a decline first, then checks that an approval fits the request, and only then journals
// it and either reports it or reverses it.
QCoro::Task<> PaymentController::paymentResult(const QibixxMessage& message) {
    Paying* payment = paying();
    if (!payment || !pendingTransaction() || !payment->requestSent) {
        problem(kUnmatchedResult);
        co_return;
    }
    if (message.result == -1) {
        // A decline after an approval leaves it unclear whether money moved, so it becomes a fault
        // and not a decline.
        if (payment->approvalSeen) {
            problem(kResultChanged);
            co_return;
        }
        cancelDeadline();
        payment->declineSeen = true;
        // The payment stays open until the reader is idle, since an approval could still follow;
        // the waiting caller hears false right away.
        enter(payment->cancelRequested ? PaymentState::cancelling : PaymentState::declined);
        payment->approval.complete(false);
        armSettlement(kDeclineNotIdle);
        co_return;
    }
    // Checked before the test for repeats, so a second approval with another amount is a fault
    // too: for a price of 15000, a result of 14900 ends here.
    if (message.amountMinor != payment->transaction.priceMinor || !payment->vendSeen) {
        problem(kApprovalMismatch);
        co_return;
    }
    if (payment->approvalSeen) {
        co_return; // a repeated approval
    }
    cancelDeadline();
    // Journaled before anyone is told. An approval that overtakes a cancel leaves the stages
    // requesting, revertRequested, approved, revertRequested and, after idle, reverted.
    record(payment->transaction.next(PaymentJournalStage::approved, std::nullopt, std::nullopt,
                                     environment_.clock->now()));
    payment->approvalSeen = true;
    // The caller has already been told that the payment was declined, so this approval must be
    // given back.
    if (payment->declineSeen) {
        payment->cancelRequested = true;
    }
    if (payment->cancelRequested) {
        payment->approval.complete(false);
        QCoro::Task<> reversing = revert(kApprovalAfterCancel);
        co_await reversing;
        co_return;
    }
    enter(PaymentState::approved);
    payment->approval.complete(true);
    // An approval not followed by a delivery result within 180 s is reversed. The state is checked
    // when the step runs, because completion or failure may have begun by then.
    arm(kDeliveryWindow, [this]() -> QCoro::Task<> {
        if (state_ == PaymentState::approved) {
            paying()->cancelRequested = true;
            QCoro::Task<> reversing = revert(kDeliveryWindowOver);
            co_await reversing;
        }
    });
}

// Idle is the terminal's closing word, and its meaning depends on the state, the journal stage and
// what was seen before it.
QCoro::Task<> PaymentController::paymentIdle() {
    // Not in review here, so an open payment is in its payment phase.
    const Paying* payment = pendingTransaction() ? paying() : nullptr;
    // Call it only after the check that a payment is open, as the conditions below do; it follows
    // the pointer unchecked.
    const auto stage = [payment] { return payment->transaction.stage; };
    // Idle confirms the delivery only once completeRequested is recorded. If it comes while the
    // stage is still approved, it falls through to the unexpected end below.
    if (state_ == PaymentState::completing && payment &&
        stage() == PaymentJournalStage::completeRequested) {
        finish(PaymentJournalStage::completed, PaymentState::ready);
    } else if (state_ == PaymentState::cancelling && payment &&
               stage() == PaymentJournalStage::revertRequested) {
        // A seen approval makes the outcome reverted, a decline makes it cancelled. A vend that
        // started but gave no result leaves the outcome unknown and goes to problem().
        if (!payment->cancelRequested || payment->declineSeen || payment->approvalSeen) {
            finish(payment->approvalSeen ? PaymentJournalStage::reverted
                                         : PaymentJournalStage::cancelled,
                   PaymentState::cancelled);
        } else if (payment->vendSeen) {
            problem(kIdleWithoutCancel);
        }
        // Otherwise the reader has not taken up the cancel yet; the settlement time still runs.
    } else if (payment && payment->declineSeen) {
        // Also reached from cancelling, when the decline and the idle came before the cancel step
        // could journal its request.
        finish(PaymentJournalStage::declined, PaymentState::declined);
    } else if (payment && (payment->vendSeen || payment->approvalSeen)) {
        problem(kEndedUnexpectedly);
    } else {
        // Idle with no payment open, or before the reader has taken up the request, changes
        // nothing in the payment.
        notify();
    }
    co_return;
}

// Needs an open payment in its Paying phase. The deadline is stopped first, so that a settled
// payment cannot be turned into a fault afterwards, and the final stage is journaled before anyone
// is told.
void PaymentController::finish(PaymentJournalStage stage, PaymentState state) {
    cancelDeadline();
    Paying& payment = *paying();
    record(payment.transaction.next(stage, std::nullopt, std::nullopt, environment_.clock->now()));
    // Those who wait hear of the end before the state moves on, with nothing open any more.
    settle(phase_);
    enter(state, Settled{});
}

// If the terminal does not confirm within settlementTime(), the payment becomes a fault with this
// text; finish() stops the deadline when it does.
void PaymentController::armSettlement(std::string faultText) {
    arm(settlementTime(), [this, faultText]() -> QCoro::Task<> {
        problem(faultText);
        co_return;
    });
}

// Returns a copy that shares its completion with the stored one. An existing signal is never
// replaced, since a caller may already be waiting on it.
PaymentController::Link PaymentController::settlementSignal() {
    Paying& payment = *paying();
    if (!payment.settlement) {
        payment.settlement = Link();
    }
    return *payment.settlement;
}

} // namespace mivo::payments
