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
    try {
        auto reversing = controller.failDelivery();
        co_await reversing;
    } catch (...) {
        reportGuestFailure(QStringLiteral("guest payment reversal"),
                           QStringLiteral("payment reversal_failed"));
    }
}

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

bool holdsApproval(PaymentState state) {
    return state == PaymentState::approved || state == PaymentState::completing;
}

} // namespace

GuestPaymentOrchestration::GuestPaymentOrchestration(GuestBoothScreenState& state)
    : state_(state) {}

void GuestPaymentOrchestration::endAtStart(GuestStatusValue status) {
    state_.busy_ = false;
    state_.setPhase(GuestBoothPhase::start, std::move(status));
}

QCoro::Task<bool>
GuestPaymentOrchestration::passSessionCode(std::optional<storage::BoothEventConfig> event) {
    GuestBoothScreenState& s = state_;
    if (!s.sessionCodesActive_ || !event) {
        co_return true;
    }
    const support::TaskTicket sessionAlive = s.sessionLifetime();
    // A code the guest typed for a start that then failed before its capture plan stays theirs:
    // it was used up in the store, and asking again would charge them a second code.
    bool accepted = acceptedCodeEvent_ == event->id;
    if (accepted) {
        devices::guestFlowLog(QStringLiteral("session_code kept event=%1").arg(event->id));
    } else {
        auto asking =
            payments::showGuestCodeDialog(s.view(), s.env_.sessionCodes, event->id, *s.timers_);
        accepted = co_await asking;
        if (!sessionAlive) {
            co_return false;
        }
        if (accepted) {
            acceptedCodeEvent_ = event->id;
        }
    }
    bool ready = false;
    if (accepted) {
        auto waiting = s.camera_->ensurePreviewReady();
        ready = co_await waiting;
        if (!sessionAlive) {
            co_return false;
        }
    }
    if (!accepted || !ready) {
        endAtStart(s.status_);
        co_return false;
    }
    co_return true;
}

void GuestPaymentOrchestration::capturePlanMade() {
    acceptedCodeEvent_.reset();
}

QCoro::Task<bool> GuestPaymentOrchestration::chargeAtStart(storage::BoothAdminSnapshot snapshot,
                                                           design::NamedPrintLayout layout) {
    GuestBoothScreenState& s = state_;
    GuestChargeState& charge = s.charge_;
    s.adminSnapshot_ = snapshot;
    const bool prepaid = charge.prepaidSession.has_value();
    const GuestChargeFacts facts = s.chargeFacts();
    charge.qrMode = prepaid || stripeMode(facts);
    charge.terminalSession = !prepaid && paidMode(facts);
    charge.qrPaid = prepaid;
    charge.qrOrder.reset();
    charge.qrOrderPhoto.reset();
    charge.paymentOrder.reset();
    charge.deliveryId.reset();
    charge.qrOrderDelivered = false;
    charge.deliveryStarted = false;
    s.qrPayment_->resetQuantity();
    // The sessions of a prepaid session are free; an event paid before the photo takes the
    // payment on the prepayment screen first. A QR order paid after the photo starts unpaid and
    // is paid on the result.
    if (prepaid) {
        co_return true;
    }
    if (s.prepaid_->prepaymentDue(snapshot)) {
        s.prepaid_->enterPrepayment(snapshot, layout);
        co_return false;
    }
    if (!charge.terminalSession) {
        co_return true;
    }
    auto ordering = terminalOrder(std::move(snapshot), std::move(layout));
    co_return co_await ordering;
}

QCoro::Task<bool> GuestPaymentOrchestration::terminalOrder(storage::BoothAdminSnapshot snapshot,
                                                           design::NamedPrintLayout layout) {
    GuestBoothScreenState& s = state_;
    const support::TaskTicket alive = s.lifetime();
    const support::TaskTicket sessionAlive = s.sessionLifetime();
    PaymentController& controller = s.env_.paymentController;
    const l10n::AppLocalizations& texts = s.strings();
    const payments::PaymentConfig noted = controller.config();

    auto loading = s.finish_->loadCloudConfig();
    const cloud::CloudUploadConfig cloudConfig = co_await loading;
    if (!sessionAlive) {
        co_return false;
    }
    const std::optional<storage::BoothEventConfig>& event = snapshot.currentEvent;
    const bool printsOffered = event && event->printEnabled;
    const bool digitalOffered = s.cloudEnabled() && event && event->qrEnabled &&
                                !s.env_.settings.uploadEndpoint.trimmed().isEmpty() &&
                                !cloudConfig.idToken.isEmpty();
    if (!printsOffered && !digitalOffered) {
        endAtStart(guestStatus(texts.paymentDeliveryFailed(), GuestStatusTone::error));
        co_return false;
    }
    const bool cutPaper =
        layout.cutPaper() && s.hardwareSnapshot_ && s.hardwareSnapshot_->printerSupportsCut();
    auto asking = payments::showGuestOrderDialog(s.view(), noted, cutPaper, printsOffered,
                                                 digitalOffered, texts);
    const std::optional<payments::PaymentOrder> order = co_await asking;
    if (!sessionAlive) {
        co_return false;
    }
    if (!order || !(controller.config() == noted) || !controller.canPay()) {
        endAtStart(guestStatus(texts.paymentCancelled(), GuestStatusTone::neutral));
        co_return false;
    }

    s.charge_.paymentOrder = order;
    s.setPhase(GuestBoothPhase::payment, s.status_);
    auto paying = controller.requestPayment(order);
    const bool approved = co_await paying;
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

    s.charge_.awaitingDelivery = true;
    emit s.changed();
    auto waiting = s.camera_->ensurePreviewReady();
    const bool ready = co_await waiting;
    if (!alive) {
        // The screen's disposal has reversed the vend.
        co_return false;
    }
    if (!ready || !sessionAlive || controller.state() != PaymentState::approved) {
        (void)abandonPayment(); // runs on by itself
        endAtStart(guestStatus(texts.paymentDeliveryFailed(), GuestStatusTone::error));
        co_return false;
    }
    co_return true;
}

