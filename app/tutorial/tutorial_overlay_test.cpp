// The overlay driven like an operator: taps delivered through the window (so the widget under the
// point takes them, masks and all), Escape through the application, frames by the manual timers.
#include "app/l10n/app_localizations.h"
#include "app/tutorial/tutorial_card.h"
#include "app/tutorial/tutorial_scrim.h"
#include "app/tutorial/tutorial_test_stage.h"
#include "testing/screenshots.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace mivo::tutorial {
namespace {

using namespace std::chrono_literals;
using testing::TourStage;
using C = TutorialChapter;
using T = TutorialTarget;

// Entries of the settings chapter.
constexpr int kIntro = 0;
constexpr int kSidebarSettings = 1;
constexpr int kTestPhoto = 8;
constexpr int kMirror = 10;
constexpr int kSettingsDone = 22;

QRectF rectIn(const QWidget* widget, const QWidget* in) {
    return QRectF(QRect(widget->mapTo(in, QPoint(0, 0)), widget->size()));
}

TEST(TutorialOverlayTest, ATapInTheHoleReachesTheButtonAndEveryOtherTapIsSwallowed) {
    TourStage stage;
    stage.startAt({C::settings}, kSidebarSettings);
    ASSERT_NE(stage.layer(), nullptr);
    QPushButton* target = stage.buttons[T::sidebarSettings];
    EXPECT_EQ(stage.layer()->targetRect(), rectIn(target, stage.host.get()));
    EXPECT_EQ(stage.layer()->placement(), TutorialPlacement::right);

    QSignalSpy targetClicks(target, &QPushButton::clicked);
    QSignalSpy otherClicks(stage.buttons[T::hwRefresh], &QPushButton::clicked);
    stage.tap(stage.buttons[T::hwRefresh]);
    stage.tap(QPoint(700, 400)); // the page itself
    EXPECT_EQ(otherClicks.count(), 0);
    stage.tap(target);
    EXPECT_EQ(targetClicks.count(), 1);
    // The tap counts for the step: it advances 250 ms later.
    stage.timers.fire(250ms);
    EXPECT_EQ(stage.controller.index(), kSidebarSettings + 1);
}

TEST(TutorialOverlayTest, TheHolesFollowTheTargetAndThePulseFollowsTheClockFrameByFrame) {
    TourStage stage;
    stage.startAt({C::settings}, 5);
    QPushButton* target = stage.buttons[T::hwRefresh];
    EXPECT_DOUBLE_EQ(stage.layer()->scrim()->scene().pulse, 0.5);
    const QRectF before = *stage.layer()->targetRect();

    // Moved (as by a scroll) and a quarter of a second later: the next frame has it all.
    target->move(target->x(), target->y() + 200);
    stage.clock.advance(250ms);
    EXPECT_EQ(stage.layer()->targetRect(), before) << "nothing moves between frames";
    stage.frame();
    EXPECT_EQ(stage.layer()->targetRect(), before.translated(0, 200));
    EXPECT_EQ(stage.layer()->scrim()->scene().holes.front(),
              before.translated(0, 200).adjusted(-8, -8, 8, 8));
    EXPECT_DOUBLE_EQ(stage.layer()->scrim()->scene().pulse, 1);
    EXPECT_FALSE(stage.layer()->barrier()->region().contains(target->geometry().center()));
    EXPECT_TRUE(stage.layer()->barrier()->region().contains(before.center().toPoint()));
}

TEST(TutorialOverlayTest, OnAStepWithoutTargetOnlyTheCardTakesTaps) {
    TourStage stage;
    stage.startAt({C::settings}, kIntro);
    auto* card = stage.overlayPart<TutorialCard>(QStringLiteral("tutorialCard"));
    ASSERT_NE(card, nullptr);
    EXPECT_NEAR(card->geometry().left() + card->width() / 2.0, 640, 1);
    EXPECT_NEAR(card->geometry().top() + card->height() / 2.0, 360, 1);
    EXPECT_EQ(stage.layer()->barrier()->region(), QRegion(0, 0, 1280, 720));

    for (const auto& [target, button] : stage.buttons) {
        QSignalSpy clicks(button, &QPushButton::clicked);
        stage.tap(button);
        EXPECT_EQ(clicks.count(), 0) << int(target);
    }
    EXPECT_EQ(stage.controller.index(), kIntro);
    auto* next = stage.overlayPart<QPushButton>(QStringLiteral("tutorialNext"));
    ASSERT_NE(next, nullptr);
    stage.tap(next);
    EXPECT_EQ(stage.controller.index(), kIntro + 1);
}

TEST(TutorialOverlayTest, ATargetShowingSevenPixelsGetsTheCornerCardAndLeavesTheScreenUsable) {
    TourStage stage;
    // The mirror step shows a target that hangs 7 px into the window.
    stage.startAt({C::settings}, kMirror);
    EXPECT_EQ(stage.layer()->targetRect(), std::nullopt);
    EXPECT_FALSE(stage.layer()->barrier()->isVisible());
    EXPECT_FALSE(stage.layer()->scrim()->isVisible());
    auto* card = stage.overlayPart<TutorialCard>(QStringLiteral("tutorialCard"));
    EXPECT_EQ(card->geometry().right() + 1, 1280 - 24);
    EXPECT_EQ(card->geometry().bottom() + 1, 720 - 96);
    EXPECT_EQ(card->width(), 500);
    EXPECT_TRUE(stage.overlayPart(QStringLiteral("tutorialTargetMissing"))->isVisible());
    EXPECT_TRUE(stage.overlayPart(QStringLiteral("tutorialNext"))->isVisible());

    // Nothing dims or swallows: the page's buttons work.
    QSignalSpy clicks(stage.buttons[T::hwRefresh], &QPushButton::clicked);
    stage.tap(stage.buttons[T::hwRefresh]);
    EXPECT_EQ(clicks.count(), 1);
}

TEST(TutorialOverlayTest, AWaitingStepOffScreenOffersNextOrItsAlternativeText) {
    // The sidebar's settings entry scrolled down to 7 px: the tap step shows Next.
    {
        TourStage stage;
        stage.buttons[T::sidebarSettings]->move(24, 720 - 7);
        stage.startAt({C::settings}, kSidebarSettings);
        EXPECT_EQ(stage.layer()->targetRect(), std::nullopt);
        EXPECT_TRUE(stage.overlayPart(QStringLiteral("tutorialNext"))->isVisible());
        EXPECT_TRUE(stage.overlayPart(QStringLiteral("tutorialTargetMissing"))->isVisible());
        EXPECT_EQ(stage.overlayPart(QStringLiteral("tutorialTapHint")), nullptr);
    }
    // The guest's result, not on screen: the waiting text instead of the body, no Next.
    {
        TourStage stage;
        stage.startAt({C::running}, 5);
        ASSERT_EQ(stage.controller.step()->target, T::guestResultPreview);
        const l10n::AppLocalizations& strings = l10n::boothLocalizations();
        EXPECT_EQ(stage.overlayPart<QLabel>(QStringLiteral("tutorialBody"))->text(),
                  strings.tutorialGuestResultWaiting());
        EXPECT_EQ(stage.overlayPart(QStringLiteral("tutorialTargetMissing")), nullptr);
        EXPECT_EQ(stage.overlayPart(QStringLiteral("tutorialNext")), nullptr);
    }
}

TEST(TutorialOverlayTest, TheCardGoesWhereTheTargetLeavesRoom) {
    TourStage stage;
    struct Row {
        int index;
        T target;
        TutorialPlacement placement;
    };
    const Row rows[] = {
        {5, T::hwRefresh, TutorialPlacement::below},
        {kTestPhoto, T::hwTestPhoto, TutorialPlacement::above},
        {9, T::hwTestPrint, TutorialPlacement::left},
    };
    stage.controller.start({C::settings});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.index);
        while (stage.controller.index() < row.index) {
            stage.controller.next();
        }
        stage.frame();
        ASSERT_EQ(stage.controller.step()->target, row.target);
        EXPECT_EQ(stage.layer()->placement(), row.placement);
        const QRect card = stage.overlayPart(QStringLiteral("tutorialCard"))->geometry();
        const QRect hole =
            rectIn(stage.buttons[row.target], stage.host.get()).adjusted(-8, -8, 8, 8).toRect();
        EXPECT_FALSE(card.intersects(hole)) << "the card never covers its target";
        EXPECT_GE(card.left(), 16);
        EXPECT_GE(card.top(), 16);
        EXPECT_LE(card.right() + 1, 1280 - 16);
        EXPECT_LE(card.bottom() + 1, 720 - 88);
    }
}

