#pragma once

#include "app/payments/booth_qr_payment.h"
#include "app/payments/event_charge.h"
#include "app/payments/event_qr_payment.h"

#include <cstdint>
#include <optional>

namespace mivo::design {
class NamedPrintLayout;
}

// How the guest screen charges the session it would start now: pure functions of the facts the
// screen gathers on every rebuild (nothing is cached, so a change of the controller or of the
// snapshot shows at once).
namespace mivo::guest {

struct GuestChargeFacts {
    // The current event's payment settings; none when no event is current.
    std::optional<payments::EventQrPayment> eventPayment;
    // The current event prints; true when no event is current.
    bool eventPrints = true;
    payments::BoothQrPayment booth;
    // The online payment provider rejected the booth owner's checkout credentials.
    bool credentialsRejected = false;
    bool sessionCodesActive = false;
    // The booth holds a cloud upload authorisation.
    bool signedIn = false;
    // The running session is charged as a QR order, and that order is paid.
    bool qrMode = false;
    bool qrPaid = false;
    // The payment controller: an open payment, the needs-review state, canPay and its prices.
    bool openPayment = false;
    bool needsReview = false;
    bool canPay = false;
    bool simulation = false;
    std::int64_t priceMinor = 0;
    std::int64_t digitalPriceMinor = 0;
};

// free without an event; an unavailable charge is free while the booth's outage behaviour is free.
payments::EventCharge eventCharge(const GuestChargeFacts& facts);
bool stripeMode(const GuestChargeFacts& facts);
// A QR payment is due.
bool stripeLocked(const GuestChargeFacts& facts);
// The session is a card-terminal order, or the controller holds an open or unresolved payment.
bool paidMode(const GuestChargeFacts& facts);
bool terminalEvent(const GuestChargeFacts& facts);
bool terminalBlocksStart(const GuestChargeFacts& facts);
// Payments are out of service and the booth pauses instead of giving photos away.
bool paymentPause(const GuestChargeFacts& facts);
// The band over every phase but the payment phase: the terminal is simulated.
bool showsSimulationNotice(const GuestChargeFacts& facts);
// The terminal price of a new session: prints, else the digital download.
std::int64_t startingPriceMinor(const GuestChargeFacts& facts);
// The guest price of one order unit of the layout; none when the event does not charge.
std::optional<std::int64_t> guestPriceFor(const GuestChargeFacts& facts,
                                          const design::NamedPrintLayout* layout);

} // namespace mivo::guest
