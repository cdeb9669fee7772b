/*
 * Checks the tour controller's rules on small made-up chapters, with timers that the tests fire by
 * hand. A table of scenarios drives one parameterised test: a row's actions run in order on a new
 * Harness, then the shown step, the detour flag and the number of change notifications are
 * compared. The separate tests at the end cover what such an end state does not show: positions
 * across chapters, which timers run, and the hook that opens a step's area. The order of actions
 * matters, because a pending advance and the current area carry over from one action to the next.
 */
#include "app/l10n/localizations.h"
#include "app/support/timer_factory.h"
#include "app/tutorial/tutorial_controller.h"
#include "app/tutorial/tutorial_step_for_test.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace mivo::tutorial {
namespace {

using namespace std::chrono_literals;
using namespace testing;
using A = admin::AdminArea;
using S = TutorialSignal;
using T = TutorialTarget;
using C = TutorialChapter;

// Small chapters with one step of each kind the rules tell apart.
TutorialChapters testChapters() {
    // Has no target, no area and nothing to wait for, so only next() leaves it. Starting in the
    // gallery passes over it to sidebar.
    TutorialStep intro = named("intro");
    intro.skipInAreas = {A::gallery};

    // Waits for a tap and for no area, so a tap on its extra target advances it just as one on the
    // target does.
    TutorialStep sidebar = named("sidebar");
    sidebar.target = T::sidebarSettings;
    sidebar.area = A::events;
    sidebar.advanceOnTap = true;
    sidebar.extraTargets = {T::sidebarEvents};

    // Belongs to no chapter and is not counted in total(). It is reached only as the detour of
    // refresh, so it has to be filled in before refresh takes it.
    TutorialStep driver = named("driver");
    driver.target = T::hwCameraDriver;
    driver.area = A::hardware;
    driver.advanceSignal = S::cameraDriverSwitched;

    // Reacts to two signals: hardwareRefreshed moves the tour on, while cameraConnectFailed puts
    // driver in its place until that step is left.
    TutorialStep refresh = named("refresh");
    refresh.target = T::hwRefresh;
    refresh.area = A::hardware;
    refresh.advanceSignal = S::hardwareRefreshed;
    refresh.detourSignal = S::cameraConnectFailed;
    refresh.detourStep = make(driver);

    // Can be advanced by a tap as well as by a signal, which lets a scenario set the 250 ms tap
    // delay against the 700 ms signal delay. It is also the last step of its chapter.
    TutorialStep print = named("print");
    print.target = T::hwTestPrint;
    print.area = A::hardware;
    print.advanceOnTap = true;
    print.advanceSignal = S::testPrintSent;

    // Waits for the eventDetail area. That makes its extra target differ from the one of sidebar:
    // a tap on eventList must not advance, while a tap on newEventButton does.
    TutorialStep newEvent = named("newEvent");
    newEvent.target = T::newEventButton;
    newEvent.area = A::events;
    newEvent.advanceOnTap = true;
    newEvent.advanceOnArea = A::eventDetail;
    newEvent.extraTargets = {T::eventList};

    // Is skipped in the very area newEvent waits for. Reaching eventDetail therefore leads from
    // newEvent straight to eventName, while a tap on the button without an area change leads here.
    TutorialStep nameField = named("nameField");
    nameField.target = T::newEventNameField;
    nameField.skipInAreas = {A::eventDetail};

    TutorialStep eventName = named("eventName");
    eventName.target = T::eventName;
    eventName.area = A::eventDetail;

    // The two steps differ only in the events area: there the first is shown and the second passed
    // over. In the gallery both are skipped, which leaves the running chapter with nothing to
    // show.
    TutorialStep galleryOnly = named("galleryOnly");
    galleryOnly.skipInAreas = {A::gallery};
    TutorialStep galleryToo = named("galleryToo");
    galleryToo.skipInAreas = {A::gallery, A::events};

    // The tests count on these sizes: settings has 4 steps and events 3, so a tour of both has a
    // total of 7 and its last index is 6.
    return {
        {C::settings, {make(intro), make(sidebar), make(refresh), make(print)}},
        {C::events, {make(newEvent), make(nameField), make(eventName)}},
        {C::running, {make(galleryOnly), make(galleryToo)}},
    };
}

// One controller with its timers and a spy on its notifications. The order of the members matters:
// the controller is built with the timers, and the spy connects to the controller, so each must
// exist before the next and is destroyed after it.
struct Harness {
    support::ManualTimerFactory timers;
    TutorialController controller{timers, testChapters()};
    QSignalSpy changes{&controller, &TutorialController::changed};

