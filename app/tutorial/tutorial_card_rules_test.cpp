/*
 * Checks the card rules against a real controller with a small tour of its own. A table gives, for
 * each case, how far to walk, whether to enter the detour, whether the target is missing, and the
 * flags and pose expected. A second test covers a controller that was never started. No widgets
 * are created.
 */
#include "app/l10n/localizations.h"
#include "app/support/timer_factory.h"
#include "app/tutorial/tutorial_card_rules.h"
#include "app/tutorial/tutorial_controller.h"
#include "app/tutorial/tutorial_step_for_test.h"

#include <gtest/gtest.h>

namespace mivo::tutorial {
namespace {

using namespace std::chrono_literals;
using namespace testing;
using shell::MivoPose;
using T = TutorialTarget;

// One step of each kind the card tells apart, over two chapters.
TutorialChapters cardChapters() {
    // Without a target, yet expected to wave: being first in its chapter counts before having no
    // target.
    TutorialStep intro = named("intro");
    TutorialStep tap = named("tap");
    tap.target = T::hwRefresh;
    tap.advanceOnTap = true;
    TutorialStep flex = named("flex");
    flex.target = T::securityPin;
    flex.pose = MivoPose::flex;
    TutorialStep detour = named("detour");
    detour.target = T::hwCameraDriver;
    detour.advanceSignal = TutorialSignal::cameraDriverSwitched;
    // Has an alternative text but waits for nothing itself, while its detour waits for a signal
    // and has no such text. The two therefore react differently to a missing target.
    TutorialStep result = named("result");
    result.target = T::guestResultPreview;
    result.altBody = result.title;
    result.detourSignal = TutorialSignal::guestCameraMissing;
    result.detourStep = make(detour);
    TutorialStep plain = named("plain");
    plain.target = T::eventName;
    TutorialStep done = named("done");
    // The index runs on across chapters: settings takes 0 to 3 and events 4 and 5, so index 4 is a
    // chapter start with Back already shown.
    return {{TutorialChapter::settings, {make(intro), make(tap), make(flex), make(result)}},
            {TutorialChapter::events, {make(plain), make(done)}}};
}

TEST(TutorialCardRulesTest, WhatTheCardShowsFollowsTheStepAndTheMissingTarget) {
    struct Row {
        const char* name;
        int index;
        bool detour;
        bool missing;
        bool waits;
        bool showAlt;
        bool missingLine;
        bool nextShown;
        bool backShown;
        bool finishes;
        MivoPose pose;
    };
    const Row rows[] = {
        {"a chapter's first step waves", 0, false, false, false, false, false, true, false, false,
         MivoPose::wave},
        {"a tap step on screen waits and points", 1, false, false, true, false, false, false, true,
         false, MivoPose::point},
        {"a tap step off screen offers Next and says the target is missing", 1, false, true, false,
         false, true, true, true, false, MivoPose::idle},
        {"the step's own pose wins", 2, false, false, false, false, false, true, true, false,
         MivoPose::flex},
        {"a step with an alternative text off screen shows it, without Next", 3, false, true, false,
         true, false, false, true, false, MivoPose::photos},
        {"the same step on screen neither waits nor hides Next", 3, false, false, false, false,
         false, true, true, false, MivoPose::idle},
        {"a waiting detour hides Next even off screen", 3, true, true, false, false, true, false,
         true, false, MivoPose::idle},
        {"a waiting detour on screen points", 3, true, false, true, false, false, false, true,
         false, MivoPose::point},
        {"the next chapter's first step waves too", 4, false, false, false, false, false, true,
         true, false, MivoPose::wave},
        {"a step without target cheers; the last one finishes", 5, false, false, false, false,
         false, true, true, true, MivoPose::cheer},
    };
    // Each row gets a fresh controller and timer factory, so no detour or index carries over from
    // the row before.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        support::ManualTimerFactory timers;
        TutorialController controller(timers, cardChapters());
        controller.start({TutorialChapter::settings, TutorialChapter::events});
        // next() also moves past the tap step at index 1, so the walk needs no taps or signals.
        for (int i = 0; i < row.index; ++i) {
            controller.next();
        }
        if (row.detour) {
            // The detour belongs to the step at index 3, so the walk has to be finished before the
            // signal is sent. The 700 ms timer is fired by hand, which spares the test a real
            // wait.
            controller.signal(TutorialSignal::guestCameraMissing);
            timers.fire(700ms);
            ASSERT_NE(controller.detour(), nullptr);
        }
        // Also shows that entering the detour leaves the index at 3: a detour is not counted as a
        // step of its own.
        ASSERT_EQ(controller.index(), row.index);
        // The missing target goes straight to the rules; the controller is not told about it.
        const TutorialCardRules rules = tutorialCardRules(controller, row.missing);
        EXPECT_EQ(rules.waits, row.waits);
        EXPECT_EQ(rules.showAlt, row.showAlt);
        EXPECT_EQ(rules.showMissingLine, row.missingLine);
        EXPECT_EQ(rules.nextShown, row.nextShown);
        EXPECT_EQ(rules.backShown, row.backShown);
        EXPECT_EQ(rules.nextFinishes, row.finishes);
        EXPECT_EQ(rules.pose, row.pose);
    }
}

TEST(TutorialCardRulesTest, NoTourNoCard) {
    support::ManualTimerFactory timers;
    TutorialController controller(timers, cardChapters());
    // Without start() there is no step, so the rules come back with their defaults.
    const TutorialCardRules rules = tutorialCardRules(controller, false);
    EXPECT_FALSE(rules.nextShown);
    EXPECT_FALSE(rules.backShown);
}

} // namespace
} // namespace mivo::tutorial
