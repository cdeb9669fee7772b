/*
 * Works out from the passed facts how a new session would be charged and whether it may start.
 * eventCharge settles the event's charge, stripeMode builds on it, and paidMode builds on both.
 * Active session codes set the event's charge aside in stripeMode, paidMode and paymentPause, but
 * a running QR order, an open payment or a needs-review state still counts.
 */
#include "app/guest/guest_charges.h"

namespace mivo::guest {

using payments::EventCharge;

EventCharge eventCharge(const GuestChargeFacts& facts) {
    if (!facts.eventPayment) {
        return EventCharge::free;
    }
    const EventCharge charge =
        payments::eventChargeFor(*facts.eventPayment, facts.booth, facts.credentialsRejected);
    // Only an unavailable charge is turned into a free one; a qr or terminal result stays payable
    // whatever the outage behaviour is.
    if (charge == EventCharge::unavailable &&
        facts.booth.outageBehavior() == payments::PaymentOutageBehavior::free) {
        return EventCharge::free;
    }
    return charge;
}

bool stripeMode(const GuestChargeFacts& facts) {
    if (facts.qrMode) {
        return true;
    }
    const EventCharge charge = eventCharge(facts);
    return !facts.sessionCodesActive && facts.signedIn &&
           (charge == EventCharge::qr || charge == EventCharge::terminal);
}

bool stripeLocked(const GuestChargeFacts& facts) {
    return stripeMode(facts) && !facts.qrPaid;
}

bool paidMode(const GuestChargeFacts& facts) {
    const bool terminalOrder = !facts.sessionCodesActive && !stripeMode(facts) &&
                               eventCharge(facts) == EventCharge::terminal;
    return terminalOrder || facts.openPayment || facts.needsReview;
}

bool terminalEvent(const GuestChargeFacts& facts) {
    return eventCharge(facts) == EventCharge::terminal;
}

// A terminal event is asked for separately because, while signedIn is true, stripeMode claims it
// and paidMode alone would miss it.
bool terminalBlocksStart(const GuestChargeFacts& facts) {
    return (paidMode(facts) || (!facts.sessionCodesActive && terminalEvent(facts))) &&
           !facts.canPay;
}

bool paymentPause(const GuestChargeFacts& facts) {
    return !facts.sessionCodesActive && eventCharge(facts) == EventCharge::unavailable;
}

bool showsSimulationNotice(const GuestChargeFacts& facts) {
    return paidMode(facts) && facts.simulation;
}

std::int64_t startingPriceMinor(const GuestChargeFacts& facts) {
    return facts.eventPrints ? facts.priceMinor : facts.digitalPriceMinor;
}

std::optional<std::int64_t> guestPriceFor(const GuestChargeFacts& facts,
                                          const design::NamedPrintLayout* layout) {
    if (!facts.eventPayment) {
        return std::nullopt;
    }
    return facts.eventPayment->priceForLayout(facts.booth, layout);
}

} // namespace mivo::guest
