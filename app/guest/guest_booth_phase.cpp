/*
 * Turns a phase of the guest screen into text for logs: a switch picks the bare name and the
 * enum's name goes in front of it, so payment becomes "GuestBoothPhase.payment".
 */
#include "app/guest/guest_booth_phase.h"

namespace mivo::guest {

QString guestBoothPhaseText(GuestBoothPhase phase) {
    // A value that matches no case keeps this name and comes out as "GuestBoothPhase.start". The
    // switch has no default, so a compiler can warn when an enumerator has no case.
    const char* name = "start";
    switch (phase) {
    case GuestBoothPhase::start:
        name = "start";
        break;
    case GuestBoothPhase::technicalPause:
        name = "technicalPause";
        break;
    case GuestBoothPhase::promptChoice:
        name = "promptChoice";
        break;
    case GuestBoothPhase::payment:
        name = "payment";
        break;
    case GuestBoothPhase::prepayment:
        name = "prepayment";
        break;
    case GuestBoothPhase::countdownChoice:
        name = "countdownChoice";
        break;
    case GuestBoothPhase::gallery:
        name = "gallery";
        break;
    case GuestBoothPhase::countdown:
        name = "countdown";
        break;
    case GuestBoothPhase::capturing:
        name = "capturing";
        break;
    case GuestBoothPhase::captureError:
        name = "captureError";
        break;
    case GuestBoothPhase::processing:
        name = "processing";
        break;
    case GuestBoothPhase::result:
        name = "result";
        break;
    }
    return QStringLiteral("GuestBoothPhase.") + QLatin1String(name);
}

} // namespace mivo::guest
