// Back to the start phase after a session. What the result, the gallery and the prepayment leave
// behind is ended here by their own steps as they come.
#include "app/guest/guest_booth_screen_state.h"
#include "app/guest/guest_camera.h"
#include "app/guest/guest_printer_watch.h"
#include "app/l10n/app_localizations.h"

namespace mivo::guest {

void GuestBoothScreenState::returnToStart() {
    // step: filters (the result's filter choice ends here).
    abandonPayment();
    charge_.qrMode = false;
    charge_.qrPaid = false;
    selectedLayoutId_ = charge_.prepaidSession
                            ? std::optional<QString>(charge_.prepaidSession->order().layoutId)
                            : std::nullopt;
    // step: idle return (the result timers and the gallery's idle watch stop here).
    if (disposed_) {
        return;
    }
    resultPhoto_.reset();
    session_.printFailed = false;
    setPhase(GuestBoothPhase::start,
             camera_->cameraReady()
                 ? guestStatus(strings_->guestReady(), GuestStatusTone::success)
                 : guestStatus(strings_->guestPreparingHardware(), GuestStatusTone::neutral));
    printerWatch_->scheduleLowPrintWarning();
}

} // namespace mivo::guest
