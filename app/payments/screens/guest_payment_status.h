#pragma once

#include "app/payments/payment_types.h"

#include <QString>

namespace mivo::l10n {
class AppLocalizations;
}

namespace mivo::payments {

// The guest's words for the controller's state on the payment view: approved, cancelling and
// completing have their own texts; review, unavailable and disconnected ask for the attendant;
// every other state asks for the card.
QString guestPaymentStatusText(PaymentState state, const l10n::AppLocalizations& strings);

// The payment view's cancel button takes taps only while the terminal waits for the card.
inline bool guestPaymentCancelEnabled(PaymentState state) {
    return state == PaymentState::waitingForCard;
}

} // namespace mivo::payments
