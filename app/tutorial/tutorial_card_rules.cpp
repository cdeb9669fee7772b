/*
 * Derives the card's flags and the mascot's pose from the controller's step and the missing
 * target, without keeping any state. The flags are set in an order that later ones rely on: Next
 * and the pose read the waiting and alternative-text flags.
 */
#include "app/tutorial/tutorial_card_rules.h"

#include "app/tutorial/tutorial_controller.h"

namespace mivo::tutorial {

namespace {

bool waitsForSomething(const TutorialStep& step) {
    return step.advanceOnTap || step.advanceOnArea || step.advanceSignal;
}

} // namespace

TutorialCardRules tutorialCardRules(const TutorialController& controller, bool targetMissing) {
    TutorialCardRules rules;
    const TutorialStep* step = controller.step();
    if (!step) {
        return rules;
    }
    rules.waits = waitsForSomething(*step) && !targetMissing;
    rules.showAlt = targetMissing && bool(step->altBody);
    rules.showMissingLine = targetMissing && !step->altBody;
    rules.withoutTarget = !step->target;
    // A detour that waits keeps the operator on it: Next would skip what it asks for.
    const bool detourWaits = controller.detour() && waitsForSomething(*controller.detour());
    // Next is offered when nothing else is expected: a tap step hides it on screen and gets it
    // back when its target is missing.
    rules.nextShown = !rules.waits && !rules.showAlt && !detourWaits;
    rules.nextFinishes = controller.isLast();
    rules.backShown = controller.index() > 0;
    // The first match wins: a chapter's first step without a target waves instead of cheering.
    if (step->pose) {
        rules.pose = *step->pose;
    } else if (controller.isChapterStart()) {
        rules.pose = shell::MivoPose::wave;
    } else if (rules.withoutTarget) {
        rules.pose = shell::MivoPose::cheer;
    } else if (rules.showAlt) {
        rules.pose = shell::MivoPose::photos;
    } else if (rules.waits) {
        rules.pose = shell::MivoPose::point;
    } else {
        rules.pose = shell::MivoPose::idle;
    }
    return rules;
}

} // namespace mivo::tutorial
