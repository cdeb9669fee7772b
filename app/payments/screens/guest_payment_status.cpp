/*
 * Picks one localized sentence for a payment state, in the language of the strings object passed
 * in.
 */
#include "app/payments/screens/guest_payment_status.h"

#include "app/l10n/app_localizations.h"

namespace mivo::payments {

QString guestPaymentStatusText(PaymentState state, const l10n::AppLocalizations& strings) {
    switch (state) {
    case PaymentState::approved:
        return strings.paymentApproved();
    case PaymentState::cancelling:
        return strings.paymentCancelling();
    case PaymentState::completing:
        return strings.paymentCompleting();
    case PaymentState::needsReview:
    case PaymentState::unavailable:
    case PaymentState::disconnected:
        return strings.paymentUnavailable();
    // Taken by disabled, initializing, ready, waitingForCard, declined and cancelled, and by a
    // state added later without a case.
    default:
        return strings.paymentWaiting();
    }
}

} // namespace mivo::payments
