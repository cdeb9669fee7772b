// The guest screen's payments: the session code and the charge at the start, the delivery of a
// classic terminal order with its confirmation or reversal, and the controller's changes.
#include "app/guest/guest_payment_orchestration.h"

#include "app/cloud/cloud_upload_config.h"
#include "app/devices/booth_log.h"
#include "app/guest/guest_booth_screen_state.h"
#include "app/guest/guest_camera.h"
#include "app/guest/guest_countdown.h"
#include "app/guest/guest_flow_reports.h"
#include "app/guest/guest_prepaid_session.h"
#include "app/guest/guest_printing.h"
#include "app/guest/guest_qr_payment.h"
#include "app/guest/guest_session_finish.h"
#include "app/l10n/app_localizations.h"
#include "app/payments/payment_controller.h"
#include "app/payments/screens/guest_code_dialog.h"
#include "app/payments/screens/guest_order_dialog.h"

namespace mivo::guest {

namespace {

using payments::PaymentController;
using payments::PaymentState;

// The controller's work outlives the screen: these hold only the controller, never the screen.
QCoro::Task<> reverseVend(PaymentController& controller) {
    // Several callers drop this task without awaiting it, so an exception would have nobody to
    // reach. It is reported here and the task ends normally.
    try {
        auto reversing = controller.failDelivery();
        co_await reversing;
    } catch (...) {
        reportGuestFailure(QStringLiteral("guest payment reversal"),
                           QStringLiteral("payment reversal_failed"));
    }
}

// The counterpart of reverseVend for a request that is not approved yet. It swallows and reports
// exceptions in the same way, because cancelPayment drops the task.
QCoro::Task<> cancelVend(PaymentController& controller) {
    try {
        auto cancelling = controller.cancelPayment();
        co_await cancelling;
    } catch (...) {
        reportGuestFailure(QStringLiteral("guest payment cancel"),
                           QStringLiteral("payment cancel_failed"));
    }
}

// What a payment that was not approved tells the guest, by the state the controller ended in.
GuestStatusValue notApprovedStatus(PaymentState state, const l10n::AppLocalizations& texts) {
    // Read after requestPayment has come back without approval. A state that is not listed counts
    // as a declined payment, so a new state shows the declined text until it gets a case of its
    // own.
    switch (state) {
    case PaymentState::needsReview:
    case PaymentState::unavailable:
    case PaymentState::disconnected:
        return guestStatus(texts.paymentUnavailable(), GuestStatusTone::error);
    case PaymentState::cancelled:
    case PaymentState::cancelling:
        return guestStatus(texts.paymentCancelled(), GuestStatusTone::neutral);
    default:
        return guestStatus(texts.paymentDeclined(), GuestStatusTone::warning);
    }
}

// Completing still counts as an approval, so a change that arrives while a vend is being confirmed
// is not taken by paymentChanged for a lost one.
bool holdsApproval(PaymentState state) {
    return state == PaymentState::approved || state == PaymentState::completing;
}

} // namespace

GuestPaymentOrchestration::GuestPaymentOrchestration(GuestBoothScreenState& state,
                                                     Services services)
    : state_(state), services_(std::move(services)) {}

void GuestPaymentOrchestration::endAtStart(GuestStatusValue status) {
    state_.endBusy(GuestBoothPhase::start, std::move(status));
}

// The code comes first and the camera second. With codes not in force, or without an event, the
// start passes at once and neither the dialog nor the camera wait runs here.
QCoro::Task<bool>
GuestPaymentOrchestration::passSessionCode(std::optional<storage::BoothEventConfig> event) {
    GuestBoothScreenState& s = state_;
    if (!s.sessionCodesActive() || !event) {
        co_return true;
    }
    // Taken before the first wait and checked after each one. Once the session is over the start
    // returns false without touching the phase or the status.
    const support::TaskTicket sessionAlive = s.sessionLifetime();
    // A code the guest typed for a start that then failed before its capture plan stays theirs:
    // it was used up in the store, and asking again would charge them a second code.
    bool accepted = acceptedCodeEvent_ == event->id;
    if (accepted) {
        devices::guestFlowLog(QStringLiteral("session_code kept event=%1").arg(event->id));
    } else {
        auto asking =
            payments::showGuestCodeDialog(s.view(), services_.sessionCodes, event->id, *s.timers());
        accepted = co_await asking;
        if (!sessionAlive) {
            co_return false;
        }
        if (accepted) {
            // Remembered before the camera wait, so that a start failing on the camera does not
            // cost the code: the next start for the same event skips the dialog.
            acceptedCodeEvent_ = event->id;
        }
    }
    bool ready = false;
    if (accepted) {
        auto waiting = s.camera().ensurePreviewReady();
        ready = co_await waiting;
        if (!sessionAlive) {
            co_return false;
        }
    }
    // The status is read after the waits, so the message standing by then stays on the screen with
    // the return to the start phase.
    if (!accepted || !ready) {
        endAtStart(s.status());
        co_return false;
    }
    co_return true;
}

void GuestPaymentOrchestration::capturePlanMade() {
    acceptedCodeEvent_.reset();
}

// The snapshot and the layout are taken by value because the coroutine's frame has to keep them
// across the waits, whatever the caller does with its own copies.
QCoro::Task<bool> GuestPaymentOrchestration::chargeAtStart(storage::BoothAdminSnapshot snapshot,
                                                           design::NamedPrintLayout layout) {
    GuestBoothScreenState& s = state_;
    const bool prepaid = s.charge().prepaidSession.has_value();
    {
        // The batch closes with this block, before the prepayment screen or the order dialog can
        // open, so it is never held across a wait.
        const GuestBoothScreenState::ChangeBatch change(s);
        s.setAdminSnapshot(snapshot);
        const GuestChargeFacts facts = s.chargeFacts();
        s.updateCharge([&](GuestChargeState& charge) {
            // A session the terminal charges is no QR order, even in an event with a QR
            // checkout.
            if (!prepaid && paidMode(facts)) {
                charge.mode = ChargeMode::terminal;
            } else {
                // Prepaid wins over the terminal, and the terminal over QR. With paidMode and
                // stripeMode both true, a prepaid session becomes qr and any other becomes
                // terminal; with both false and nothing prepaid it is free.
                charge.mode = prepaid || stripeMode(facts) ? ChargeMode::qr : ChargeMode::free;
            }
            charge.qr = QrCharge{};
            charge.qr.paid = prepaid;
            // Both charges start from fresh values, so the order, the delivery id and the delivery
            // progress of an earlier session cannot be matched against this one.
            charge.terminal = TerminalCharge{};
        });
        s.qrPayment().resetQuantity();
    }
    // The sessions of a prepaid session are free; an event paid before the photo takes the
    // payment on the prepayment screen first. A QR order paid after the photo starts unpaid and
    // is paid on the result.
    if (prepaid) {
        co_return true;
    }
    // The prepayment screen takes over from here. False stops this start without endAtStart, which
    // would put the start phase back over it.
    if (s.prepaid().prepaymentDue(snapshot)) {
        s.prepaid().enterPrepayment(snapshot, layout);
        co_return false;
    }
    if (s.charge().mode != ChargeMode::terminal) {
        co_return true;
    }
    auto ordering = terminalOrder(std::move(snapshot), std::move(layout));
    co_return co_await ordering;
}

// Until the approval every exit may simply return, as no money is held. After it, every exit has
// to leave the vend reversed or still awaiting a delivery that will settle it.
QCoro::Task<bool> GuestPaymentOrchestration::terminalOrder(storage::BoothAdminSnapshot snapshot,
                                                           design::NamedPrintLayout layout) {
    GuestBoothScreenState& s = state_;
    // One ticket follows the screen, the other the session. After the approval they need different
    // answers: an aborted session on a live screen still has a vend to reverse here.
    const support::TaskTicket alive = s.lifetime();
    const support::TaskTicket sessionAlive = s.sessionLifetime();
    PaymentController& controller = services_.paymentController;
    const l10n::AppLocalizations& texts = s.strings();
    // A copy, not a reference: the dialog shows this configuration, and the comparison after the
    // dialog tells whether it changed while the guest was choosing.
    const payments::PaymentConfig noted = controller.config();

    // Awaited before the dialog, because whether a download can be offered depends on the token in
    // this configuration.
    auto loading = s.sessionFinish().loadCloudConfig();
    const cloud::CloudUploadConfig cloudConfig = co_await loading;
    if (!sessionAlive) {
        co_return false;
    }
    // Refers into the by-value parameter, which lives in the coroutine's frame, so it stays valid
    // across the waits below.
    const std::optional<storage::BoothEventConfig>& event = snapshot.currentEvent;
    const bool printsOffered = event && event->printEnabled;
    // Each condition is needed for a download to be sold. An endpoint of spaces only counts as
    // missing, since it is trimmed first.
    const bool digitalOffered = s.cloudEnabled() && event && event->qrEnabled &&
                                !services_.uploadEndpoint.trimmed().isEmpty() &&
                                !cloudConfig.idToken.isEmpty();
    // With nothing to deliver, the start ends before the guest is asked to order or pay.
    if (!printsOffered && !digitalOffered) {
        endAtStart(guestStatus(texts.paymentDeliveryFailed(), GuestStatusTone::error));
        co_return false;
    }
    // Without a hardware snapshot the printer counts as unable to cut, even if the layout asks for
    // cut paper.
    const bool cutPaper =
        layout.cutPaper() && s.hardwareSnapshot() && s.hardwareSnapshot()->printerSupportsCut();
    auto asking = payments::showGuestOrderDialog(s.view(), noted, cutPaper, printsOffered,
                                                 digitalOffered, texts);
    const std::optional<payments::PaymentOrder> order = co_await asking;
    if (!sessionAlive) {
        co_return false;
    }
    // No request has been sent yet, so a closed dialog, a configuration changed meanwhile or a
    // controller that cannot pay needs no reversal.
    if (!order || !(controller.config() == noted) || !controller.canPay()) {
        endAtStart(guestStatus(texts.paymentCancelled(), GuestStatusTone::neutral));
        co_return false;
    }

    s.updateCharge([&](GuestChargeState& charge) { charge.terminal.order = order; });
    // The phase is set before the request because abandonPayment cancels an unapproved request
    // only in the payment phase.
    s.setPhase(GuestBoothPhase::payment, s.status());
    auto paying = controller.requestPayment(order);
    const bool approved = co_await paying;
    // The delivery is not marked as awaiting yet, so abandonPayment would not reverse this
    // approval. It is reversed directly, through a task that holds only the controller.
    if (!sessionAlive) {
        if (approved) {
            (void)reverseVend(controller); // runs on by itself
        }
        co_return false;
    }
    if (!approved) {
        endAtStart(notApprovedStatus(controller.state(), texts));
        co_return false;
    }

    // From here on abandonPayment reverses instead of cancelling, and paymentChanged ends the
    // session if the approval disappears.
    s.updateCharge(
        [](GuestChargeState& charge) { charge.terminal.delivery = TerminalDelivery::awaiting; });
    auto waiting = s.camera().ensurePreviewReady();
    const bool ready = co_await waiting;
    // Checked before the other conditions, as those and the steps after them use the screen's
    // state.
    if (!alive) {
        // The screen's disposal has reversed the vend.
        co_return false;
    }
    // The approval may have gone during the camera wait, so the controller is asked again.
    if (!ready || !sessionAlive || controller.state() != PaymentState::approved) {
        (void)abandonPayment(); // runs on by itself
        // A QCoro task starts running at its call, so abandonPayment has already read the charge
        // and the phase when this line changes the phase.
        endAtStart(guestStatus(texts.paymentDeliveryFailed(), GuestStatusTone::error));
        co_return false;
    }
    co_return true;
}

void GuestPaymentOrchestration::resultRecorded(const QString& photoId) {
    if (state_.charge().mode == ChargeMode::terminal) {
        state_.updateCharge(
            [&](GuestChargeState& charge) { charge.terminal.deliveryId = photoId; });
    }
}

// The id is taken by value: packageFailed and uploadEnded pass on a reference and drop the task,
// which may outlast the string they were given.
QCoro::Task<> GuestPaymentOrchestration::fulfillPaidOrder(QString deliveryId, bool digitalReady) {
    GuestBoothScreenState& s = state_;
    const GuestChargeState& charge = s.charge();
    const support::TaskTicket sessionAlive = s.sessionLifetime();
    // Asked before the delivery and again after printing, since the session, the approval or the
    // result may have changed during that wait.
    const auto current = [&] {
        return sessionAlive && charge.terminal.awaitingDelivery() &&
               charge.terminal.deliveryId == deliveryId;
    };
    if (!current() || charge.terminal.deliveryStarted()) {
        co_return;
    }
    const int copies = charge.terminal.order ? charge.terminal.order->copies : 0;
    // A digital-only order whose download is not ready returns before the delivery is marked as
    // started, so uploadEnded can still start it. With 0 copies the call after the result leaves
    // here, and the later call with digitalReady true goes on.
    if (copies <= 0 && !digitalReady) {
        co_return;
    }
    // Marked before the first wait, so that a second start arriving while the printer works is
    // turned away above and the copies are not printed twice.
    s.updateCharge([](GuestChargeState& changed) { changed.terminal.beginDelivery(); });
    const support::TaskTicket alive = s.lifetime();
    // Stays true for an order of 0 copies, which is confirmed without printing.
    bool done = true;
    if (copies > 0) {
        auto printing = s.guestPrinting().printPhoto({.copies = copies});
        done = co_await printing;
        // Only the screen is checked here, so a print that ends after an abort is still logged;
        // the session is checked after the log line.
        if (!alive) {
            co_return;
        }
    }
    devices::guestFlowLog(
        QStringLiteral("paid_delivery %1 photo_id=%2 copies=%3")
            .arg(done ? QStringLiteral("done") : QStringLiteral("failed"), deliveryId)
            .arg(copies));
    // Whoever ended the session or the approval also settles the vend, so it is neither confirmed
    // nor reversed from here.
    if (!current()) {
        co_return;
    }
    if (done) {
        auto finishing = finishPaidDelivery(deliveryId);
        co_await finishing;
        co_return;
    }
    (void)abandonPayment(); // runs on by itself
    s.setResultStatus(guestStatus(s.strings().paymentDeliveryFailed(), GuestStatusTone::error));
}

QCoro::Task<> GuestPaymentOrchestration::finishPaidDelivery(QString deliveryId) {
    GuestBoothScreenState& s = state_;
    PaymentController& controller = services_.paymentController;
    const support::TaskTicket alive = s.lifetime();
    // Cleared first: the vend is never also reversed from here.
    s.updateCharge([](GuestChargeState& charge) { charge.terminal.endAwaiting(); });
    try {
        auto completing = controller.completeDelivery(deliveryId.toStdString());
        co_await completing;
    } catch (...) {
        reportGuestFailure(QStringLiteral("guest payment completion"),
                           QStringLiteral("payment completion_failed"));
    }
    // The completion may end after the screen has gone, and then there is nothing left to refresh.
    if (alive) {
        // The controller's state after the completion.
        s.stepValuesChanged();
    }
}

void GuestPaymentOrchestration::packageFailed(const QString& photoId) {
    const GuestChargeState& charge = state_.charge();
    // A failure reported for another photo, such as the result of an earlier session, must not
    // touch the present vend.
    if (charge.mode != ChargeMode::terminal || charge.terminal.deliveryId != photoId) {
        return;
    }
    // Paid prints do not depend on the package, so they are still printed and the vend is
    // confirmed by them.
    if (!charge.terminal.order || charge.terminal.order->copies > 0) {
        (void)fulfillPaidOrder(photoId); // runs on by itself
        return;
    }
    // A digital-only order without its package cannot be delivered.
    (void)abandonPayment(); // runs on by itself
}

void GuestPaymentOrchestration::uploadEnded(const QString& photoId, bool uploaded) {
    const GuestChargeState& charge = state_.charge();
    if (charge.mode != ChargeMode::terminal || charge.terminal.deliveryId != photoId ||
        state_.sessionAborted()) {
        return;
    }
    // With 2 copies the prints go ahead even if the upload failed. With 0 copies an upload that
    // succeeded confirms the vend without printing, and one that failed reverses it below.
    if (!charge.terminal.order || charge.terminal.order->copies > 0 || uploaded) {
        (void)fulfillPaidOrder(photoId, uploaded); // runs on by itself
        return;
    }
    (void)abandonPayment(); // runs on by itself
}

QCoro::Task<> GuestPaymentOrchestration::abandonPayment() {
    GuestBoothScreenState& s = state_;
    PaymentController& controller = services_.paymentController;
    if (s.charge().terminal.awaitingDelivery()) {
        // Ended before the wait, so a second call finds nothing awaiting and the vend is reversed
        // once.
        s.updateCharge([](GuestChargeState& charge) { charge.terminal.endAwaiting(); });
        auto reversing = reverseVend(controller);
        co_await reversing;
    } else if (s.phase() == GuestBoothPhase::payment) {
        auto cancelling = cancelVend(controller);
        co_await cancelling;
    }
}

// Only the request is withdrawn here. The waiting terminalOrder ends the attempt when
// requestPayment returns, with the status chosen by the controller's state.
void GuestPaymentOrchestration::cancelPayment() {
    (void)cancelVend(services_.paymentController); // runs on by itself
}

void GuestPaymentOrchestration::paymentChanged() {
    GuestBoothScreenState& s = state_;
    if (s.disposed()) {
        return;
    }
    const PaymentState controllerState = services_.paymentController.state();
    // Without a delivery to wait for, or with the approval still held, the change needs only a
    // rebuild of the screen.
    if (!s.charge().terminal.awaitingDelivery() || holdsApproval(controllerState)) {
        // The controller's state is shown.
        s.stepValuesChanged();
        return;
    }
    // The approval went away (its delivery window ran out, the reader restarted): the
    // controller has settled the vend, so the session ends here and sends nothing more.
    const GuestBoothScreenState::ChangeBatch change(s);
    // Ended before the session is abandoned, so an abandonPayment on the way out finds no vend to
    // reverse.
    s.updateCharge([](GuestChargeState& charge) { charge.terminal.endAwaiting(); });
    // The phase and the running work are noted before the steps below change them.
    const GuestBoothPhase phase = s.phase();
    const bool working = s.busy() || s.printing();
    // Work begun in these phases can outlast the session and is flagged as such. A start still
    // waiting for the camera in the payment phase is not.
    if (working && (phase == GuestBoothPhase::capturing || phase == GuestBoothPhase::processing ||
                    phase == GuestBoothPhase::result)) {
        s.setAbortedWorkRunning(true);
    }
    s.abandonSession();
    s.countdown().stopTimers();
    devices::guestFlowLog(QStringLiteral("paid_delivery lost phase=%1 payment_state=%2")
                              .arg(guestBoothPhaseText(phase))
                              .arg(QString::fromUtf8(payments::memberName(controllerState))));
    // Out of the payment phase first, so that the return sends no cancel.
    s.setPhase(GuestBoothPhase::start, s.status());
    s.returnToStart();
    // Set after the return to the start, so that the failure message is the status that remains.
    s.setBusy(false, guestStatus(s.strings().paymentDeliveryFailed(), GuestStatusTone::error));
}

void GuestBoothScreenState::abandonPayment() {
    (void)payments_->abandonPayment(); // runs on by itself
}

void GuestBoothScreenState::paymentChanged() {
    payments_->paymentChanged();
}

void GuestBoothScreenState::cancelTerminalPayment() {
    payments_->cancelPayment();
}

bool GuestBoothScreenState::awaitingDelivery() const {
    return charge_.terminal.awaitingDelivery();
}

} // namespace mivo::guest
