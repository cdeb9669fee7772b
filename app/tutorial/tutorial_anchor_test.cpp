/*
 * Checks which anchored widget the registry reports for a target, and how presses and releases
 * become tap reports. The fixture shows a Navigator whose home page has one button anchored to
 * hwRefresh; the tests add dialogs, pages or more anchors and ask the registry again after each
 * change. Dialogs and pushed pages run as tasks, so the event loop has to turn before their effect
 * is checked. Taps are counted through the timers that the controller starts on a manual factory.
 */
#include "app/shell/navigator.h"
#include "app/support/timer_factory.h"
#include "app/tutorial/tutorial_anchor.h"
#include "app/tutorial/tutorial_controller.h"
#include "testing/run_task.h"
#include "testing/shown_widget.h"

#include <QDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>
#include <gtest/gtest.h>

namespace mivo::tutorial {
namespace {

using namespace std::chrono_literals;
using mivo::testing::startTask;
using T = TutorialTarget;

QPushButton* anchoredButton(QWidget* parent, T target, TutorialController& controller) {
    auto* button = new QPushButton(QStringLiteral("Go"), parent);
    button->setMinimumSize(160, 56);
    // The anchor is a child of the button, so deleting the button also takes its registration
    // away.
    new TutorialAnchor(target, button, &controller);
    return button;
}

// A page with an anchored button, laid out as screens lay out theirs.
QWidget* pageWith(T target, TutorialController& controller, QPushButton** button) {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    *button = anchoredButton(page, target, controller);
    layout->addWidget(*button);
    layout->addStretch();
    return page;
}

// Waiters resume from the event loop: give it a few turns.
void settle() {
    QTest::qWait(20);
}

class TutorialAnchorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        navigator =
            std::make_unique<shell::Navigator>(pageWith(T::hwRefresh, controller, &homeButton));
        ASSERT_TRUE(mivo::testing::showExposed(*navigator, QSize(1024, 700)));
    }

    support::ManualTimerFactory timers;
    // Members are destroyed in reverse order, so the navigator and its widgets go first and their
    // anchors unregister from a controller that still exists. The timers come before it because
    // its constructor takes them.
    TutorialController controller{timers};
    QPushButton* homeButton = nullptr;
    std::unique_ptr<shell::Navigator> navigator;
};

TEST_F(TutorialAnchorTest, TheAnchorInADialogHidesTheOneOnThePageBelowUntilItCloses) {
    EXPECT_EQ(controller.anchors().visibleContext(T::hwRefresh), homeButton);

    auto* dialog = new QDialog(navigator.get());
    dialog->setMinimumSize(320, 200);
    auto* layout = new QVBoxLayout(dialog);
    QPushButton* dialogButton = anchoredButton(dialog, T::hwRefresh, controller);
    layout->addWidget(dialogButton);
    auto shown = startTask(navigator->showDialog(dialog));
    settle();
    ASSERT_TRUE(dialogButton->isVisible());
    // The page remains shown under the dialog, so isVisible alone cannot rule its button out; the
    // registry's check for the topmost route does.
    ASSERT_TRUE(homeButton->isVisible());
    EXPECT_EQ(controller.anchors().visibleContext(T::hwRefresh), dialogButton);
    // Newer still, but on the page under the dialog: the dialog's anchor stays the visible one.
    QPushButton* underneath = anchoredButton(homeButton->parentWidget(), T::hwRefresh, controller);
    // A child added to a parent that is already shown stays hidden until it is shown itself.
    underneath->show();
    ASSERT_TRUE(underneath->isVisible());
    EXPECT_EQ(controller.anchors().visibleContext(T::hwRefresh), dialogButton);

    dialog->accept();
    EXPECT_EQ(shown.finish(), QDialog::Accepted);
    // Takes the dialog's button and its anchor along. Of the two left on the page, underneath
    // registered last and so wins.
    delete dialog;
    EXPECT_EQ(controller.anchors().visibleContext(T::hwRefresh), underneath);
    delete underneath;
    EXPECT_EQ(controller.anchors().visibleContext(T::hwRefresh), homeButton);
}

TEST_F(TutorialAnchorTest, AnAnchorOnAPageUnderAPushedPageIsNotVisible) {
    QPushButton* pushedButton = nullptr;
    auto pushed = startTask(navigator->push(pageWith(T::hwMirror, controller, &pushedButton)));
    settle();
    // The home button now has two anchors. This one is newer than the pushed button's, yet loses
    // to it while the pushed page covers the home page.
    new TutorialAnchor(T::hwMirror, homeButton, &controller);
    EXPECT_EQ(controller.anchors().visibleContext(T::hwRefresh), nullptr);
    EXPECT_EQ(controller.anchors().visibleContext(T::hwMirror), pushedButton);

    navigator->pop();
    pushed.finish();
    EXPECT_EQ(controller.anchors().visibleContext(T::hwRefresh), homeButton);
    // The same button answers for both targets, each through its own anchor.
    EXPECT_EQ(controller.anchors().visibleContext(T::hwMirror), homeButton);
}

