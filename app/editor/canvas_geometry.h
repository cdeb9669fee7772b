#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <utility>
#include <vector>

namespace mivo::editor {

// What snapping a rectangle gives: the correction to add to it and the guide lines to draw, all
// in canvas units.
struct SnapResult {
    QPointF offset;
    std::vector<double> verticalGuides;   // x positions
    std::vector<double> horizontalGuides; // y positions
};

// Snaps a moved rectangle: its left, centre and right to the nearest of the canvas's left, centre
// and right and of every other rectangle's, and the same for top, centre and bottom; each axis on
// its own, within threshold (a distance equal to it still snaps). Among equal distances the
// first pair wins: earlier edges of the rectangle, then canvas lines, then earlier rectangles.
// The guides are every target line that the snapped rectangle then meets, as often as it is a
// target (two rectangles sharing an edge give that line twice).
SnapResult snapMovingRect(QSizeF canvasSize, const QRectF& rect,
                          const std::vector<QRectF>& otherRects, double threshold);

// Snaps a resized rectangle: only its right and bottom edges move, so only they snap, and each
// axis that snapped gives one guide at the edge's new place.
SnapResult snapResizingRect(QSizeF canvasSize, const QRectF& rect,
                            const std::vector<QRectF>& otherRects, double threshold);

// An angle within 6 degrees (along the circle) of a multiple of 15 becomes that multiple; any
// other stays. The result lies in [0, 360).
double snapRotation(double degrees);

// The angle brought into [0, 360).
double normalizedDegrees(double degrees);

// The angle of the pointer about the centre, in [0, 360): straight above it is 0, to its right
// 90, below 180, to its left 270.
double pointerAngle(QPointF pointer, QPointF centre);

// The smallest axis-aligned rectangle holding every rectangle turned by its angle about its
// centre; the zero rectangle for none.
QRectF boundsOfRotatedRects(const std::vector<std::pair<QRectF, double>>& rects);

// Turns the point about the centre by degrees, clockwise on screen (the y axis points down).
QPointF rotatePoint(QPointF point, QPointF centre, double degrees);
// Turns the vector about the origin the same way.
QPointF rotateOffset(QPointF vector, double degrees);

} // namespace mivo::editor
