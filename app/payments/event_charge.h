#pragma once

#include "app/payments/booth_qr_payment.h"
#include "app/payments/event_qr_payment.h"

namespace mivo::payments {

// How one guest order is charged.
enum class EventCharge {
    free,        // not at all
    qr,          // by the online checkout shown as a QR code
    terminal,    // at the card terminal
    unavailable, // it must be paid, but no payment can be taken now
};

// The charge of a guest order under the event's and the booth's settings. credentialsRejected
// says that the online payment provider has rejected the booth owner's checkout credentials;
// while nothing is known about them, callers pass false. Timing, attempts and the outage
// behaviour do not enter the decision.
EventCharge eventChargeFor(const EventQrPayment& event, const BoothQrPayment& booth,
                           bool credentialsRejected);

} // namespace mivo::payments
