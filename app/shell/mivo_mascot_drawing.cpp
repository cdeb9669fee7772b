/*
 * Turns a pose and a moment of the cycle into painter calls. The function at the end derives a
 * sine from t, fits the design box into the area, and then paints feet, body and arms in that
 * order, so later parts cover earlier ones. The helpers work in fixed design coordinates and share
 * nothing but the painter's transform and clip. Those that change either save and restore the
 * painter, except rotateAbout, which leaves that to its caller.
 */
#include "app/shell/mivo_mascot_drawing.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace mivo::shell {

namespace {

const QColor kInk(0xFF1B1B1F);
const QColor kMascotRed(0xFFFF0000);
const QColor kFaceCream(0xFFFAF3E8);
const QColor kLight(255, 251, 245);
// QColor's constructor from a QRgb ignores the alpha byte, so the translucent colours have to go
// through fromRgba. 0x99 is 60% opaque.
const QColor kCheekPink(QColor::fromRgba(0x99FF8080));
const QColor kLensRed(0xFFCC0000);
const QColor kShadow(QColor::fromRgba(0x14000000));

QPen stroke(const QColor& colour, double width) {
    return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

QPen outline(double width) {
    return stroke(kInk, width);
}

QPainterPath rrect(double x, double y, double w, double h, double r) {
    QPainterPath path;
    path.addRoundedRect(QRectF(x, y, w, h), r, r);
    return path;
}

QPainterPath ellipse(double cx, double cy, double rx, double ry) {
    QPainterPath path;
    path.addEllipse(QPointF(cx, cy), rx, ry);
    return path;
}

// Moves the origin to the pivot, turns, and moves back, so that (cx, cy) stays where it is.
// Positive degrees turn clockwise, as y points down. The change stays on the painter until the
// caller restores it.
void rotateAbout(QPainter& painter, double cx, double cy, double degrees) {
    painter.translate(cx, cy);
    painter.rotate(degrees);
    painter.translate(-cx, -cy);
}

void fill(QPainter& painter, const QPainterPath& path, const QColor& colour) {
    painter.fillPath(path, colour);
}

void fillOutlined(QPainter& painter, const QPainterPath& path, const QColor& colour,
                  double outlineWidth) {
    painter.fillPath(path, colour);
    painter.strokePath(path, outline(outlineWidth));
}

QPainterPath quad(QPointF from, QPointF control, QPointF to) {
    QPainterPath path(from);
    path.quadTo(control, to);
    return path;
}

// An outlined ellipse given by its centre and half-axes, turned about that centre, so the angle
// never shifts its position.
void hand(QPainter& painter, double cx, double cy, double rx, double ry, double degrees) {
    painter.save();
    rotateAbout(painter, cx, cy, degrees);
    fillOutlined(painter, ellipse(cx, cy, rx, ry), kMascotRed, 5);
    painter.restore();
}

// The arm is one thick round-capped stroke without an ink outline. Callers draw the hand after it,
// so that the hand's outline covers the arm's end.
void arm(QPainter& painter, const QPainterPath& path) {
    painter.strokePath(path, stroke(kMascotRed, 22));
}

// Draws a shape given in a 24-unit box at (x, y), scaled to size.
template <typename Shape>
void inBox(QPainter& painter, double x, double y, double size, Shape shape) {
    painter.save();
    painter.translate(x, y);
    painter.scale(size / 24, size / 24);
    shape();
    painter.restore();
}

// The outline is symmetric about x = 12 and spans x from 2 to 22, so the visible heart is 20/24 of
// the given size wide.
void heart(QPainter& painter, double x, double y, double size) {
    inBox(painter, x, y, size, [&] {
        QPainterPath path(QPointF(12, 21));
        path.cubicTo(5, 15, 2, 12, 2, 8.5);
        path.cubicTo(2, 5.5, 4.5, 3, 7.5, 3);
        path.cubicTo(9.5, 3, 11, 4.5, 12, 6);
        path.cubicTo(13, 4.5, 14.5, 3, 16.5, 3);
        path.cubicTo(19.5, 3, 22, 5.5, 22, 8.5);
        path.cubicTo(22, 12, 19, 15, 12, 21);
        path.closeSubpath();
        fill(painter, path, kMascotRed);
    });
}

// The four tips lie 10 units from the centre (12, 12). The control points lie just one unit off it
// on each axis, which pulls the sides inwards and makes the tips thin.
void spark(QPainter& painter, double x, double y, double size) {
    inBox(painter, x, y, size, [&] {
        QPainterPath path(QPointF(12, 2));
        path.quadTo(13, 11, 22, 12);
        path.quadTo(13, 13, 12, 22);
        path.quadTo(11, 13, 2, 12);
        path.quadTo(11, 11, 12, 2);
        path.closeSubpath();
        fill(painter, path, kInk);
    });
}

// (x, y) is the top left corner, and the photo turns about that corner, not about its middle.
void photo(QPainter& painter, double x, double y, double degrees) {
    painter.save();
    painter.translate(x, y);
    painter.rotate(degrees);
    fillOutlined(painter, rrect(0, 0, 22, 28, 2), kLight, 2);
    painter.fillRect(QRectF(QPointF(3, 3), QPointF(19, 19)), kFaceCream);
    painter.restore();
}

void feet(QPainter& painter) {
    fill(painter, ellipse(92, 268, 14, 9), kInk);
    fill(painter, ellipse(148, 268, 14, 9), kInk);
    fill(painter, rrect(86, 248, 14, 14, 4), kInk);
    fill(painter, rrect(140, 248, 14, 14, 4), kInk);
}

void face(QPainter& painter, bool eyesClosed) {
    fill(painter, ellipse(85.5, 120, 8, 8), kCheekPink);
    fill(painter, ellipse(154.5, 120, 8, 8), kCheekPink);
    // The eyes lie 20.7 units on either side of the centre line x = 120. A closed eye is a line
    // between the ends of the open eye's diameter, 16 units long before its round caps.
    for (const double x : {99.3, 140.7}) {
        if (eyesClosed) {
            QPainterPath line(QPointF(x - 8, 101.7));
            line.lineTo(x + 8, 101.7);
            painter.strokePath(line, stroke(kInk, 3.4));
        } else {
            fill(painter, ellipse(x, 101.7, 8, 8), kInk);
            fill(painter, ellipse(x - 1.7, 99.4, 2.9, 2.9), kLight);
        }
    }
    painter.strokePath(quad({108.5, 122.4}, {120, 131.6}, {131.5, 122.4}), stroke(kInk, 3.4));
}

void body(QPainter& painter, bool eyesClosed) {
    painter.save();
    // The tilt covers the shadow, the panel and the face but not the arms, which are drawn after
    // this function has restored the painter.
    rotateAbout(painter, 120, 140, -4);
    fill(painter, rrect(48, 34, 152, 232, 4), kShadow);
    fillOutlined(painter, rrect(44, 28, 152, 232, 4), kMascotRed, 5);
    fillOutlined(painter, rrect(58, 42, 124, 124, 2), kFaceCream, 3);
    painter.save();
    // Keeps the face within the cream panel. The clip is set under the tilt, so it turns with the
    // panel, and the inner restore drops it before the shapes below the panel are painted.
    painter.setClipRect(QRectF(QPointF(58, 42), QPointF(182, 166)), Qt::IntersectClip);
    face(painter, eyesClosed);
    painter.restore();
    fill(painter, rrect(112, 202, 16, 5, 1), kLight);
    fill(painter, rrect(94, 207, 52, 22, 3), kLight);
    fill(painter, ellipse(120, 218, 7.5, 7.5), kLensRed);
    fill(painter, ellipse(120, 218, 3.5, 3.5), kLight);
    fill(painter, ellipse(102, 212, 1.6, 1.6), kLensRed);
    painter.restore();
}

// The hands mirror each other about x = 120 (34 + 206 = 240), hence the opposite angles.
void restHands(QPainter& painter, double a) {
    hand(painter, 34, 148, 14, 22, -a);
    hand(painter, 206, 148, 14, 22, a);
}

// The signed s swings to both sides once a cycle, while its absolute value peaks twice a cycle.
// Poses that use neither hold their arms still relative to the body and move just with its bob.
void arms(QPainter& painter, MivoPose pose, double s) {
    const double abs = std::abs(s);
    switch (pose) {
    case MivoPose::idle:
        restHands(painter, 20);
        break;
    case MivoPose::wave:
        hand(painter, 34, 160, 14, 22, -15);
        painter.save();
        // The pivot is the arm's own starting point, so the shoulder stays in place while arm and
        // hand swing up to 16 degrees either way.
        rotateAbout(painter, 200, 100, 16 * s);
        arm(painter, quad({200, 100}, {210, 80}, {218, 60}));
        hand(painter, 218, 55, 15, 22, 35);
        painter.restore();
        break;
    case MivoPose::point: {
        hand(painter, 34, 160, 14, 22, -15);
        painter.save();
        // Pushes arm and hand up to 6 units out and 4 down, roughly along the arm's own slope of
        // 32 to 22.
        painter.translate(6 * abs, 4 * abs);
        QPainterPath line(QPointF(200, 130));
        line.lineTo(232, 152);
        arm(painter, line);
        hand(painter, 232, 152, 10, 14, 35);
        painter.restore();
        break;
    }
    case MivoPose::thumbs:
        hand(painter, 34, 160, 14, 22, -15);
        arm(painter, quad({200, 110}, {215, 85}, {220, 60}));
        hand(painter, 220, 50, 11, 16, 0);
        fillOutlined(painter, rrect(216, 32, 8, 14, 3), kMascotRed, 5);
        break;
    case MivoPose::cheer: {
        arm(painter, quad({50, 110}, {30, 60}, {35, 20}));
        hand(painter, 36, 20, 13, 15, 0);
        arm(painter, quad({190, 110}, {210, 60}, {205, 20}));
        hand(painter, 204, 20, 13, 15, 0);
        // Runs from 0.75 at rest to 1.1 at the top of a jump, so a spark of 14 goes from 10.5 to
        // 15.4. Each grows from the top left corner of its box, not from its centre.
        const double b = 0.75 + 0.35 * abs;
        spark(painter, 13, 43, 14 * b);
        spark(painter, 213, 41, 14 * b);
        spark(painter, 45, 1, 10 * b);
        spark(painter, 183, -1, 10 * b);
        break;
    }
    case MivoPose::photos:
        restHands(painter, 25);
        photo(painter, 196, 158, 15);
        photo(painter, 186, 168, -8);
        break;
    case MivoPose::hearts: {
        restHands(painter, 20);
        // Never below 1: the heart of 28 swells to 31.36 and returns, twice a cycle.
        const double b = 1 + 0.12 * abs;
        heart(painter, 6, 26, 28 * b);
        heart(painter, 212, 40, 20 * b);
        heart(painter, 2, 82, 16 * b);
        break;
    }
    case MivoPose::flex:
        arm(painter, quad({38, 130}, {22, 95}, {36, 64}));
        hand(painter, 36, 62, 13, 18, 0);
        arm(painter, quad({202, 130}, {218, 95}, {204, 64}));
        hand(painter, 204, 62, 13, 18, 0);
        break;
    }
}

} // namespace

void paintMivoMascot(QPainter& painter, QSizeF area, MivoPose pose, double t, bool mirrored) {
    // 0 at t = 0 and 0.5, 1 at t = 0.25 and -1 at t = 0.75.
    const double s = std::sin(2 * std::numbers::pi * t);
    // The smaller ratio keeps the proportions. An area of 400 by 300 gives min(1.67, 1) = 1, and
    // the centring below then leaves 80 on each side.
    const double k = std::min(area.width() / kMivoDesignWidth, area.height() / kMivoDesignHeight);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (mirrored) {
        // The mascot is centred in the area, so its centre line is the area's.
        painter.translate(area.width(), 0);
        // With the translation before it, this maps x to width - x. It has to come before the
        // centring and scaling, because it flips the area as a whole.
        painter.scale(-1, 1);
    }
    painter.translate((area.width() - kMivoDesignWidth * k) / 2,
                      (area.height() - kMivoDesignHeight * k) / 2);
    painter.scale(k, k);

    // The cheer jumps twice a cycle and only upwards; every other pose sways once.
    const double bob = pose == MivoPose::cheer ? -12 * std::abs(s) : 2.5 * s;
    // Drawn before the bob is applied, so the feet stay on the ground while body and arms move,
    // and the body covers the tops of the legs.
    feet(painter);
    painter.translate(0, bob);
    // The eyes are shut for the last 7% of the cycle. At exactly 0.93 they are still open.
    body(painter, t > 0.93);
    arms(painter, pose, s);
    painter.restore();
}

} // namespace mivo::shell
