/*
 * Decides the charge by elimination: unpaid events first, then the terminal, then the QR checkout.
 */
#include "app/payments/event_charge.h"

namespace mivo::payments {

EventCharge eventChargeFor(const EventQrPayment& event, const BoothQrPayment& booth,
                           bool credentialsRejected) {
    if (event.mode() == EventPaymentMode::free ||
        (event.mode() == EventPaymentMode::booth && !booth.enabled())) {
        return EventCharge::free;
    }
    // Tested before credentialsRejected, so rejected checkout credentials do not stop payment at
    // the terminal.
    if (event.method() == EventPaymentMethod::terminal) {
        return EventCharge::terminal;
    }
    return credentialsRejected ? EventCharge::unavailable : EventCharge::qr;
}

} // namespace mivo::payments
