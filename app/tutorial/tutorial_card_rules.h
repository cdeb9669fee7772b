#pragma once

#include "app/shell/mivo_pose.h"

namespace mivo::tutorial {

class TutorialController;

// What the card of the current step shows, decided from the controller alone so that the rules
// are tested without the widgets.
struct TutorialCardRules {
    // The step waits for a tap, an area or a signal, and its target is on screen.
    bool waits = false;
    // The target is missing and the step has a text for that case.
    bool showAlt = false;
    // The target is missing and the step has no such text: the card says so in a line below.
    bool showMissingLine = false;
    // The step points at nothing: the mascot stands big above centred texts.
    bool withoutTarget = false;
    bool backShown = false;
    bool nextShown = false;
    // Next reads "Done" on the tour's last entry.
    bool nextFinishes = false;
    shell::MivoPose pose = shell::MivoPose::idle;
};

// The rules of the controller's current step; all false without a running tour.
TutorialCardRules tutorialCardRules(const TutorialController& controller, bool targetMissing);

} // namespace mivo::tutorial
