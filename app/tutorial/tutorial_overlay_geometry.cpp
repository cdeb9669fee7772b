/*
 * Computes the overlay's geometry from plain rectangles and sizes, with no state. Measured targets
 * are filtered by visibility and grown into holes, the holes are merged into a union, and the
 * union decides the card's side, the card's position and the arrow's lane. A step without holes
 * uses the centred width, and a target off screen uses the corner card.
 */
#include "app/tutorial/tutorial_overlay_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace mivo::tutorial {

// Rectangles without a positive size are refused first, since intersected() would normalise a
// negative one. One that lies wholly to the side gives an empty intersection of height 0 and fails
// as well. In an overlay 700 high, a target starting at 692 just passes with 8 px, and one at 695
// fails with 5.
bool isOnScreen(const QRectF& rect, const QSizeF& size) {
    if (rect.width() <= 0 || rect.height() <= 0) {
        return false;
    }
    const QRectF inside = rect.intersected(QRectF(QPointF(0, 0), size));
    return inside.height() >= kMinVisibleHeight;
}

// A target at (300, 200) of 400 x 300 becomes a hole at (292, 192) of 416 x 316. Holes are not
// clipped to the overlay.
std::vector<QRectF> holesOf(const std::optional<QRectF>& target,
                            const std::vector<QRectF>& extras) {
    const QMarginsF grow(kHoleMargin, kHoleMargin, kHoleMargin, kHoleMargin);
    std::vector<QRectF> holes;
    if (target) {
        holes.push_back(target->marginsAdded(grow));
    }
    for (const QRectF& extra : extras) {
        holes.push_back(extra.marginsAdded(grow));
    }
    return holes;
}

std::optional<QRectF> unionOf(const std::vector<QRectF>& holes) {
    if (holes.empty()) {
        return std::nullopt;
    }
    QRectF all = holes.front();
    for (const QRectF& hole : holes) {
        all = all.united(hole);
    }
    return all;
}

// For that hole in a 1000 x 700 overlay, below and above both score 192 / 300 = 0.64, right and
// left both 292 / 500 = 0.584, so below wins the tie. A hole reaching past an edge gets a negative
// score on that side.
TutorialPlacement choosePlacement(const QRectF& rect, const QSizeF& size) {
    const std::pair<TutorialPlacement, double> scores[] = {
        {TutorialPlacement::below, (size.height() - rect.bottom()) / 300},
        {TutorialPlacement::above, rect.top() / 300},
        {TutorialPlacement::right, (size.width() - rect.right()) / 500},
        {TutorialPlacement::left, rect.left() / 500},
    };
    // max_element keeps the first of equal scores.
    return std::max_element(std::begin(scores), std::end(scores),
                            [](const auto& a, const auto& b) { return a.second < b.second; })
        ->first;
}

QSizeF CardLayout::maxSize(const QSizeF& size) {
    return {std::min(size.width() - 2 * kEdge, kMaxWidth), size.height() - kHeightReserve};
}

QPointF CardLayout::position(const QRectF& unionRect, TutorialPlacement placement,
                             const QSizeF& card, const QSizeF& size) {
    const double w = card.width();
    const double h = card.height();
    const QPointF centre = unionRect.center();
    double x = 0;
    double y = 0;
    switch (placement) {
    case TutorialPlacement::below:
        x = centre.x() - w / 2;
        y = unionRect.bottom() + kGap;
        break;
    case TutorialPlacement::above:
        x = centre.x() - w / 2;
        y = unionRect.top() - kGap - h;
        break;
    case TutorialPlacement::right:
        x = unionRect.right() + kGap;
        y = centre.y() - h / 2;
        break;
    case TutorialPlacement::left:
        x = unionRect.left() - kGap - w;
        y = centre.y() - h / 2;
        break;
    }
    // The lower bound wins when the card is bigger than the room: its top-left stays visible.
    x = std::clamp(x, kEdge, std::max(kEdge, size.width() - kEdge - w));
    // Staying inside beats keeping the gap: below a union ending at 508, a card 200 high would
    // start at 584, but in 700 px it is pulled up to 700 - 88 - 200 = 412. The max() keeps the
    // upper bound from falling under the lower one, which std::clamp does not allow.
    y = std::clamp(y, kEdge, std::max(kEdge, size.height() - kBottomEdge - h));
    return {x, y};
}

double centredCardMaxWidth(const QSizeF& size) {
    return std::min(size.width() - 32, CardLayout::kMaxWidth);
}

double missingCardMaxWidth(const QSizeF& size) {
    return std::min(size.width() - 48, CardLayout::kMaxWidth);
}

// The 96 and 24 must match the room that the layer subtracts when it limits this card's height, or
// a tall card would run past the top margin.
QPointF missingCardPosition(const QSizeF& card, const QSizeF& size, bool skipButtonShown) {
    const double bottom = skipButtonShown ? 96 : 24;
    return {size.width() - 24 - card.width(), size.height() - bottom - card.height()};
}

// Starts at 0.5, reaches 1 after a quarter of a second and 0 after three quarters.
double pulseAt(double seconds) {
    return (std::sin(2 * std::numbers::pi * seconds) + 1) / 2;
}

// The distance is taken from the union but the alignment from the target's own hole, so extra
// holes do not draw the arrow away from the target. The centre moves between 38 and 48 px out;
// with a radius of 23 the badge covers at most 71 px, which fits the 76 px gap before the card.
QPointF arrowCentre(const QRectF& targetHole, const QRectF& unionRect, TutorialPlacement placement,
                    double pulse, const QSizeF& size) {
    const double b = 38 + 10 * pulse;
    QPointF centre;
    switch (placement) {
    case TutorialPlacement::below:
        centre = {targetHole.center().x(), unionRect.bottom() + b};
        break;
    case TutorialPlacement::above:
        centre = {targetHole.center().x(), unionRect.top() - b};
        break;
    case TutorialPlacement::right:
        centre = {unionRect.right() + b, targetHole.center().y()};
        break;
    case TutorialPlacement::left:
        centre = {unionRect.left() - b, targetHole.center().y()};
        break;
    }
    const double inset = kArrowDiameter;
    return {std::clamp(centre.x(), inset, std::max(inset, size.width() - inset)),
            std::clamp(centre.y(), inset, std::max(inset, size.height() - inset))};
}

// The arrow points from the card back to the target: a card on the right needs it to point left,
// which is 270 degrees clockwise from up.
double arrowTurnDegrees(TutorialPlacement placement) {
    switch (placement) {
    case TutorialPlacement::below:
        return 0;
    case TutorialPlacement::above:
        return 180;
    case TutorialPlacement::right:
        return 270;
    case TutorialPlacement::left:
        return 90;
    }
    return 0;
}

} // namespace mivo::tutorial
