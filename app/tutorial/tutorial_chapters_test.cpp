#include "app/l10n/localizations.h"
#include "app/support/timer_factory.h"
#include "app/tutorial/tutorial_anchor.h"
#include "app/tutorial/tutorial_chapters.h"
#include "app/tutorial/tutorial_controller.h"

#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <map>

namespace mivo::tutorial {
namespace {

using namespace std::chrono_literals;
using A = admin::AdminArea;
using S = TutorialSignal;
using T = TutorialTarget;
using C = TutorialChapter;

// The counts are pinned, so adding or removing a step means changing its chapter's number and the
// sum below.
TEST(TutorialChaptersTest, ChaptersHoldTheirStepsAndCountTogether) {
    const TutorialChapters& chapters = tutorialChapters();
    EXPECT_EQ(chapters.at(C::settings).size(), 23u);
    EXPECT_EQ(chapters.at(C::events).size(), 22u);
    EXPECT_EQ(chapters.at(C::running).size(), 17u);

    support::ManualTimerFactory timers;
    TutorialController controller(timers);
    controller.start({C::settings, C::events, C::running});
    // 23 + 22 + 17 = 62. Steps that would be skipped in the current area are counted too, because
    // start copies whole chapters and skipping happens only while moving.
    EXPECT_EQ(controller.total(), 62);
}

TEST(TutorialChaptersTest, EveryTextResolvesInEnglishAndCzech) {
    for (const char16_t* language : {u"en", u"cs"}) {
        const l10n::AppLocalizations& texts = l10n::lookupAppLocalizations(language);
        for (const auto& [chapter, steps] : tutorialChapters()) {
            for (std::size_t i = 0; i < steps.size(); ++i) {
                SCOPED_TRACE(::testing::Message()
                             << "chapter " << int(chapter) << " step " << i + 1 << " in "
                             << QString::fromUtf16(language).toStdString());
                // A detour step hangs on the step it replaces and is not in the chapter's list, so
                // it has to be added here for its texts to be checked.
                std::vector<const TutorialStep*> shown{steps[i].get()};
                if (steps[i]->detourStep) {
                    shown.push_back(steps[i]->detourStep.get());
                }
                for (const TutorialStep* step : shown) {
                    // An assertion rather than an expectation, because the lines below call both.
                    ASSERT_TRUE(step->title && step->body);
                    EXPECT_FALSE(step->title(texts).trimmed().isEmpty());
                    EXPECT_FALSE(step->body(texts).trimmed().isEmpty());
                    if (step->altBody) {
                        EXPECT_FALSE(step->altBody(texts).trimmed().isEmpty());
                    }
                }
            }
        }
    }
}

// The admin console as the tour meets it: a page per area with the area's anchored controls, a
// sidebar that stays, its area reported on every switch and its switch lent to the tour.
class StandInConsole : public QWidget {
  public:
    explicit StandInConsole(TutorialController& controller) : controller_(controller) {
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(anchored(T::sidebarSettings, this));
        pages_ = new QStackedWidget(this);
        layout->addWidget(pages_);
        // Areas without an entry get an empty page. Steps whose target has no button here, such as
        // newEventNameField, can still be reached, since the tests compare only the step's target.
        const std::map<A, std::vector<T>> targets{
            {A::events, {T::newEventButton, T::eventList}},
            {A::eventDetail, {T::eventTabBar, T::eventName, T::startEventButton}},
            {A::hardware, {T::settingsTabBar, T::hwConnectCamera, T::hwCameraDriver}},
        };
        // showArea looks pages up with at(), which throws for an area missing from this list, so
        // an area that a tested step opens must be in it.
        for (const A area : {A::events, A::eventDetail, A::layout, A::screens, A::gallery,
                             A::hardware, A::security, A::prompts, A::other}) {
            auto* page = new QWidget(pages_);
            auto* column = new QVBoxLayout(page);
            if (const auto found = targets.find(area); found != targets.end()) {
                for (const T target : found->second) {
                    column->addWidget(anchored(target, page));
                }
            }
            pages_->addWidget(page);
            pageOf_[area] = page;
        }
        // The console is the hook's owner as well as its receiver, which lets the destructor below
        // take back exactly this hook.
        controller_.installGoToArea(this, [this](A area) { showArea(area); });
        resize(400, 600);
    }
    ~StandInConsole() override { controller_.removeGoToArea(this); }

    // The page and shown_ change before the report, so whatever the controller does in response
    // already meets the new area. When the tour itself asks for the switch, this report arrives
    // while enterStep is still running.
    void showArea(A area) {
        pages_->setCurrentWidget(pageOf_.at(area));
        shown_ = area;
        controller_.areaShown(area);
    }
    A shown() const { return shown_; }

    // Clicks the real button, so the report travels through its anchor instead of a direct call to
    // targetTapped. The button must be on the current page. A failed assertion leaves only this
    // method, and the test goes on.
    void tap(T target) {
        auto* button = findChild<QPushButton*>(QString::number(int(target)));
        ASSERT_TRUE(button && button->isVisible()) << int(target);
        QTest::mouseClick(button, Qt::LeftButton);
    }

  private:
    // The target's number serves as the object name by which tap finds the button. The button has
    // no click action of its own, so a page change after a tap comes from the tour.
    QPushButton* anchored(T target, QWidget* parent) {
        auto* button = new QPushButton(QString::number(int(target)), parent);
        button->setObjectName(QString::number(int(target)));
        new TutorialAnchor(target, button, &controller_);
        return button;
    }