TEST(TutorialOverlayTest, EscapeTwiceShowsAndHidesTheStopConfirmation) {
    TourStage stage;
    stage.startAt({C::settings}, kSidebarSettings);
    QWidget* focus = stage.buttons[T::hwRefresh];
    QTest::keyClick(focus, Qt::Key_Escape);
    EXPECT_TRUE(stage.controller.stopRequested());
    ASSERT_NE(stage.layer()->stopConfirmation(), nullptr);
    EXPECT_TRUE(stage.layer()->stopConfirmation()->isVisible());
    // The confirmation takes every tap, the hole's too.
    QSignalSpy clicks(stage.buttons[T::sidebarSettings], &QPushButton::clicked);
    stage.tap(stage.overlayPart(QStringLiteral("tutorialStopPanel")));
    EXPECT_TRUE(stage.controller.stopRequested()) << "a tap on the panel does nothing";
    QTest::keyClick(focus, Qt::Key_Escape);
    EXPECT_FALSE(stage.controller.stopRequested());
    QApplication::processEvents();
    EXPECT_EQ(stage.layer()->stopConfirmation(), nullptr);
    EXPECT_EQ(clicks.count(), 0);

    // The close button asks again; a tap on the backdrop takes it back; Stop ends the tour.
    stage.tap(stage.overlayPart(QStringLiteral("tutorialClose")));
    EXPECT_TRUE(stage.controller.stopRequested());
    stage.tap(QPoint(10, 10));
    EXPECT_FALSE(stage.controller.stopRequested());
    stage.controller.requestStop();
    stage.tap(stage.overlayPart(QStringLiteral("tutorialStopConfirm")));
    EXPECT_FALSE(stage.controller.active());
    QApplication::processEvents();
    EXPECT_EQ(stage.layer(), nullptr) << "the overlay goes with the tour";

    // Without a tour, Escape is the application's.
    QSignalSpy requested(&stage.controller, &TutorialController::changed);
    QTest::keyClick(focus, Qt::Key_Escape);
    EXPECT_EQ(requested.count(), 0);
}

