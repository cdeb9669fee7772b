/*
 * Turns the booth phase and a few flags into what the guest screen shows. One function picks the
 * single view that fills it, the other the layers that may stand above that view. Both work from
 * their arguments alone, so neither has to be called first.
 */
#include "app/guest/guest_screen_composition.h"

namespace mivo::guest {

GuestPhaseView guestPhaseView(GuestBoothPhase phase, bool prepaidHeld, bool paymentPause) {
    switch (phase) {
    case GuestBoothPhase::countdownChoice:
        return GuestPhaseView::countdownChoice;
    case GuestBoothPhase::payment:
        return GuestPhaseView::payment;
    case GuestBoothPhase::prepayment:
        return GuestPhaseView::prepayment;
    case GuestBoothPhase::start:
        if (prepaidHeld) {
            return GuestPhaseView::prepayment;
        }
        // A payment pause replaces only the start view; in any later phase, such as countdown or
        // result, the flag changes nothing.
        return paymentPause ? GuestPhaseView::technicalPause : GuestPhaseView::start;
    case GuestBoothPhase::technicalPause:
        return GuestPhaseView::technicalPause;
    case GuestBoothPhase::promptChoice:
        return GuestPhaseView::promptChoice;
    case GuestBoothPhase::gallery:
        return GuestPhaseView::gallery;
    case GuestBoothPhase::countdown:
        return GuestPhaseView::countdown;
    case GuestBoothPhase::capturing:
        return GuestPhaseView::capturing;
    case GuestBoothPhase::captureError:
        return GuestPhaseView::captureError;
    case GuestBoothPhase::processing:
        return GuestPhaseView::processing;
    case GuestBoothPhase::result:
        return GuestPhaseView::result;
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // that warns about unhandled enumerators can name a new phase.
    return GuestPhaseView::start;
}

GuestScreenLayers guestScreenLayers(const GuestLayerFacts& facts) {
    const GuestBoothPhase phase = facts.phase;
    GuestScreenLayers layers;
    layers.simulationNotice =
        facts.paidMode && facts.simulation && phase != GuestBoothPhase::payment;
    // A blocked terminal wins over the price and shows its badge even when paidMode is false.
    if (!facts.prepaidHeld && phase == GuestBoothPhase::start &&
        (facts.paidMode || facts.terminalBlocksStart)) {
        layers.priceBadge =
            facts.terminalBlocksStart ? GuestPriceBadge::unavailable : GuestPriceBadge::price;
    }
    layers.printerAlertAllowed = phase != GuestBoothPhase::technicalPause;
    layers.operatorButton =
        phase != GuestBoothPhase::gallery && phase != GuestBoothPhase::prepayment;
    layers.countdownCancel = phase == GuestBoothPhase::countdown;
    layers.statusBar = phase != GuestBoothPhase::gallery &&
                       phase != GuestBoothPhase::technicalPause && facts.statusWorthShowing;
    return layers;
}

} // namespace mivo::guest