    TutorialController& controller_;
    QStackedWidget* pages_;
    std::map<A, QWidget*> pageOf_;
    A shown_ = A::events;
};

// Each scenario begins with a visible console in the events area. That area is reported before the
// tour starts, so the controller can already tell which steps to skip.
class ChapterScenarioTest : public ::testing::Test {
  protected:
    void SetUp() override {
        console.show();
        console.showArea(A::events);
    }

    // The position of the tour as the step counter shows it (1-based within the tour).
    int position() const { return controller.index() + 1; }
    // The number counts from 1 within the chapter, so it matches position() only when that chapter
    // opens the tour. The controller copies the chapters but shares the steps behind the pointers,
    // which is why tests may compare addresses.
    const TutorialStep& stepAt(C chapter, int number) const {
        return *tutorialChapters().at(chapter)[std::size_t(number) - 1];
    }

    // The order matters: the controller refers to the timers and the console to the controller,
    // and destruction runs in reverse, so the console can still hand back its hook.
    support::ManualTimerFactory timers;
    TutorialController controller{timers};
    StandInConsole console{controller};
};

TEST_F(ChapterScenarioTest, RunningFromAnOpenEventGoesFromTheIntroductionToStartingIt) {
    console.showArea(A::eventDetail);
    controller.start({C::running});
    EXPECT_EQ(position(), 1);
    controller.next();
    // Steps 2 and 3 are skipped in the eventDetail area, so one next leads from 1 to 4.
    EXPECT_EQ(controller.step(), &stepAt(C::running, 4));
    EXPECT_EQ(console.shown(), A::eventDetail);
}

TEST_F(ChapterScenarioTest, AConnectFailureDetoursToTheDriverUntilItIsSwitched) {
    controller.start({C::settings});
    controller.next();
    EXPECT_EQ(console.shown(), A::events);
    console.tap(T::sidebarSettings);
    // The tap only arms the advance. Firing it enters step 3, whose area makes the controller open
    // the hardware page.
    timers.fire(250ms);
    EXPECT_EQ(position(), 3);
    EXPECT_EQ(console.shown(), A::hardware);
    while (position() < 7) {
        controller.next();
    }
    const TutorialStep* connect = controller.step();
    ASSERT_EQ(connect->target, T::hwConnectCamera);

    controller.signal(S::cameraConnectFailed);
    timers.fire(700ms);
    ASSERT_NE(controller.detour(), nullptr);
    EXPECT_EQ(controller.step()->target, T::hwCameraDriver);
    // A detour replaces the shown step but leaves the index alone, so the counter stays at 7.
    EXPECT_EQ(position(), 7);

    // A connect while the driver is shown is not what the detour waits for.
    controller.signal(S::cameraConnected);
    timers.fire(700ms);
    EXPECT_EQ(controller.step()->target, T::hwCameraDriver);

    controller.signal(S::cameraDriverSwitched);
    timers.fire(700ms);
    // The replaced step waits for cameraConnected, not for the driver switch, so the tour returns
    // to it instead of moving on.
    EXPECT_EQ(controller.step(), connect);
    EXPECT_EQ(controller.detour(), nullptr);

    controller.signal(S::cameraConnected);
    timers.fire(700ms);
    EXPECT_EQ(position(), 8);
    EXPECT_EQ(controller.step()->target, T::hwStartPreview);
}

TEST_F(ChapterScenarioTest, NewEventStepAdvancesByTheButtonOrByOpeningAnEvent) {
    controller.start({C::events});
    controller.next();
    ASSERT_EQ(position(), 2);
    // The list is highlighted, but the step waits for an area, so a tap on it does not count.
    console.tap(T::eventList);
    timers.fire(250ms);
    EXPECT_EQ(position(), 2);
    console.tap(T::newEventButton);
    timers.fire(250ms);
    EXPECT_EQ(controller.step()->target, T::newEventNameField);

    controller.back();
    ASSERT_EQ(position(), 2);
    // Opening an event without the button makes the name step pointless: the tour looks for the
    // next step that fits eventDetail and goes from 2 to 4.
    console.showArea(A::eventDetail);
    timers.fire(250ms);
    EXPECT_EQ(position(), 4);
    EXPECT_EQ(controller.step()->target, T::eventTabBar);
}

TEST_F(ChapterScenarioTest, AMissingCameraOnTheGuestScreenDetoursUntilASessionStarts) {
    console.showArea(A::eventDetail);
    controller.start({C::running});
    controller.next();
    console.tap(T::startEventButton);
    timers.fire(250ms);
    ASSERT_EQ(controller.step()->target, T::guestStartButton);

    controller.signal(S::guestCameraMissing);
    timers.fire(700ms);
    EXPECT_EQ(controller.step()->target, T::guestOperatorMenu);
    // The replaced step waits for the same signal: the session moves past it.
    controller.signal(S::guestSessionStarted);
    timers.fire(700ms);
    EXPECT_EQ(controller.detour(), nullptr);
    EXPECT_EQ(controller.step()->target, T::guestResultPreview);

    // On the result, the detour's end is the result being shown, which returns to it.
    controller.signal(S::guestCameraMissing);
    timers.fire(700ms);
    EXPECT_EQ(controller.step()->target, T::guestOperatorMenu);
    controller.signal(S::guestResultShown);
    timers.fire(700ms);
    EXPECT_EQ(controller.detour(), nullptr);
    EXPECT_EQ(controller.step()->target, T::guestResultPreview);
}

} // namespace
} // namespace mivo::tutorial