TEST(TutorialOverlayTest, TheSkipButtonLeavesTheChapterAndIsAbsentAtItsEnd) {
    TourStage stage;
    stage.startAt({C::settings, C::events}, kSettingsDone - 1);
    auto* skip = stage.layer()->skipButton();
    EXPECT_TRUE(skip->isVisible());
    EXPECT_EQ(skip->geometry().right() + 1, 1280 - 24);
    EXPECT_EQ(skip->geometry().bottom() + 1, 720 - 24);
    stage.controller.next();
    stage.frame();
    EXPECT_TRUE(stage.controller.isChapterEnd());
    EXPECT_FALSE(skip->isVisible());
    stage.controller.back();
    stage.frame();
    stage.tap(skip);
    EXPECT_EQ(stage.controller.chapter(), C::events);
}

// The shots people look at, in Czech, with the facts that show the layout: the page's own
// colours inside the hole, about 40 % of them under the scrim, the accent on the hole's outline,
// and no dimming at all while the target is off screen.
class TutorialOverlayScreenshots : public ::testing::Test {
  protected:
    void SetUp() override { l10n::setBoothLocalizations(u"cs"); }
    void TearDown() override { l10n::setBoothLocalizations(u"cs"); }

    static QColor darkened(QColor colour) {
        return QColor::fromRgbF(colour.redF() * 0.4f, colour.greenF() * 0.4f,
                                colour.blueF() * 0.4f);
    }
};

TEST_F(TutorialOverlayScreenshots, OverlayTarget) {
    TourStage stage;
    stage.startAt({C::settings}, 5);
    ASSERT_EQ(stage.layer()->placement(), TutorialPlacement::below);
    QImage before = stage.page->grab().toImage();
    const QImage shot =
        mivo::testing::grabScreenshot(*stage.host, TourStage::kSize, "tutorial", "overlay_target");
    const QRect target = rectIn(stage.buttons[T::hwRefresh], stage.host.get()).toRect();
    const QColor page = shell::themeColors().surface;
    // Inside the hole, beside the button: the page as it is.
    EXPECT_TRUE(mivo::testing::sameColour(
        mivo::testing::colourAt(shot, target.topLeft() + QPoint(-4, 20)), page));
    EXPECT_TRUE(mivo::testing::sameColour(mivo::testing::colourAt(shot, target.center()),
                                          mivo::testing::colourAt(before, target.center())));
    // Outside: darkened to 40 %.
    EXPECT_TRUE(mivo::testing::sameColour(mivo::testing::colourAt(shot, QPoint(700, 60)),
                                          darkened(page), 4));
    // The outline on the hole's edge (8 px out from the button) is the accent.
    const QColor accent = QColor::fromRgba(shell::kBrandRed);
    EXPECT_TRUE(mivo::testing::sameColour(
        mivo::testing::colourAt(shot, QPoint(target.center().x(), target.top() - 8)), accent, 24));
    // The card lies below the target.
    const QRect card = stage.overlayPart(QStringLiteral("tutorialCard"))->geometry();
    EXPECT_GE(card.top(), target.bottom() + 8 + 76);
}

