#pragma once

#include "app/guest/guest_booth_phase.h"

namespace mivo::guest {

// Which view fills the guest screen, by the first row that matches (a held prepaid session shows
// the prepayment screen at start even while payments are paused).
enum class GuestPhaseView {
    countdownChoice,
    payment,
    prepayment,
    technicalPause,
    start,
    promptChoice,
    gallery,
    countdown,
    capturing,
    captureError,
    processing,
    result,
};

GuestPhaseView guestPhaseView(GuestBoothPhase phase, bool prepaidHeld, bool paymentPause);

// The price badge at the bottom centre of the start phase.
enum class GuestPriceBadge { none, price, unavailable };

// What stands above the phase view, bottom to top.
struct GuestScreenLayers {
    bool simulationNotice = false;
    GuestPriceBadge priceBadge = GuestPriceBadge::none;
    // Only when the printer watch also has a text.
    bool printerAlertAllowed = false;
    bool operatorButton = false;
    bool countdownCancel = false;
    bool statusBar = false;
};

struct GuestLayerFacts {
    GuestBoothPhase phase = GuestBoothPhase::start;
    bool prepaidHeld = false;
    bool paidMode = false;
    bool terminalBlocksStart = false;
    bool simulation = false;
    // The displayed tone is warning or error.
    bool statusWorthShowing = false;
};

GuestScreenLayers guestScreenLayers(const GuestLayerFacts& facts);

} // namespace mivo::guest
