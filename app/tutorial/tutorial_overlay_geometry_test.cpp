/*
 * Checks the overlay's layout arithmetic on plain rectangles, without creating a widget. The
 * functions under test form a chain: a target's rectangle is judged visible or not, grown into a
 * hole, joined with the other holes, and the joined rectangle and a chosen side then place the
 * card and the arrow. Most tests run a table of rows through one function. Expected pixels are
 * written out as literals, so changing a distance or a limit in the geometry means changing the
 * matching rows here.
 */
#include "app/tutorial/tutorial_overlay_geometry.h"

#include <gtest/gtest.h>

namespace mivo::tutorial {
namespace {

using P = TutorialPlacement;
const QSizeF kScreen(1280, 720);

// What counts is the height inside the screen: a 56 px target at y 712 shows 720 - 712 = 8 and
// passes, at y -49 it shows 56 - 49 = 7 and fails. A rectangle wholly to one side fails even
// though its full height lies within the screen's range.
TEST(TutorialOverlayGeometryTest, OnScreenNeedsEightPixelsOfHeightInside) {
    struct Row {
        const char* name;
        QRectF rect;
        bool onScreen;
    };
    const Row rows[] = {
        {"well inside", {100, 100, 200, 56}, true},
        {"8 px left above the bottom edge", {100, 712, 200, 56}, true},
        {"7 px left above the bottom edge", {100, 713, 200, 56}, false},
        {"8 px left below the top edge", {100, -48, 200, 56}, true},
        {"7 px left below the top edge", {100, -49, 200, 56}, false},
        {"a target only 7 px high", {100, 100, 200, 7}, false},
        {"no width", {100, 100, 0, 56}, false},
        {"no height", {100, 100, 200, 0}, false},
        {"beside the overlay", {1300, 100, 200, 56}, false},
    };
    for (const Row& row : rows) {
        // Adds the row's name to a failure message, as all rows share the one check below.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(isOnScreen(row.rect, kScreen), row.onScreen);
    }
}

TEST(TutorialOverlayGeometryTest, HolesAreGrownByEightAndTheirUnionHoldsThemAll) {
    const std::vector<QRectF> holes =
        holesOf(QRectF(100, 100, 50, 40), {QRectF(400, 300, 20, 20), QRectF(10, 500, 30, 10)});
    // ASSERT ends the test on a wrong count, since the indexing below would read past a shorter
    // vector.
    ASSERT_EQ(holes.size(), 3u);
    // The target's hole comes first, then the extra ones in the order given. Growing by 8 on each
    // side moves 100 to 92 and widens 50 to 66.
    EXPECT_EQ(holes[0], QRectF(92, 92, 66, 56));
    EXPECT_EQ(holes[1], QRectF(392, 292, 36, 36));
    EXPECT_EQ(holes[2], QRectF(2, 492, 46, 26));
    // The edges come from different holes: left 2 and bottom 492 + 26 = 518 from the third, top 92
    // from the first, right 392 + 36 = 428 from the second.
    EXPECT_EQ(unionOf(holes), QRectF(QPointF(2, 92), QPointF(428, 518)));
    // No holes give no union at all, which callers must tell apart from an empty rectangle.
    EXPECT_EQ(unionOf({}), std::nullopt);
    EXPECT_TRUE(holesOf(std::nullopt, {}).empty());
}

// The divisors weigh the sides, so the larger free space does not win by itself. In the corner
// row, right scores (1280 - 50) / 500 = 2.46 and above scores 600 / 300 = 2.
TEST(TutorialOverlayGeometryTest, PlacementTakesTheSideWithTheHighestScore) {
    struct Row {
        const char* name;
        QRectF rect;
        P placement;
    };
    const Row rows[] = {
        // Scores: below (720 - bottom) / 300, above top / 300, right (1280 - right) / 500,
        // left left / 500.
        {"near the top edge", {600, 10, 80, 40}, P::below},
        {"near the bottom edge of a wide screen", {600, 660, 80, 40}, P::above},
        {"near the left edge, mid height", {10, 340, 40, 40}, P::right},
        {"near the right edge, mid height", {1230, 340, 40, 40}, P::left},
        {"bottom left corner: right beats above", {10, 600, 40, 100}, P::right},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(choosePlacement(row.rect, kScreen), row.placement);
    }
}

// Fixes the order in which sides are preferred on a tie; the numbers are chosen so that the tied
// scores are exactly equal.
TEST(TutorialOverlayGeometryTest, EqualScoresKeepBelowThenAboveThenRightThenLeft) {
    struct Row {
        const char* name;
        QRectF rect;
        QSizeF size;
        P placement;
    };
    const Row rows[] = {
        // 300 free above and below, 500 left and right: every score is 1.
        {"all four equal", {500, 300, 280, 120}, {1280, 720}, P::below},
        // Above and right both 1, below and left less.
        {"above ties right", {0, 300, 780, 400}, {1280, 720}, P::above},
        // Right and left both 2, above and below 0.
        {"right ties left", {1000, 0, 80, 600}, {2080, 600}, P::right},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(choosePlacement(row.rect, row.size), row.placement);
    }
}

// The height limit is the overlay's height less 104, as in 720 - 104 = 616. Widths 532 and 531
// stand on either side of the point where 500 stops fitting.
TEST(TutorialOverlayGeometryTest, TheCardsWidthLimitIsFiveHundredOrTheWidthLessThirtyTwo) {
    struct Row {
        QSizeF size;
        double width;
        double height;
    };
    const Row rows[] = {
        {{1280, 720}, 500, 616},
        {{532, 720}, 500, 616},
        {{531, 720}, 499, 616},
        {{400, 600}, 368, 496},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.size.width());
        EXPECT_EQ(CardLayout::maxSize(row.size), QSizeF(row.width, row.height));
    }
    EXPECT_EQ(centredCardMaxWidth({400, 600}), 368);
    // This card gives up 48 of the width instead of 32: 400 - 48 = 352.
    EXPECT_EQ(missingCardMaxWidth({400, 600}), 352);
    EXPECT_EQ(missingCardMaxWidth({1280, 720}), 500);
}

// The card stands 76 px from the union, centred on it along the other axis: below a union ending
// at 150 it starts at 226, and x is 550 - 150 = 400. The result is then held 16 px from the left,
// top and right and 88 from the bottom. When both limits cannot be met, the left and top ones win.
TEST(TutorialOverlayGeometryTest, ThePlacedCardKeepsItsDistanceFromTheEdges) {
    const QSizeF card(300, 200);
    struct Row {
        const char* name;
        QRectF unionRect;
        P placement;
        QSizeF size;
        QPointF position;
    };
    const Row rows[] = {
        {"below, centred on the target", {500, 100, 100, 50}, P::below, kScreen, {400, 226}},
        {"above", {500, 500, 100, 50}, P::above, kScreen, {400, 224}},
        {"right", {100, 300, 100, 50}, P::right, kScreen, {276, 225}},
        {"left", {900, 300, 100, 50}, P::left, kScreen, {524, 225}},
        {"below a target at the left edge: 16 from the left",
         {0, 100, 40, 40},
         P::below,
         kScreen,
         {16, 216}},
        {"below a target at the right edge: 16 from the right",
         {1250, 100, 30, 40},
         P::below,
         kScreen,
         {964, 216}},
        {"right of a target at the top: 16 from the top",
         {100, 0, 50, 20},
         P::right,
         kScreen,
         {226, 16}},
        {"below a target low on screen: 88 from the bottom",
         {500, 560, 100, 40},
         P::below,
         kScreen,
         {400, 432}},
        {"left of a target near the left edge", {120, 300, 50, 50}, P::left, kScreen, {16, 225}},
        {"bigger than the room: held at 16, 16",
         {100, 100, 50, 50},
         P::below,
         {250, 250},
         {16, 16}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(CardLayout::position(row.unionRect, row.placement, card, row.size), row.position);
    }
}

// The flag decides the room under the card: 96 px when true, 720 - 96 - 200 = 424, and 24 when
// false, giving 496. The right gap is 24 in both cases.
TEST(TutorialOverlayGeometryTest, TheMissingTargetCardSitsInTheBottomRightCorner) {
    EXPECT_EQ(missingCardPosition({500, 200}, kScreen, true), QPointF(756, 424));
    EXPECT_EQ(missingCardPosition({500, 200}, kScreen, false), QPointF(756, 496));
}

// The values follow a sine between 0 and 1 that starts at its middle. The tolerance is for times
// where the floating point sine is not exact.
TEST(TutorialOverlayGeometryTest, PulseCompletesACycleEachSecond) {
    EXPECT_DOUBLE_EQ(pulseAt(0), 0.5);
    EXPECT_DOUBLE_EQ(pulseAt(0.25), 1);
    EXPECT_NEAR(pulseAt(0.5), 0.5, 1e-12);
    EXPECT_NEAR(pulseAt(0.75), 0, 1e-12);
    EXPECT_NEAR(pulseAt(3.25), 1, 1e-12);
}

// At rest the arrow's centre is 38 px from the union, and the pulse moves it up to 10 px further
// away: 380 + 38 = 418, then 428. Along the other axis it follows the hole's centre, 550 here, not
// the union's 575. It stays at least 46 px inside each edge, so 710 + 38 = 748 becomes 720 - 46 =
// 674.
TEST(TutorialOverlayGeometryTest, TheArrowBobsBesideTheUnionClampedAndTurnedPerSide) {
    const QRectF hole(500, 300, 100, 60);
    const QRectF unionRect(450, 280, 250, 100);
    struct Row {
        const char* name;
        QRectF hole;
        QRectF unionRect;
        P placement;
        double pulse;
        QPointF centre;
        double turn;
    };
    const Row rows[] = {
        {"below at rest", hole, unionRect, P::below, 0, {550, 418}, 0},
        {"below at the pulse's top", hole, unionRect, P::below, 1, {550, 428}, 0},
        {"above", hole, unionRect, P::above, 0.5, {550, 237}, 180},
        {"right", hole, unionRect, P::right, 0, {738, 330}, 270},
        {"left", hole, unionRect, P::left, 1, {402, 330}, 90},
        {"below a target at the bottom edge: clamped up",
         {600, 650, 80, 60},
         {600, 650, 80, 60},
         P::below,
         0,
         {640, 674},
         0},
        {"above a target at the top: clamped down",
         {600, 0, 80, 30},
         {600, 0, 80, 30},
         P::above,
         0,
         {640, 46},
         180},
        {"left of a target at the left edge: clamped right",
         {0, 300, 20, 40},
         {0, 300, 20, 40},
         P::left,
         0,
         {46, 320},
         90},
        {"right of a target at the right edge: clamped left",
         {1260, 300, 20, 40},
         {1260, 300, 20, 40},
         P::right,
         0,
         {1234, 320},
         270},
        {"below, in line with the target's hole, not the union",
         {100, 300, 40, 40},
         {100, 300, 600, 100},
         P::below,
         0,
         {120, 438},
         0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(arrowCentre(row.hole, row.unionRect, row.placement, row.pulse, kScreen),
                  row.centre);
        EXPECT_EQ(arrowTurnDegrees(row.placement), row.turn);
    }
}

} // namespace
} // namespace mivo::tutorial
