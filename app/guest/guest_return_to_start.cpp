// The result's idle time as the rest of the screen reaches it, the way back to the start phase
// (which every way out of the result, the gallery and the prepayment phase takes), the result's
// retake and its manual upload.
#include "app/guest/guest_booth_screen_state.h"
#include "app/guest/guest_camera.h"
#include "app/guest/guest_filter_choice.h"
#include "app/guest/guest_gallery.h"
#include "app/guest/guest_prepaid_session.h"
#include "app/guest/guest_printer_watch.h"
#include "app/guest/guest_qr_payment.h"
#include "app/guest/guest_result_idle.h"
#include "app/guest/guest_session_upload.h"
#include "app/l10n/app_localizations.h"

namespace mivo::guest {

void GuestBoothScreenState::scheduleResultInactivity() {
    resultIdle_->scheduleResultInactivity();
}

void GuestBoothScreenState::cancelResultTimers() {
    resultIdle_->cancelResultTimers();
}

void GuestBoothScreenState::noteResultActivity() {
    resultIdle_->noteResultActivity();
}

void GuestBoothScreenState::retryUpload() {
    (void)upload_->retryUpload(); // runs on by itself
}

void GuestBoothScreenState::returnToStart() {
    // The filter choice ends, which may print the chosen filter.
    filters_->endFilterChoice();
    abandonPayment();
    // The charge of the session that ends; a held prepaid session survives it and keeps its
    // layout selected.
    charge_.mode = ChargeMode::free;
    charge_.qr = QrCharge{};
    qrPayment_->resetQuantity();
    selectedLayoutId_ = charge_.prepaidSession
                            ? std::optional<QString>(charge_.prepaidSession->order().layoutId)
                            : std::nullopt;
    resultIdle_->cancelResultTimers();
    gallery_->cancelInactivity();
    if (disposed()) {
        return;
    }
    resultPhoto_.reset();
    session_.selectedRecentPhoto.reset();
    session_.printFailed = false;
    setPhase(GuestBoothPhase::start,
             camera_->cameraReady()
                 ? guestStatus(strings_->guestReady(), GuestStatusTone::success)
                 : guestStatus(strings_->guestPreparingHardware(), GuestStatusTone::neutral));
    printerWatch_->scheduleLowPrintWarning();
}

void GuestBoothScreenState::retakeResult() {
    // A held prepaid session retakes from its own attempts.
    if (charge_.prepaidSession && !charge_.qr.order) {
        (void)prepaid_->retakePrepaid(); // runs on by itself
        return;
    }
    if (charge_.qr.paid || paymentDialogOpen()) {
        return;
    }
    if (!stripeMode(chargeFacts())) {
        // A new session, with the low-media warning and the consent dialog as for any start.
        beginSession();
        return;
    }
    // An unpaid QR result asks before it is discarded.
    (void)qrPayment_->confirmUnpaidRetake(); // runs on by itself
}

} // namespace mivo::guest
