// The guest screen's printer watch, as the rest of the screen reaches it.
#include "app/guest/guest_booth_screen_state.h"
#include "app/guest/guest_printer_watch.h"

namespace mivo::guest {

std::optional<QString> GuestBoothScreenState::printerAlert() const {
    return printerWatch_->printerAlert();
}

bool GuestBoothScreenState::pendingLowPrintWarning() const {
    return printerWatch_->pendingLowPrintWarning();
}

void GuestBoothScreenState::startPrinterStatusPolling() {
    printerWatch_->startPolling();
}

void GuestBoothScreenState::scheduleLowPrintWarning() {
    printerWatch_->scheduleLowPrintWarning();
}

} // namespace mivo::guest
