// The guest screen's operator menu and its snack bar, as the rest of the screen reaches them.
#include "app/devices/handled_error_reporter.h"
#include "app/guest/guest_booth_screen_state.h"
#include "app/guest/guest_operator_menu.h"
#include "app/shell/snack_bar.h"

#include <exception>

namespace mivo::guest {

namespace {

// Nothing waits for the menu; a step that failed is reported, and the screen stays as it was.
QCoro::Task<> runOperatorMenu(GuestOperatorMenu& menu) {
    try {
        auto running = menu.openOperatorMenu();
        co_await running;
    } catch (...) {
        devices::reportHandledError(devices::HandledError::current(), QString(),
                                    QStringLiteral("guest operator menu"));
    }
}

} // namespace

void GuestBoothScreenState::openOperatorMenu() {
    if (!disposed()) {
        (void)runOperatorMenu(*operatorMenu_); // runs on by itself
    }
}

QCoro::Task<bool> GuestBoothScreenState::requestAdminPin() {
    return operatorMenu_->requestAdminPin();
}

void GuestBoothScreenState::showSnackBar(const QString& text) {
    if (QWidget* shownOn = view()) {
        shell::showSnackBar(shownOn, text, *timers_);
    }
}

} // namespace mivo::guest
