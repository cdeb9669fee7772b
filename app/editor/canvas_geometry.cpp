/*
 * Computes where a rectangle snaps on the canvas, which guide lines that gives, and how angles,
 * points and bounds turn. The functions keep no state. Both snap functions collect target lines
 * for each axis, let bestSnap choose one signed correction, and return it without changing the
 * rectangle. Turning runs through rotateOffset, which rotatePoint shifts to a centre and
 * boundsOfRotatedRects applies to corners.
 */
#include "app/editor/canvas_geometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

namespace mivo::editor {
namespace {

// Guides show the lines that a snapped edge lies on; an edge this close counts as on the line.
constexpr double kGuideMatch = 0.51;
constexpr double kRotationStep = 15;
// Less than half of kRotationStep, so a free band remains between two multiples: from 15 to 30,
// angles above 21 and below 24 are kept.
constexpr double kRotationCatch = 6;

using Lines = std::array<double, 3>;

Lines xLines(const QRectF& rect) {
    return {rect.left(), rect.center().x(), rect.right()};
}

Lines yLines(const QRectF& rect) {
    return {rect.top(), rect.center().y(), rect.bottom()};
}

// The canvas's own start, centre and end, then each other rectangle's three lines, in order.
template <typename LinesOf>
std::vector<double> targets(double size, const std::vector<QRectF>& otherRects, LinesOf linesOf) {
    // The order decides ties in bestSnap, so the canvas lines must stay in front.
    std::vector<double> result{0, size / 2, size};
    result.reserve(3 + 3 * otherRects.size());
    for (const QRectF& rect : otherRects) {
        const Lines lines = linesOf(rect);
        result.insert(result.end(), lines.begin(), lines.end());
    }
    return result;
}

// The signed correction of the closest value and target pair within the threshold; a later pair
// wins only when strictly closer.
template <typename Values>
std::optional<double> bestSnap(const Values& values, const std::vector<double>& targetLines,
                               double threshold) {
    std::optional<double> best;
    for (const double value : values) {
        for (const double target : targetLines) {
            const double diff = target - value;
            if (std::abs(diff) > threshold) {
                continue;
            }
            if (!best || std::abs(diff) < std::abs(*best)) {
                best = diff;
            }
        }
    }
    return best;
}

// Walks the targets rather than the values, so the guides carry exact target coordinates in target
// order, and a target met by two values appears once.
std::vector<double> matchedTargets(const Lines& values, const std::vector<double>& targetLines) {
    std::vector<double> result;
    for (const double target : targetLines) {
        const bool met = std::any_of(values.begin(), values.end(), [&](double value) {
            return std::abs(target - value) < kGuideMatch;
        });
        if (met) {
            result.push_back(target);
        }
    }
    return result;
}

double radians(double degrees) {
    return degrees * std::numbers::pi / 180;
}

} // namespace

SnapResult snapMovingRect(QSizeF canvasSize, const QRectF& rect,
                          const std::vector<QRectF>& otherRects, double threshold) {
    const std::vector<double> xTargets = targets(canvasSize.width(), otherRects, xLines);
    const std::vector<double> yTargets = targets(canvasSize.height(), otherRects, yLines);
    const std::optional<double> dx = bestSnap(xLines(rect), xTargets, threshold);
    const std::optional<double> dy = bestSnap(yLines(rect), yTargets, threshold);
    SnapResult result;
    result.offset = QPointF(dx.value_or(0), dy.value_or(0));
    const QRectF snapped = rect.translated(result.offset);
    // Tests the optional, not the offset: a rectangle already on a line has a correction of 0 and
    // still gets its guide.
    if (dx) {
        result.verticalGuides = matchedTargets(xLines(snapped), xTargets);
    }
    if (dy) {
        result.horizontalGuides = matchedTargets(yLines(snapped), yTargets);
    }
    return result;
}

SnapResult snapResizingRect(QSizeF canvasSize, const QRectF& rect,
                            const std::vector<QRectF>& otherRects, double threshold) {
    const std::vector<double> xTargets = targets(canvasSize.width(), otherRects, xLines);
    const std::vector<double> yTargets = targets(canvasSize.height(), otherRects, yLines);
    // Offering one edge as the sole value keeps the left edge and centre from snapping. The offset
    // is a change of width and height, not of position.
    const std::optional<double> dx = bestSnap(std::array{rect.right()}, xTargets, threshold);
    const std::optional<double> dy = bestSnap(std::array{rect.bottom()}, yTargets, threshold);
    SnapResult result;
    result.offset = QPointF(dx.value_or(0), dy.value_or(0));
    if (dx) {
        result.verticalGuides = {rect.right() + *dx};
    }
    if (dy) {
        result.horizontalGuides = {rect.bottom() + *dy};
    }
    return result;
}

double normalizedDegrees(double degrees) {
    // The inner fmod keeps the sign of its input, so adding 360 makes the value positive before
    // the outer one folds it back: -30 becomes 330, and 725 becomes 5, 365, then 5.
    const double m = std::fmod(std::fmod(degrees, 360) + 360, 360);
    // fmod of a tiny negative angle plus 360 can round to 360 itself.
    return m >= 360 ? 0 : m;
}

double snapRotation(double degrees) {
    const double m = normalizedDegrees(degrees);
    // std::round rounds half away from zero.
    const double s = std::fmod(std::round(m / kRotationStep) * kRotationStep, 360);
    const double b = m - s;
    // Near a full turn s wraps to 0 while m stays large, so the second test measures the distance
    // across 0. For 355, b is 355, at least 354, and the result is 0; 353 fails both tests and
    // stays.
    if (std::abs(b) <= kRotationCatch || std::abs(b) >= 360 - kRotationCatch) {
        return s;
    }
    return m;
}

double pointerAngle(QPointF pointer, QPointF centre) {
    const double degrees =
        std::atan2(pointer.y() - centre.y(), pointer.x() - centre.x()) * 180 / std::numbers::pi;
    // atan2 gives 0 to the right and, with y pointing down, 90 below; adding 90 moves zero to
    // straight above. A pointer exactly on the centre gives 90.
    return normalizedDegrees(degrees + 90 + 360);
}

QPointF rotateOffset(QPointF vector, double degrees) {
    const double t = radians(degrees);
    const double c = std::cos(t);
    const double s = std::sin(t);
    return {vector.x() * c - vector.y() * s, vector.x() * s + vector.y() * c};
}

QPointF rotatePoint(QPointF point, QPointF centre, double degrees) {
    return rotateOffset(point - centre, degrees) + centre;
}

QRectF boundsOfRotatedRects(const std::vector<std::pair<QRectF, double>>& rects) {
    // Without this, the starting infinities below would reach the result.
    if (rects.empty()) {
        return QRectF(0, 0, 0, 0);
    }
    double left = std::numeric_limits<double>::infinity();
    double top = left;
    double right = -left;
    double bottom = -left;
    for (const auto& [rect, rotation] : rects) {
        const QPointF centre = rect.center();
        // A turned rectangle reaches furthest at its corners, so these four points are enough.
        for (const QPointF corner :
             {rect.topLeft(), rect.topRight(), rect.bottomRight(), rect.bottomLeft()}) {
            const QPointF p = rotatePoint(corner, centre, rotation);
            left = std::min(left, p.x());
            top = std::min(top, p.y());
            right = std::max(right, p.x());
            bottom = std::max(bottom, p.y());
        }
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

} // namespace mivo::editor
