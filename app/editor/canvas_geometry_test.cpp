#include "app/editor/canvas_geometry.h"

#include <gtest/gtest.h>

namespace mivo::editor {
namespace {

using Lines = std::vector<double>;

constexpr QSizeF kCanvas(1800, 1200);
// 8 screen pixels at a scale of 0.5.
constexpr double kThreshold = 16;

struct MoveRow {
    const char* name;
    QRectF rect;
    std::vector<QRectF> others;
    QPointF offset;
    Lines vertical;
    Lines horizontal;
};

TEST(SnapMovingRect, SnapsEachAxisToTheFirstClosestLine) {
    const MoveRow rows[] = {
        // The centre 900 is 16 away: exactly the threshold still snaps.
        {"centre at the threshold", QRectF(784, 300, 200, 101), {}, {16, 0}, {900}, {}},
        {"centre beyond the threshold", QRectF(783.9, 300, 200, 101), {}, {0, 0}, {}, {}},
        // The left edge lies 10 right of 0 and the right edge 10 left of another item's left
        // edge at 220: the left edge wins.
        {"left edge before right edge",
         QRectF(10, 300, 200, 101),
         {QRectF(220, 700, 500, 50)},
         {-10, 0},
         {0},
         {}},
        // Left edge 5 from 0 and centre 5 from 900 tie: the left edge wins, and the snapped
        // rectangle meets only the canvas's left line.
        {"left edge before centre", QRectF(5, 300, 1780, 101), {}, {-5, 0}, {0}, {}},
        // The centre and the right edge lie 5 left of another item's left edge and centre: the
        // centre wins, and the snapped rectangle meets both lines.
        {"centre before right edge",
         QRectF(300, 300, 200, 101),
         {QRectF(405, 700, 200, 50)},
         {5, 0},
         {405, 505},
         {}},
        // The centre is 4 from the canvas centre and 4 from another item's right edge at 892:
        // canvas lines come first.
        {"canvas before items",
         QRectF(796, 300, 200, 101),
         {QRectF(842, 700, 50, 100)},
         {4, 0},
         {900},
         {}},
        // Two items' left edges 6 away on either side: the earlier item wins, and the snapped
        // rectangle then meets its left edge and centre.
        {"earlier item first",
         QRectF(300, 300, 100, 101),
         {QRectF(306, 700, 50, 50), QRectF(294, 900, 50, 50)},
         {6, 0},
         {306, 356},
         {}},
        // Two items share the line at 500, where the moved left edge lands: it is given twice.
        {"shared edge twice",
         QRectF(497, 300, 100, 101),
         {QRectF(400, 700, 100, 50), QRectF(500, 900, 300, 50)},
         {3, 0},
         {500, 500},
         {}},
        // Both axes at once: top to 0 and left to 0.
        {"both axes", QRectF(-7, 12, 100, 100), {}, {7, -12}, {0}, {0}},
    };
    for (const MoveRow& row : rows) {
        const SnapResult result = snapMovingRect(kCanvas, row.rect, row.others, kThreshold);
        EXPECT_NEAR(result.offset.x(), row.offset.x(), 1e-9) << row.name;
        EXPECT_NEAR(result.offset.y(), row.offset.y(), 1e-9) << row.name;
        EXPECT_EQ(result.verticalGuides, row.vertical) << row.name;
        EXPECT_EQ(result.horizontalGuides, row.horizontal) << row.name;
    }
}

TEST(SnapResizingRect, SnapsOnlyTheMovingEdges) {
    // The right edge 1195 meets another item's left edge at 1200 (5 away); the bottom 1000 lies
    // 4 above the other's top; the left edge 5 away from 0 does not count.
    const SnapResult result = snapResizingRect(kCanvas, QRectF(5, 300, 1190, 700),
                                               {QRectF(1200, 1004, 300, 100)}, kThreshold);
    EXPECT_EQ(result.offset, QPointF(5, 4));
    EXPECT_EQ(result.verticalGuides, Lines{1200});
    EXPECT_EQ(result.horizontalGuides, Lines{1004});

    const SnapResult none = snapResizingRect(kCanvas, QRectF(100, 100, 200, 200), {}, kThreshold);
    EXPECT_EQ(none.offset, QPointF(0, 0));
    EXPECT_TRUE(none.verticalGuides.empty());
    EXPECT_TRUE(none.horizontalGuides.empty());
}

TEST(SnapRotation, CatchesMultiplesOfFifteenWithinSix) {
    const std::pair<double, double> rows[] = {
        {8, 8},   {9, 15},  {355, 0}, {353, 353}, {-3, 0},      {21, 15},
        {22, 22}, {366, 0}, {720, 0}, {-30, 330}, {83.5, 83.5}, {0, 0},
    };
    for (const auto& [in, out] : rows) {
        EXPECT_DOUBLE_EQ(snapRotation(in), out) << in;
    }
}

TEST(NormalizedDegrees, BringsAnglesIntoOneTurn) {
    const std::pair<double, double> rows[] = {{-30, 330}, {725, 5}, {360, 0}, {-1e-14, 0}};
    for (const auto& [in, out] : rows) {
        const double result = normalizedDegrees(in);
        EXPECT_NEAR(result, out, 1e-9) << in;
        EXPECT_GE(result, 0) << in;
        EXPECT_LT(result, 360) << in;
    }
}

TEST(PointerAngle, MeasuresFromStraightUpClockwise) {
    const QPointF centre(100, 100);
    EXPECT_NEAR(pointerAngle(QPointF(100, 20), centre), 0, 1e-9);
    EXPECT_NEAR(pointerAngle(QPointF(180, 100), centre), 90, 1e-9);
    EXPECT_NEAR(pointerAngle(QPointF(100, 180), centre), 180, 1e-9);
    EXPECT_NEAR(pointerAngle(QPointF(20, 100), centre), 270, 1e-9);
}

TEST(BoundsOfRotatedRects, HoldsEveryTurnedCorner) {
    EXPECT_EQ(boundsOfRotatedRects({}), QRectF(0, 0, 0, 0));
    // A quarter turn exchanges the sides about the same centre.
    const QRectF turned = boundsOfRotatedRects({{QRectF(100, 200, 400, 100), 90}});
    EXPECT_NEAR(turned.left(), 250, 1e-9);
    EXPECT_NEAR(turned.top(), 50, 1e-9);
    EXPECT_NEAR(turned.width(), 100, 1e-9);
    EXPECT_NEAR(turned.height(), 400, 1e-9);
    const QRectF both =
        boundsOfRotatedRects({{QRectF(0, 0, 100, 100), 0}, {QRectF(300, 300, 100, 100), 45}});
    EXPECT_NEAR(both.left(), 0, 1e-9);
    EXPECT_NEAR(both.right(), 350 + 50 * std::sqrt(2.0), 1e-9);
}

TEST(RotatePoint, TurnsClockwiseOnScreen) {
    const QPointF p = rotatePoint(QPointF(110, 100), QPointF(100, 100), 90);
    EXPECT_NEAR(p.x(), 100, 1e-9);
    EXPECT_NEAR(p.y(), 110, 1e-9);
    const QPointF v = rotateOffset(QPointF(0, -10), 90);
    EXPECT_NEAR(v.x(), 10, 1e-9);
    EXPECT_NEAR(v.y(), 0, 1e-9);
}

} // namespace
} // namespace mivo::editor
