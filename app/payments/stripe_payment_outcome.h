#pragma once

namespace mivo::payments {

// What a guest payment panel hands to its owner, the QR panel and the card-terminal panel alike.
enum class StripePaymentOutcome {
    paid,          // the guest paid
    cancelled,     // the guest gave up
    staffReleased, // a staff member released the photo without payment
};

} // namespace mivo::payments