TEST_F(TutorialOverlayScreenshots, OverlayNoTarget) {
    TourStage stage;
    stage.startAt({C::settings}, kIntro);
    const QImage shot = mivo::testing::grabScreenshot(*stage.host, TourStage::kSize, "tutorial",
                                                      "overlay_no_target");
    const QColor page = shell::themeColors().surface;
    EXPECT_TRUE(mivo::testing::sameColour(mivo::testing::colourAt(shot, QPoint(700, 10)),
                                          darkened(page), 4));
    EXPECT_TRUE(mivo::testing::sameColour(
        mivo::testing::colourAt(shot, stage.buttons[T::sidebarSettings]->geometry().center()),
        darkened(mivo::testing::colourAt(stage.page->grab().toImage(),
                                         stage.buttons[T::sidebarSettings]->geometry().center())),
        6));
    auto* mascot = stage.overlayPart(QStringLiteral("tutorialMascot"));
    ASSERT_NE(mascot, nullptr);
    EXPECT_NEAR(mascot->mapTo(stage.host.get(), QPoint(0, 0)).x() + mascot->width() / 2.0, 640, 1);
    // The mascot's red body shows on the card.
    const QRect body = QRect(mascot->mapTo(stage.host.get(), QPoint(0, 0)), mascot->size());
    EXPECT_GT(mivo::testing::shareOfColour(shot, body, QColor(0xFFFF0000), 40), 0.05);
}

TEST_F(TutorialOverlayScreenshots, OverlayMissing) {
    TourStage stage;
    stage.startAt({C::settings}, kMirror);
    const QImage before = stage.host->grab(QRect(0, 0, 600, 400)).toImage();
    const QImage shot =
        mivo::testing::grabScreenshot(*stage.host, TourStage::kSize, "tutorial", "overlay_missing");
    // Away from the card and the skip button the screen is exactly as without the overlay.
    for (const QPoint point : {QPoint(10, 10), QPoint(300, 200), QPoint(590, 390)}) {
        EXPECT_TRUE(mivo::testing::sameColour(mivo::testing::colourAt(shot, point),
                                              mivo::testing::colourAt(before, point), 2));
    }
    EXPECT_TRUE(mivo::testing::sameColour(mivo::testing::colourAt(shot, QPoint(700, 60)),
                                          shell::themeColors().surface, 2));
}

TEST_F(TutorialOverlayScreenshots, StopConfirmation) {
    TourStage stage;
    stage.startAt({C::settings}, kSidebarSettings);
    stage.controller.requestStop();
    stage.frame();
    const QImage shot = mivo::testing::grabScreenshot(*stage.host, TourStage::kSize, "tutorial",
                                                      "stop_confirmation");
    const QRect panel = stage.overlayPart(QStringLiteral("tutorialStopPanel"))->geometry();
    EXPECT_EQ(panel.width(), 440);
    EXPECT_EQ(panel.left(), 420);
    // The hole lies under the confirmation's backdrop too: 40 % black over the page.
    const QRect target = rectIn(stage.buttons[T::sidebarSettings], stage.host.get()).toRect();
    const QColor sidebar = shell::themeColors().surfaceContainerHigh;
    EXPECT_TRUE(mivo::testing::sameColour(
        mivo::testing::colourAt(shot, target.topLeft() + QPoint(-4, 20)),
        QColor::fromRgbF(sidebar.redF() * 0.6f, sidebar.greenF() * 0.6f, sidebar.blueF() * 0.6f),
        4));
}

} // namespace
} // namespace mivo::tutorial
