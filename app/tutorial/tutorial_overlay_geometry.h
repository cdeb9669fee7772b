#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <optional>
#include <vector>

// Where the overlay puts its holes, its card and its arrow: plain functions of rectangles in the
// overlay's coordinates (W and H are the overlay's width and height), so that every rule is
// tested apart from the widgets.
namespace mivo::tutorial {

// The card's side of its target, in the order of preference on ties.
enum class TutorialPlacement { below, above, right, left };

// A target counts as on screen when it has a size and at least this much of its height lies
// inside the overlay: a sliver at an edge is as good as gone.
inline constexpr double kMinVisibleHeight = 8;
// Holes are the measured rectangles grown by this on every side.
inline constexpr double kHoleMargin = 8;
inline constexpr double kHoleRadius = 14;

bool isOnScreen(const QRectF& rect, const QSizeF& size);

// The target's hole (when measured) first, then one hole per extra rectangle.
std::vector<QRectF> holesOf(const std::optional<QRectF>& target, const std::vector<QRectF>& extras);
// The smallest rectangle holding every hole; none without holes.
std::optional<QRectF> unionOf(const std::vector<QRectF>& holes);

// The side with the most room: below and above by the free height per 300 px, right and left by
// the free width per 500 px; a tie keeps the earlier side of below, above, right, left.
TutorialPlacement choosePlacement(const QRectF& rect, const QSizeF& size);

// Places the card beside the union of the holes.
struct CardLayout {
    static constexpr double kMaxWidth = 500;
    static constexpr double kEdge = 16;       // left, right and top
    static constexpr double kBottomEdge = 88; // room kept for the skip-chapter button
    static constexpr double kGap = 76;        // between the holes and the card: the arrow's lane
    static constexpr double kHeightReserve = 104;

    // At most min(W - 32, 500) wide and H - 104 high.
    static QSizeF maxSize(const QSizeF& size);
    // The card's top-left corner: beside the union on the placement's side, kept kEdge from the
    // left, right and top edges and kBottomEdge from the bottom unless it is bigger than the
    // room.
    static QPointF position(const QRectF& unionRect, TutorialPlacement placement,
                            const QSizeF& card, const QSizeF& size);
};

// The card of a step without target: at most min(W - 32, 500) wide, centred.
double centredCardMaxWidth(const QSizeF& size);
// The card of a target that is not on screen: at most min(W - 48, 500) wide, 24 px from the right
// edge and 96 px from the bottom (24 when the skip-chapter button is hidden).
double missingCardMaxWidth(const QSizeF& size);
QPointF missingCardPosition(const QSizeF& card, const QSizeF& size, bool skipButtonShown);

// 0 to 1 and back once a second: (sin(2 pi t) + 1) / 2 at t seconds.
double pulseAt(double seconds);

// The arrow badge: 46 px across, bobbing b = 38 + 10 * pulse away from the union on the card's
// side, in line with the target's hole, and kept 46 px inside the overlay.
inline constexpr double kArrowDiameter = 46;
QPointF arrowCentre(const QRectF& targetHole, const QRectF& unionRect, TutorialPlacement placement,
                    double pulse, const QSizeF& size);
// The glyph points up; turned by this many degrees (clockwise) it points at the target.
double arrowTurnDegrees(TutorialPlacement placement);

} // namespace mivo::tutorial