TEST_F(TutorialAnchorTest, ARetargetedAnchorIsFoundUnderItsNewTargetOnly) {
    auto* anchor = homeButton->findChild<TutorialAnchor*>();
    ASSERT_NE(anchor, nullptr);
    anchor->setTarget(T::hwTestPrint);
    EXPECT_EQ(controller.anchors().visibleContext(T::hwRefresh), nullptr);
    EXPECT_EQ(controller.anchors().visibleContext(T::hwTestPrint), homeButton);

    support::ManualTimerFactory otherTimers;
    // Destroyed before the fixture's widgets. The anchor's QPointer is then null, so the anchor
    // does not try to unregister when the button goes.
    TutorialController other(otherTimers);
    anchor->setController(&other);
    EXPECT_EQ(controller.anchors().visibleContext(T::hwTestPrint), nullptr);
    EXPECT_EQ(other.anchors().visibleContext(T::hwTestPrint), homeButton);
}

TEST_F(TutorialAnchorTest, HiddenEmptyOrDestroyedElementsAreNotFound) {
    homeButton->hide();
    EXPECT_EQ(controller.anchors().visibleContext(T::hwRefresh), nullptr);
    homeButton->show();
    homeButton->setFixedSize(0, 0);
    // Applies the new size at once instead of on a later layout event, so the next check sees an
    // empty rectangle on a button that is still shown.
    homeButton->parentWidget()->layout()->activate();
    EXPECT_EQ(controller.anchors().visibleContext(T::hwRefresh), nullptr);
    // The anchor's destructor removes the registration, so the registry is left with nothing to
    // return.
    delete homeButton;
    EXPECT_EQ(controller.anchors().visibleContext(T::hwRefresh), nullptr);
}

// A step that advances on a tap of the home button, so that every counting tap shows.
TutorialChapters tapChapter() {
    TutorialStep step;
    step.title = [](const l10n::AppLocalizations&) { return QString(); };
    step.body = step.title;
    step.target = T::hwRefresh;
    step.advanceOnTap = true;
    return {{TutorialChapter::settings, {std::make_shared<const TutorialStep>(step)}}};
}

TEST(TutorialAnchorTapTest, ATapClicksTheButtonOnceAndIsReportedOnce) {
    support::ManualTimerFactory timers;
    TutorialController controller(timers, tapChapter());
    // The step is already running when the anchors below are created, since they register with the
    // controller as they are constructed.
    controller.start({TutorialChapter::settings});
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    QPushButton* button = anchoredButton(&window, T::hwRefresh, controller);
    layout->addWidget(button);
    // A container anchored around a plain child: a press on the child is the container's tap.
    auto* container = new QWidget(&window);
    auto* inner = new QWidget(container);
    inner->setMinimumSize(100, 60);
    (new QVBoxLayout(container))->addWidget(inner);
    layout->addWidget(container);
    // Shares the button's target, so a tap on either widget counts for the current step.
    new TutorialAnchor(T::hwRefresh, container, &controller);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Shows that the application event filter neither swallows nor doubles the button's own
    // events.
    QSignalSpy clicks(button, &QPushButton::clicked);
    // Each counting tap arms one 250 ms advance.
    const auto taps = [&] {
        // Includes timers that have since stopped, so the count never drops when an advance ends
        // or is replaced.
        const auto started = timers.startedIntervals();
        return std::count(started.begin(), started.end(), 250ms);
    };

    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(taps(), 1);

    // The plain child ignores the press, which then reaches the container and the window as well.
    // The anchor is noted once per press however many widgets see it, so the count rises by one.
    QTest::mouseClick(inner, Qt::LeftButton);
    EXPECT_EQ(taps(), 2);

    // A press alone is not a tap yet.
    QTest::mousePress(button, Qt::LeftButton);
    EXPECT_EQ(taps(), 2);
    QTest::mouseRelease(button, Qt::LeftButton);
    EXPECT_EQ(taps(), 3);
    EXPECT_EQ(clicks.count(), 2);

    // A press outside every anchor reports nothing on release.
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(taps(), 3);
}

TEST_F(TutorialAnchorTest, AnAnchorWithoutAControllerJoinsTheBoothsTour) {
    QPushButton* guide = anchoredButton(homeButton->parentWidget(), T::guideCard, controller);
    auto* anchor = guide->findChild<TutorialAnchor*>();
    // Null stands for the booth's tour: the anchor leaves this controller's registry and joins the
    // other.
    anchor->setController(nullptr);
    guide->show();
    EXPECT_EQ(anchor->controller(), &boothTutorial());
    EXPECT_EQ(boothTutorial().anchors().visibleContext(T::guideCard), guide);
    EXPECT_EQ(controller.anchors().visibleContext(T::guideCard), nullptr);
    // The fixture does not own boothTutorial(), so the test removes its button and checks that no
    // registration stays behind there.
    delete guide;
    EXPECT_EQ(boothTutorial().anchors().visibleContext(T::guideCard), nullptr);
}

TEST_F(TutorialAnchorTest, RectOfMapsIntoTheOverlaysCoordinates) {
    auto* overlay = new QWidget(navigator.get());
    overlay->setGeometry(40, 30, 900, 600);
    overlay->show();
    const std::optional<QRect> rect = controller.anchors().rectOf(T::hwRefresh, overlay);
    ASSERT_TRUE(rect);
    const QPoint inNavigator = homeButton->mapTo(navigator.get(), QPoint(0, 0));
    // The overlay's origin is at (40, 30) in the navigator, so a button at (100, 200) there would
    // be at (60, 170) in the overlay.
    EXPECT_EQ(*rect, QRect(inNavigator - QPoint(40, 30), homeButton->size()));
    // Nothing is anchored to hwMirror here, so there is no rectangle to give.
    EXPECT_FALSE(controller.anchors().rectOf(T::hwMirror, overlay));
}

} // namespace
} // namespace mivo::tutorial
