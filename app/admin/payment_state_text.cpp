/*
 * Picks the localized text for a payment state; the wording itself comes from the localizations,
 * so this is a plain mapping without state.
 */
#include "app/admin/payment_state_text.h"

#include "app/l10n/app_localizations.h"

namespace mivo::admin {

using payments::PaymentState;

QString paymentStateText(const l10n::AppLocalizations& texts, PaymentState state) {
    switch (state) {
    case PaymentState::disabled:
        return texts.paymentDisabled();
    case PaymentState::ready:
        return texts.paymentReady();
    case PaymentState::initializing:
        return texts.paymentConnecting();
    case PaymentState::waitingForCard:
        return texts.paymentWaiting();
    case PaymentState::approved:
        return texts.paymentApproved();
    case PaymentState::completing:
        return texts.paymentCompleting();
    case PaymentState::cancelling:
        return texts.paymentCancelling();
    case PaymentState::declined:
        return texts.paymentDeclined();
    case PaymentState::cancelled:
        return texts.paymentCancelled();
    case PaymentState::needsReview:
        return texts.paymentReview();
    // Both states share the text after the switch, which also catches a value outside the
    // enumeration. With no default label, compilers can warn when a new state is not handled here.
    case PaymentState::disconnected:
    case PaymentState::unavailable:
        break;
    }
    return texts.paymentUnavailable();
}

} // namespace mivo::admin