void GuestPaymentOrchestration::resultRecorded(const QString& photoId) {
    if (state_.charge_.terminalSession) {
        state_.charge_.deliveryId = photoId;
    }
}

QCoro::Task<> GuestPaymentOrchestration::fulfillPaidOrder(QString deliveryId, bool digitalReady) {
    GuestBoothScreenState& s = state_;
    GuestChargeState& charge = s.charge_;
    const support::TaskTicket sessionAlive = s.sessionLifetime();
    const auto current = [&] {
        return sessionAlive && charge.awaitingDelivery && charge.deliveryId == deliveryId;
    };
    if (!current() || charge.deliveryStarted) {
        co_return;
    }
    const int copies = charge.paymentOrder ? charge.paymentOrder->copies : 0;
    if (copies <= 0 && !digitalReady) {
        co_return;
    }
    charge.deliveryStarted = true;
    const support::TaskTicket alive = s.lifetime();
    bool done = true;
    if (copies > 0) {
        auto printing = s.printer_->printPhoto({.copies = copies});
        done = co_await printing;
        if (!alive) {
            co_return;
        }
    }
    devices::guestFlowLog(
        QStringLiteral("paid_delivery %1 photo_id=%2 copies=%3")
            .arg(done ? QStringLiteral("done") : QStringLiteral("failed"), deliveryId)
            .arg(copies));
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
    PaymentController& controller = s.env_.paymentController;
    const support::TaskTicket alive = s.lifetime();
    // Cleared first: the vend is never also reversed from here.
    s.charge_.awaitingDelivery = false;
    emit s.changed();
    try {
        auto completing = controller.completeDelivery(deliveryId.toStdString());
        co_await completing;
    } catch (...) {
        reportGuestFailure(QStringLiteral("guest payment completion"),
                           QStringLiteral("payment completion_failed"));
    }
    if (alive) {
        emit s.changed();
    }
}

void GuestPaymentOrchestration::packageFailed(const QString& photoId) {
    const GuestChargeState& charge = state_.charge_;
    if (!charge.terminalSession || charge.deliveryId != photoId) {
        return;
    }
    if (!charge.paymentOrder || charge.paymentOrder->copies > 0) {
        (void)fulfillPaidOrder(photoId); // runs on by itself
        return;
    }
    // A digital-only order without its package cannot be delivered.
    (void)abandonPayment(); // runs on by itself
}

void GuestPaymentOrchestration::uploadEnded(const QString& photoId, bool uploaded) {
    const GuestChargeState& charge = state_.charge_;
    if (!charge.terminalSession || charge.deliveryId != photoId || state_.sessionAborted()) {
        return;
    }
    if (!charge.paymentOrder || charge.paymentOrder->copies > 0 || uploaded) {
        (void)fulfillPaidOrder(photoId, uploaded); // runs on by itself
        return;
    }
    (void)abandonPayment(); // runs on by itself
}

QCoro::Task<> GuestPaymentOrchestration::abandonPayment() {
    GuestBoothScreenState& s = state_;
    PaymentController& controller = s.env_.paymentController;
    if (s.charge_.awaitingDelivery) {
        s.charge_.awaitingDelivery = false;
        auto reversing = reverseVend(controller);
        co_await reversing;
    } else if (s.phase_ == GuestBoothPhase::payment) {
        auto cancelling = cancelVend(controller);
        co_await cancelling;
    }
}

void GuestPaymentOrchestration::cancelPayment() {
    (void)cancelVend(state_.env_.paymentController); // runs on by itself
}

void GuestPaymentOrchestration::paymentChanged() {
    GuestBoothScreenState& s = state_;
    if (s.disposed()) {
        return;
    }
    const PaymentState controllerState = s.env_.paymentController.state();
    if (!s.charge_.awaitingDelivery || holdsApproval(controllerState)) {
        emit s.changed();
        return;
    }
    // The approval went away (its delivery window ran out, the reader restarted): the
    // controller has settled the vend, so the session ends here and sends nothing more.
    s.charge_.awaitingDelivery = false;
    const GuestBoothPhase phase = s.phase_;
    const bool working = s.busy_ || s.printing_;
    if (working && (phase == GuestBoothPhase::capturing || phase == GuestBoothPhase::processing ||
                    phase == GuestBoothPhase::result)) {
        s.abortedWorkRunning_ = true;
    }
    s.abandonSession();
    s.countdown_->stopTimers();
    devices::guestFlowLog(QStringLiteral("paid_delivery lost phase=%1 payment_state=%2")
                              .arg(guestBoothPhaseText(phase))
                              .arg(QString::fromUtf8(payments::memberName(controllerState))));
    // Out of the payment phase first, so that the return sends no cancel.
    s.phase_ = GuestBoothPhase::start;
    s.returnToStart();
    s.busy_ = false;
    s.status_ = guestStatus(s.strings().paymentDeliveryFailed(), GuestStatusTone::error);
    emit s.changed();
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
    return charge_.awaitingDelivery;
}

} // namespace mivo::guest