    // Reads the step's title in English and gives an empty string when there is no step. The
    // scenarios use that empty string to say that no tour runs.
    QString stepName() const {
        const TutorialStep* step = controller.step();
        return step ? step->title(l10n::lookupAppLocalizations(u"en")) : QString();
    }
};

using Action = std::function<void(Harness&)>;

// The actions are stored in the table and run much later, so the chapters are captured by value; a
// reference would dangle once this function returned.
Action start(std::vector<C> chapters) {
    return [chapters](Harness& h) { h.controller.start(chapters); };
}
Action next() {
    return [](Harness& h) { h.controller.next(); };
}
// Goes to the previous step that is not skipped. On the first step it does nothing, and during a
// detour it returns to the replaced step rather than to the one before it.
Action back() {
    return [](Harness& h) { h.controller.back(); };
}
// Jumps over the rest of the chapter: from intro in settings it lands on newEvent in events, and a
// second call ends the tour because no chapter follows.
Action skipChapter() {
    return [](Harness& h) { h.controller.skipChapter(); };
}
// Tells the controller which area is on screen. It keeps that area when the step changes: after
// eventDetail has moved newEvent on to eventName, back() returns to newEvent, and reporting
// eventDetail again is no change and arms nothing.
Action area(A shown) {
    return [shown](Harness& h) { h.controller.areaShown(shown); };
}
// An awaited signal does not change the step itself. It arms an advance that happens when the 700
// ms timer fires, so a scenario needs both actions to see a move.
Action signal(S sent) {
    return [sent](Harness& h) { h.controller.signal(sent); };
}
// A tap that counts arms a 250 ms advance. One on a target the step does not name is ignored, as
// hwRefresh is on sidebar.
Action tap(T target) {
    return [target](Harness& h) { h.controller.targetTapped(target); };
}
// Lets a chosen delay run out without waiting in real time. Scenarios also call it when nothing
// should be armed, to prove that the step stays: 700 ms belongs to signals, 250 ms to taps and
// awaited areas.
Action fire(std::chrono::milliseconds interval) {
    return [interval](Harness& h) { h.timers.fire(interval); };
}
// The notifications so far are not part of what the scenario checks.
Action forgetChanges() {
    return [](Harness& h) { h.changes.clear(); };
}

// One row of the table. Without a forgetChanges the count begins with the new Harness, so the
// notification from start() is included.
struct Scenario {
    const char* name;
    std::vector<Action> actions;
    // What is shown at the end: the step's name (empty when no tour runs), whether it is a
    // detour, and how many notifications the actions after the last forgetChanges gave.
    QString step;
    bool detour;
    int changes;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Scenario. It makes failures show the name instead of the raw bytes of the struct.
void PrintTo(const Scenario& scenario, std::ostream* out) {
    *out << scenario.name;
}

class ControllerScenarioTest : public ::testing::TestWithParam<Scenario> {};

// An empty expected step also means that the controller must be inactive, so one field settles two
// of the checks.
TEST_P(ControllerScenarioTest, EndsOnTheStepTheRulesGive) {
    const Scenario& scenario = GetParam();
    Harness h;
    for (const Action& action : scenario.actions) {
        // An action may hold expectations of its own, which is how rows look at a state in the
        // middle of a scenario.
        action(h);
    }
    EXPECT_EQ(h.stepName(), scenario.step);
    EXPECT_EQ(h.controller.active(), !scenario.step.isEmpty());
    EXPECT_EQ(h.controller.detour() != nullptr, scenario.detour);
    EXPECT_EQ(h.changes.count(), scenario.changes);
}

// Example of a count: in NextPassesOverStepsSkippedInTheArea, start() shows galleryOnly (1), then
// next() passes over galleryToo, which is skipped in the events area, and shows newEvent (2).
// Passing over a step gives no notification of its own.
const Scenario scenarios[] = {
    {"StartSkippingEveryStepStaysInactiveSilently",
     {area(A::gallery), start({C::running})},
     "",
     false,
     0},
    {"StartOfChaptersWithoutStepsStaysInactive", {start({})}, "", false, 0},
    {"StartPassesOverStepsSkippedInTheArea",
     {area(A::gallery), start({C::settings})},
     "sidebar",
     false,
     1},
    {"BackOnTheFirstStepDoesNothing",
     {start({C::settings}), forgetChanges(), back()},
     "intro",
     false,
     0},
    {"NextOnTheLastStepEnds", {start({C::running}), next(), forgetChanges(), next()}, "", false, 1},
    {"NextPassesOverStepsSkippedInTheArea",
     {area(A::events), start({C::running, C::events}), next()},
     "newEvent",
     false,
     2},
    {"SkipChapterMovesToTheNextChapter",
     {start({C::settings, C::events}), skipChapter()},
     "newEvent",
     false,
     2},
    {"SkipChapterInTheLastChapterEnds",
     {start({C::settings, C::events}), skipChapter(), forgetChanges(), skipChapter()},
     "",
     false,
     1},
    {"TheSameSignalTwiceAdvancesOnce",
     {start({C::settings}), next(), next(), forgetChanges(), signal(S::hardwareRefreshed),
      signal(S::hardwareRefreshed), fire(700ms), fire(700ms)},
     "print",
     false,
     1},
    {"ASignalTheStepDoesNotWaitForIsIgnored",
     {start({C::settings}), next(), next(), forgetChanges(), signal(S::testPrintSent), fire(700ms)},
     "refresh",
     false,
     0},
    {"MovingDropsAPendingAdvance",
     {start({C::settings}), next(), next(), signal(S::hardwareRefreshed), back(), forgetChanges(),
      fire(700ms)},
     "sidebar",
     false,
     0},
    {"ACountingTapReplacesAnArmedSignalAdvance",
     {start({C::settings}), next(), next(), next(), forgetChanges(), signal(S::testPrintSent),
      tap(T::hwTestPrint),
      [](Harness& h) {
          // The 700 ms advance armed by the signal is gone and the tap's 250 ms one has taken its
          // place, beside the 200 ms timer from entering the step. Were both advances left
          // running, the step could be advanced twice.
          EXPECT_EQ(h.timers.runningIntervals(),
                    (std::vector<std::chrono::milliseconds>{200ms, 250ms}));
      },
      fire(250ms)},
     "",
     false,
     1},
    {"TheSameAreaTwiceActsOnce",
     {start({C::events}), area(A::eventDetail), fire(250ms), back(), forgetChanges(),
      area(A::eventDetail), fire(250ms)},
     "newEvent",
     false,
     0},
    {"TheAwaitedAreaAdvancesPastStepsSkippedThere",
     {start({C::events}), forgetChanges(), area(A::eventDetail), fire(250ms)},
     "eventName",
     false,
     1},
    {"AnotherAreaOnlyUpdatesTheCurrentArea",
     {start({C::events}), forgetChanges(), area(A::hardware), fire(250ms),
      [](Harness& h) { EXPECT_EQ(h.controller.currentArea(), A::hardware); }},
     "newEvent",
     false,
     0},
    {"ATapOnAnExtraTargetOfAnAreaWaitingStepDoesNotAdvance",
     {start({C::events}), forgetChanges(), tap(T::eventList), fire(250ms)},
     "newEvent",
     false,
     0},
    {"ATapOnTheTargetOfAnAreaWaitingStepAdvances",
     {start({C::events}), forgetChanges(), tap(T::newEventButton), fire(250ms)},
     "nameField",
     false,
     1},
    {"ATapOnAnExtraTargetAdvancesWhenNoAreaIsAwaited",
     {start({C::settings}), next(), forgetChanges(), tap(T::sidebarEvents), fire(250ms)},
     "refresh",
     false,
     1},
    {"ATapOnAnotherTargetIsIgnored",
     {start({C::settings}), next(), forgetChanges(), tap(T::hwRefresh), fire(250ms)},
     "sidebar",
     false,
     0},
    {"TheDetourSignalShowsTheDetourStep",
     {start({C::settings}), next(), next(), forgetChanges(), signal(S::cameraConnectFailed),
      fire(700ms)},
     "driver",
     true,
     1},
    {"BackDuringADetourReturnsToTheReplacedStep",
     {start({C::settings}), next(), next(), signal(S::cameraConnectFailed), fire(700ms),
      forgetChanges(), back()},
     "refresh",
     false,
     1},
    {"TheDetourStepsOwnSignalReturnsToTheReplacedStep",
     {start({C::settings}), next(), next(), signal(S::cameraConnectFailed), fire(700ms),
      forgetChanges(), signal(S::cameraDriverSwitched), fire(700ms)},
     "refresh",
     false,
     1},
    {"RequestStopOverlaysAConfirmationAndCancelHidesIt",
     {start({C::settings}), forgetChanges(),
      [](Harness& h) {
          // Each call is made twice to show that a repeat is silent: one notification for the
          // request and one for the cancel give the 2 expected below.
          h.controller.requestStop();
          h.controller.requestStop();
          EXPECT_TRUE(h.controller.stopRequested());
          h.controller.cancelStop();
          h.controller.cancelStop();
          EXPECT_FALSE(h.controller.stopRequested());
      }},
     "intro",
     false,
     2},
    {"OperationsWithoutATourDoNothing",
     {next(), back(), skipChapter(), [](Harness& h) { h.controller.stop(); },
      [](Harness& h) { h.controller.requestStop(); }, signal(S::hardwareRefreshed),
      tap(T::sidebarSettings), area(A::events), fire(700ms), fire(250ms)},
     "",
     false,
     0},
};

// The row names become test names, so they must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Rules, ControllerScenarioTest, ::testing::ValuesIn(scenarios),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TutorialControllerTest, ViewsFollowThePositionAcrossChapters) {
    Harness h;
    h.controller.start({C::settings, C::events});
    EXPECT_EQ(h.controller.total(), 7);
    EXPECT_EQ(h.controller.chapter(), C::settings);
    EXPECT_TRUE(h.controller.isChapterStart());
    EXPECT_FALSE(h.controller.isChapterEnd());
    // No area is reported in this test, so no step is skipped and three moves go from intro at
    // index 0 to print at index 3.
    for (int i = 0; i < 3; ++i) {
        h.controller.next();
    }
    EXPECT_EQ(h.stepName(), "print");
    EXPECT_FALSE(h.controller.isChapterStart());
    EXPECT_TRUE(h.controller.isChapterEnd());
    h.controller.next();
    EXPECT_EQ(h.controller.chapter(), C::events);
    EXPECT_TRUE(h.controller.isChapterStart());
    // Two more moves pass nameField and reach eventName, the last of the 7 steps.
    h.controller.next();
    h.controller.next();
    EXPECT_TRUE(h.controller.isLast());
    EXPECT_TRUE(h.controller.isChapterEnd());
    EXPECT_EQ(h.controller.index(), 6);

