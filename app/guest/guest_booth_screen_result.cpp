// The guest screen's result, as the rest of the screen reaches it: the finish, the result view's
// values and the done rule.
#include "app/guest/guest_booth_screen_state.h"
#include "app/guest/guest_session_finish.h"
#include "app/guest/guest_session_upload.h"
#include "app/payments/guest_qr_quantity.h"
#include "app/tutorial/tutorial_controller.h"

namespace mivo::guest {

QCoro::Task<> GuestBoothScreenState::finishLayoutSession(storage::LayoutCapturePlan plan) {
    auto finishing = finish_->finishLayoutSession(std::move(plan));
    co_await finishing;
}

tutorial::TutorialController& GuestBoothScreenState::tour() const {
    return env_.tour ? *env_.tour : tutorial::boothTutorial();
}

std::optional<QString> GuestBoothScreenState::resultDownloadUrl() const {
    return upload_->resultDownloadUrl();
}

bool GuestBoothScreenState::canSendResultEmail() const {
    return upload_->canSendResultEmail();
}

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
    return payments::guestQrQuantityMaximum(cut, event ? event->manualPrintMaxCopies : 1,
                                            stripePriceMinor());
}

ResultViewInputs GuestBoothScreenState::resultViewInputs() const {
    const GuestChargeFacts facts = chargeFacts();
    const bool stripe = stripeMode(facts);
    const bool locked = stripeLocked(facts);
    const bool paid = paidMode(facts);
    // step: payments (the terminal session and the QR order: its photo, delivery and pending
    // print; until then neither exists).
    const std::optional<payments::PrepaidQrSession>& prepaid = charge_.prepaidSession;
    const bool withheld = locked || prepaid.has_value();

    ResultViewInputs inputs;
    inputs.photo = resultPhoto_; // step: gallery (an opened recent photo is shown instead)
    inputs.design = screenDesign();
    inputs.printerProblem = session_.printFailed;
    inputs.printAllowed = !stripe;
    if (paid) {
        inputs.newSessionPriceMinor = startingPriceMinor(facts);
    }
    if (locked) {
        inputs.qrUnitPriceMinor = stripePriceMinor();
    }
    inputs.cutPaper = session_.namedLayout && session_.namedLayout->cutPaper();
    if (prepaid) {
        inputs.attemptsLeft = prepaid->attemptsTotal() - prepaid->attemptsUsed();
        inputs.retakeEnabled = *inputs.attemptsLeft > 0;
    } else if (charge_.qrPaid) {
        inputs.retakeEnabled = false;
    } else if (paid) {
        inputs.retakeEnabled = facts.canPay;
    }
    inputs.doneAllowed = !locked;
    inputs.orderMaximum = orderMaximum();
    if (adminSnapshot_) {
        inputs.event = adminSnapshot_->currentEvent;
    }
    if (!withheld) {
        inputs.downloadUrl = resultDownloadUrl();
        inputs.canSendEmail = canSendResultEmail();
    }
    inputs.downloadMessage = downloadMessage_;
    inputs.uploading = session_.uploading;
    inputs.shownPhotoPath = resultPhoto_ ? resultPhoto_->path() : QString();
    inputs.sessionPhoto = resultPhoto_;
    inputs.printing = printing_;
    inputs.aiProcessing = session_.aiProcessing;
    inputs.canRegenerateAi =
        !stripe && session_.layout && GuestSessionFinish::isAiLayout(*session_.layout);
    return inputs;
}

void GuestBoothScreenState::resultDone() {
    // step: payments (a held prepaid session is confirmed instead, and an approved vend or a
    // paid QR order waiting for delivery keeps the guest here).
    if (charge_.prepaidSession || stripeLocked(chargeFacts())) {
        return;
    }
    returnToStart();
}

// The steps below are filled in by the parts of the session that own them.

void GuestBoothScreenState::printFromResult() {}
void GuestBoothScreenState::regenerateAi() {}
void GuestBoothScreenState::autoPrintIfEnabled(const storage::BoothEventConfig&) {}
void GuestBoothScreenState::refreshRecentStrip() {}

} // namespace mivo::guest
