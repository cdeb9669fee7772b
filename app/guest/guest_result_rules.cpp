// The guest screen's result, as the rest of the screen reaches it: the finish, the result view's
// values and the done rule.
#include "app/guest/guest_ai_processing.h"
#include "app/guest/guest_booth_screen_state.h"
#include "app/guest/guest_filter_choice.h"
#include "app/guest/guest_gallery_recent.h"
#include "app/guest/guest_prepaid_session.h"
#include "app/guest/guest_printing.h"
#include "app/guest/guest_qr_payment.h"
#include "app/guest/guest_session_finish.h"
#include "app/guest/guest_session_upload.h"
#include "app/payments/guest_qr_quantity.h"

namespace mivo::guest {

// Answers the result phase by passing requests on to the finish, AI, printing, upload and payment
// helpers, and by condensing the session, charge and admin snapshot into one ResultViewInputs for
// the view to draw. The charge facts steer nearly all of it: they decide whether the print button
// pays, delivers an order or prints, and whether downloads, retakes and done are open. The facts
// are read again when a button acts, so an action follows the charge as it stands then and not as
// it was last drawn.
QCoro::Task<> GuestBoothScreenState::finishLayoutSession(storage::LayoutCapturePlan plan) {
    auto finishing = finish_->finishLayoutSession(std::move(plan));
    co_await finishing;
}

// The order's photo comes first, then a selected recent photo, then the session's own result.
// While an order holds a photo, selecting a recent one does not change what is shown.
std::optional<devices::CapturedPhoto> GuestBoothScreenState::shownResultPhoto() const {
    if (charge_.qr.orderPhoto) {
        return charge_.qr.orderPhoto;
    }
    if (session_.selectedRecentPhoto) {
        return session_.selectedRecentPhoto->photo;
    }
    return resultPhoto_;
}

void GuestBoothScreenState::setResultStatus(GuestStatusValue status) {
    // Work that runs on by itself can report after the guest has left the result. Such a late
    // status is dropped, so that it cannot replace the message of another phase or notify a
    // disposed screen.
    if (disposed() || phase_ != GuestBoothPhase::result) {
        return;
    }
    status_ = std::move(status);
    notifyChanged();
}

void GuestBoothScreenState::regenerateAi() {
    (void)ai_->regenerateAi(); // runs on by itself
}

void GuestBoothScreenState::printFromResult() {
    // The print button pays while the QR payment is due, and retries a paid order's refused print.
    if (stripeLocked(chargeFacts())) {
        (void)qrPayment_->payWithStripe(); // runs on by itself
        return;
    }
    // Tested after the lock, so a payment still due comes before delivery, and an ordinary print
    // is reached only when neither holds.
    if (qrOrderUndelivered()) {
        (void)qrPayment_->deliverQrOrder(); // runs on by itself
        return;
    }
    (void)printer_->printPhoto(); // runs on by itself
}

void GuestBoothScreenState::autoPrintIfEnabled(const storage::BoothEventConfig& event) {
    printer_->autoPrintIfEnabled(event);
}

std::optional<QString> GuestBoothScreenState::resultDownloadUrl() const {
    return upload_->resultDownloadUrl();
}

bool GuestBoothScreenState::canSendResultEmail() const {
    return upload_->canSendResultEmail();
}

// Zero stands both for a session without a named layout and for a layout that has no price.
// Callers cannot tell the two apart.
std::int64_t GuestBoothScreenState::stripePriceMinor() const {
    if (!session_.namedLayout) {
        return 0;
    }
    return guest::guestPriceFor(chargeFacts(), &*session_.namedLayout).value_or(0);
}

int GuestBoothScreenState::orderMaximum() const {
    const bool cut = session_.namedLayout && session_.namedLayout->cutPaper();
    const std::optional<storage::BoothEventConfig>& event =
        adminSnapshot_ ? adminSnapshot_->currentEvent : std::nullopt;
    // Without a current event the manual copy limit falls back to 1.
    return payments::guestQrQuantityMaximum(cut, event ? event->manualPrintMaxCopies : 1,
                                            stripePriceMinor());
}

ResultViewInputs GuestBoothScreenState::resultViewInputs() const {
    // Read once, so that the three modes below describe the same moment of the charge.
    const GuestChargeFacts facts = chargeFacts();
    const bool stripe = stripeMode(facts);
    const bool locked = stripeLocked(facts);
    const bool paid = paidMode(facts);
    const bool paidOrderUndelivered = charge_.qr.order && charge_.qr.paid && !charge_.qr.delivered;
    // A prepaid session's own order is taken over once its result is confirmed.
    const std::optional<payments::PrepaidQrSession>& prepaid =
        charge_.qr.order ? std::nullopt : charge_.prepaidSession;
    // Holds back the download link and e-mail below while payment, delivery or the prepaid
    // confirmation is outstanding.
    const bool withheld = locked || paidOrderUndelivered || prepaid.has_value();

    ResultViewInputs inputs;
    inputs.photo = shownResultPhoto();
    inputs.design = screenDesign();
    inputs.printerProblem = session_.printFailed;
    inputs.printAllowed = charge_.mode != ChargeMode::terminal && !stripe;
    if (paid) {
        inputs.newSessionPriceMinor = startingPriceMinor(facts);
    }
    if (locked) {
        inputs.qrUnitPriceMinor = stripePriceMinor();
    }
    inputs.cutPaper = session_.namedLayout && session_.namedLayout->cutPaper();
    if (prepaid) {
        inputs.attemptsLeft = prepaid->attemptsTotal() - prepaid->attemptsUsed();
        // With 3 attempts in total and 1 used, 2 are left and a retake is offered. With all 3
        // used, 0 are left and it is disabled.
        inputs.retakeEnabled = *inputs.attemptsLeft > 0;
    } else if (charge_.qr.paid) {
        // This branch stands before the paid-mode one, so a paid order keeps retake off even when
        // the guest could pay again. If no branch applies, the default of the inputs stays.
        inputs.retakeEnabled = false;
    } else if (paid) {
        inputs.retakeEnabled = facts.canPay;
    }
    inputs.doneAllowed = !locked && !paidOrderUndelivered;
    inputs.qrOrderPending = paidOrderUndelivered;
    inputs.orderMaximum = orderMaximum();
    if (adminSnapshot_) {
        inputs.event = adminSnapshot_->currentEvent;
    }
    if (!withheld) {
        inputs.downloadUrl = resultDownloadUrl();
        inputs.canSendEmail = canSendResultEmail();
    }
    // A recent photo has its download ready or none: the session's download line is not its.
    const bool recentShown = session_.selectedRecentPhoto.has_value();
    if (!recentShown) {
        inputs.downloadMessage = downloadMessage_;
        inputs.uploading = session_.uploading;
    }
    // Recent photos are offered on free sessions alone: a paid mode, active session codes or a QR
    // payment each leave the list as it was initialised.
    if (!paid && !sessionCodesActive_ && !stripe) {
        inputs.recentPhotos = recent_->photos();
    }
    inputs.shownPhotoPath = inputs.photo ? inputs.photo->path() : QString();
    inputs.sessionPhoto = resultPhoto_;
    inputs.printing = printing_;
    // A paid result prints nothing but its order's copies.
    inputs.paidCopiesPrinting =
        printing_ && (charge_.mode == ChargeMode::terminal || charge_.qr.order.has_value());
    inputs.aiProcessing = session_.aiProcessing;
    inputs.aiStage = session_.aiStage;
    inputs.aiStyleName = selectedAiStyleName().value_or(QString());
    // A redo works on the session's own photo, so it is not offered while a recent one is shown.
    inputs.canRegenerateAi =
        !stripe && !recentShown && session_.layout && layoutNeedsAi(*session_.layout, true);
    if (const std::shared_ptr<FilterSession>& filters = filters_->session();
        filters && !session_.selectedRecentPhoto) {
        inputs.filters = ResultFilterInputs{
            .samplePhoto = filters->samplePhoto
                               ? std::optional<QByteArray>(filters->samplePhoto->bytes())
                               : std::nullopt,
            .chosen = filters->selectedFilter,
            .busy = filters->selectedFilter.id != filters->renderedFilter.id,
            .onSelect = {},
        };
    }
    inputs.timers = timers_;
    return inputs;
}

void GuestBoothScreenState::resultDone() {
    // An order takes over from the prepaid session, so confirmation applies only while there is
    // none. This has to come first, because the checks below would otherwise let the guest leave
    // unconfirmed.
    if (charge_.prepaidSession && !charge_.qr.order) {
        (void)prepaid_->confirmPrepaid(); // runs on by itself
        return;
    }
    // An approved vend awaiting delivery keeps the guest here too.
    if (charge_.terminal.awaitingDelivery()) {
        return;
    }
    const bool paidOrderUndelivered = charge_.qr.order && charge_.qr.paid && !charge_.qr.delivered;
    // Repeats the test behind doneAllowed with the charge of this moment, as payment or delivery
    // may have changed since the button was drawn.
    if (stripeLocked(chargeFacts()) || paidOrderUndelivered) {
        return;
    }
    returnToStart();
}

} // namespace mivo::guest
