#pragma once

#include "app/guest/stage/guest_status_tone.h"

#include <QString>
#include <memory>

namespace mivo::guest {

// The phases of the guest screen, in this order. Only compared, never stored or sent; logs write
// "GuestBoothPhase." and the member's name.
enum class GuestBoothPhase {
    start,
    technicalPause,
    promptChoice,
    payment,
    prepayment,
    countdownChoice,
    gallery,
    countdown,
    capturing,
    captureError,
    processing,
    result,
};

QString guestBoothPhaseText(GuestBoothPhase phase);

// One value of the status line. The screen holds it through a shared pointer because one rule
// asks about identity, not equality: only the very "Preparing booth..." value made on a language
// change is renewed by the next one, an equal text set by a later step is not.
struct GuestStatus {
    QString text;
    GuestStatusTone tone = GuestStatusTone::neutral;
};
using GuestStatusValue = std::shared_ptr<const GuestStatus>;

inline GuestStatusValue guestStatus(QString text, GuestStatusTone tone) {
    return std::make_shared<const GuestStatus>(GuestStatus{std::move(text), tone});
}

} // namespace mivo::guest