    h.controller.stop();
    // Without a tour the chapter is empty and the flags are false, while index() falls back to 0.
    // The index alone therefore does not tell the first step from no tour.
    EXPECT_FALSE(h.controller.chapter());
    EXPECT_FALSE(h.controller.isChapterStart());
    EXPECT_FALSE(h.controller.isChapterEnd());
    EXPECT_FALSE(h.controller.isLast());
    EXPECT_EQ(h.controller.index(), 0);
}

TEST(TutorialControllerTest, EnteringAStepArmsOnlyItsScrollAndDropsPendingAdvances) {
    Harness h;
    h.controller.start({C::settings});
    // The introduction has no target, so nothing waits.
    EXPECT_TRUE(h.timers.runningIntervals().empty());
    h.controller.next();
    // The step sidebar has a target, so entering it starts the 200 ms timer. No advance is armed
    // until a tap, signal or area calls for one.
    EXPECT_EQ(h.timers.runningIntervals(), std::vector<std::chrono::milliseconds>{200ms});
    h.controller.next();
    h.controller.signal(S::hardwareRefreshed);
    EXPECT_EQ(h.timers.runningIntervals(), (std::vector<std::chrono::milliseconds>{200ms, 700ms}));
    // Leaving refresh before its 700 ms are over must drop that advance, or it would later move
    // print on. The remaining 200 ms belong to print.
    h.controller.next();
    EXPECT_EQ(h.timers.runningIntervals(), std::vector<std::chrono::milliseconds>{200ms});
    h.controller.stop();
    EXPECT_TRUE(h.timers.runningIntervals().empty());
}

TEST(TutorialControllerTest, TheAreaHookOpensEachEnteredStepsAreaUntilItsOwnerRemovesIt) {
    Harness h;
    QObject console;
    QObject stranger;
    std::vector<A> opened;
    h.controller.installGoToArea(&console, [&](A area) { opened.push_back(area); });

    h.controller.start({C::settings});
    h.controller.next();
    h.controller.next();
    // Three steps were entered but only two areas opened, because intro names no area.
    EXPECT_EQ(opened, (std::vector<A>{A::events, A::hardware}));
    // A detour opens the detour step's area; leaving it opens the replaced step's again.
    h.controller.signal(S::cameraConnectFailed);
    h.timers.fire(700ms);
    h.controller.back();
    // The two added entries are the detour to driver and the return to refresh, both in the
    // hardware area. The hook is called again even when the area stays the same.
    EXPECT_EQ(opened, (std::vector<A>{A::events, A::hardware, A::hardware, A::hardware}));

    // Removal counts only for the owner that installed the hook, so this call leaves it in place
    // and the step print gives the fifth entry.
    h.controller.removeGoToArea(&stranger);
    h.controller.next();
    EXPECT_EQ(opened.size(), 5u);
    h.controller.removeGoToArea(&console);
    h.controller.back();
    EXPECT_EQ(opened.size(), 5u);
}

TEST(TutorialControllerTest, AHookWhoseOwnerIsGoneIsNotCalled) {
    Harness h;
    int calls = 0;
    {
        // The owner lives only in this block and never removes its hook. The counter stands
        // outside because the lambda refers to it.
        QObject console;
        h.controller.installGoToArea(&console, [&](A) { ++calls; });
    }
    h.controller.start({C::settings});
    // Enters sidebar, which has an area and would call a live hook.
    h.controller.next();
    EXPECT_EQ(calls, 0);
}

TEST(TutorialControllerTest, ANewerOwnersHookSurvivesTheOlderOwnersRemoval) {
    Harness h;
    QObject older;
    QObject newer;
    std::vector<QString> calls;
    h.controller.installGoToArea(&older, [&](A) { calls.push_back("older"); });
    h.controller.installGoToArea(&newer, [&](A) { calls.push_back("newer"); });
    // The second install has already replaced the first hook, so the older owner has nothing left
    // to remove. This is the order in which a new page opens before the old one is torn down.
    h.controller.removeGoToArea(&older);
    h.controller.start({C::settings});
    h.controller.next();
    EXPECT_EQ(calls, std::vector<QString>{"newer"});
}

} // namespace
} // namespace mivo::tutorial
