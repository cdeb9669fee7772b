/*
 * Checks scrollIntoView on shown scroll areas with frames fired by hand, both directly and through
 * a TutorialController whose only step targets an anchored button. The columns put the button far
 * below the viewport, with a long tail after it so that the bar can reach the wanted value before
 * its maximum. runFrames plays a scroll to its end and alignmentIn measures where the button came
 * to rest.
 */
#include "app/support/timer_factory.h"
#include "app/tutorial/scroll_into_view.h"
#include "app/tutorial/tutorial_anchor.h"
#include "app/tutorial/tutorial_controller.h"
#include "testing/shown_widget.h"

#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>
#include <gtest/gtest.h>

namespace mivo::tutorial {
namespace {

using namespace std::chrono_literals;
using T = TutorialTarget;

// A column with a spacer of the given height, the target button, and a long tail.
QWidget* tallColumn(int above, QWidget* middle, int below = 1200) {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    auto* spacer = new QWidget(content);
    spacer->setFixedHeight(above);
    column->addWidget(spacer);
    // The layout makes the widget a child of content, so whoever owns the column owns it too.
    column->addWidget(middle);
    auto* tail = new QWidget(content);
    tail->setFixedHeight(below);
    column->addWidget(tail);
    return content;
}

QPushButton* targetButton() {
    auto* button = new QPushButton(QStringLiteral("Refresh"));
    button->setFixedHeight(60);
    return button;
}

// Where the element's top edge is in the area's viewport, as a share of the room it can move in.
double alignmentIn(const QAbstractScrollArea& area, const QWidget* element) {
    const int top = element->mapTo(area.viewport(), QPoint(0, 0)).y();
    // A 60 high button whose top is at 160 in a 460 high viewport gives 160 / 400 = 0.4, the
    // inverse of the sum in alignedValue.
    return double(top) / double(area.viewport()->height() - element->height());
}

// Fires the scroll's frames as they come, as the event loop would; gives how many there were.
int runFrames(support::ManualTimerFactory& timers) {
    const auto running = [&] {
        const auto intervals = timers.runningIntervals();
        return std::find(intervals.begin(), intervals.end(), tourScrollFrame) != intervals.end();
    };
    int frames = 0;
    // The cap keeps a scroll that never stops from hanging the test.
    while (running() && frames < 1000) {
        timers.fire(tourScrollFrame);
        ++frames;
    }
    return frames;
}

TutorialChapters oneStepOn(T target) {
    TutorialStep step;
    step.title = [](const l10n::AppLocalizations&) { return QString(); };
    step.body = step.title;
    step.target = target;
    return {{TutorialChapter::settings, {std::make_shared<const TutorialStep>(step)}}};
}

class TourScrollTest : public ::testing::Test {
  protected:
    void SetUp() override {
        area.setWidget(tallColumn(1500, target));
        area.setWidgetResizable(true);
        ASSERT_TRUE(mivo::testing::showExposed(area, QSize(400, 500)));
        ASSERT_EQ(area.verticalScrollBar()->value(), 0);
    }

    support::ManualTimerFactory timers;
    QScrollArea area;
    // Created without a parent; SetUp puts it into the area's column, which owns it from then on.
    QPushButton* target = targetButton();
};

TEST_F(TourScrollTest, ATargetBelowTheFoldComesToRestAtFourTenthsOfTheViewport) {
    TutorialController controller(timers, oneStepOn(T::hwRefresh));
    // The button owns the anchor and outlives this local controller; the anchor's QPointer is null
    // by the time the button is destroyed.
    new TutorialAnchor(T::hwRefresh, target, &controller);

    controller.start({TutorialChapter::settings});
    // Nothing moves before the wait is over.
    EXPECT_EQ(runFrames(timers), 0);
    timers.fire(200ms);
    // 300 ms of frames: the scroll takes its time rather than jumping.
    EXPECT_EQ(runFrames(timers),
              int((tourScrollDuration + tourScrollFrame - 1ms) / tourScrollFrame));
    EXPECT_NEAR(alignmentIn(area, target), 0.4, 0.01);
    // In place now: a second scroll has nothing to move.
    EXPECT_EQ(scrollIntoView(target, timers), nullptr);
}

TEST_F(TourScrollTest, TheScrollMovesGraduallyAndStopsWhereItIsWhenDropped) {
    auto scroll = scrollIntoView(target, timers);
    ASSERT_NE(scroll, nullptr);
    std::vector<int> values;
    for (int i = 0; i < 5; ++i) {
        timers.fire(tourScrollFrame);
        values.push_back(area.verticalScrollBar()->value());
    }
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    EXPECT_GT(values.back(), 0);
    // The value at which a finished scroll would leave the bar, worked out from the button's place
    // in the content.
    const double end = target->mapTo(area.widget(), QPoint()).y() -
                       0.4 * (area.viewport()->height() - target->height());
    // Five of 19 frames is a progress of about 0.26, which the cubic easing turns into 4 * 0.26^3,
    // roughly 7% of the way.
    EXPECT_LT(values.back(), end / 2);

    scroll.reset();
    EXPECT_EQ(runFrames(timers), 0);
    EXPECT_EQ(area.verticalScrollBar()->value(), values.back());
}

TEST_F(TourScrollTest, ATargetWithoutAVisibleAnchorIsNotScrolledTo) {
    TutorialController controller(timers, oneStepOn(T::hwRefresh));
    new TutorialAnchor(T::hwRefresh, target, &controller);
    // The anchor stays registered, but the registry passes over hidden widgets, so the controller
    // gets no element to scroll to.
    target->hide();
    controller.start({TutorialChapter::settings});
    timers.fire(200ms);
    EXPECT_EQ(runFrames(timers), 0);
    EXPECT_EQ(area.verticalScrollBar()->value(), 0);
}

TEST(TourNestedScrollTest, EachAreaAroundTheTargetTakesItsShare) {
    support::ManualTimerFactory timers;
    QPushButton* target = targetButton();
    auto* inner = new QScrollArea;
    inner->setWidget(tallColumn(900, target));
    inner->setWidgetResizable(true);
    inner->setFixedSize(380, 300);
    QScrollArea outer;
    outer.setWidget(tallColumn(1200, inner));
    outer.setWidgetResizable(true);
    ASSERT_TRUE(mivo::testing::showExposed(outer, QSize(420, 600)));

    const auto scroll = scrollIntoView(target, timers);
    // One handle carries the moves of both areas, so a single run of frames finishes both.
    runFrames(timers);
    EXPECT_NEAR(alignmentIn(*inner, target), 0.4, 0.01);
    // Holds only because the outer move allows for the inner one. Aiming at the button's place
    // before the inner scroll would leave it too high here.
    EXPECT_NEAR(alignmentIn(outer, target), 0.4, 0.01);
}

} // namespace
} // namespace mivo::tutorial
