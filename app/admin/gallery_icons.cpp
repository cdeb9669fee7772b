/*
 * Builds icons as filled paths whose corners are fractions of a square, so the same numbers serve
 * any size. paintGalleryIcon fits a square into the caller's box, gets the path from shape() and
 * fills it in one colour; only the QR code goes to the editors' painter instead. The
 * missing-picture sign and the QIcon for buttons are both drawn through paintGalleryIcon.
 */
#include "app/admin/gallery_icons.h"

#include "app/editor/editor_icons.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <algorithm>

namespace mivo::admin {

namespace {

// Shapes on a unit square, scaled to the icon's size.
QRectF unit(const QRectF& square, double left, double top, double right, double bottom) {
    // The width serves as the side in both directions, so the rectangle passed in must be square.
    // With a side of 42, the fractions 0.10 to 0.90 give a box 33.6 wide, set in by 4.2.
    const double side = square.width();
    return QRectF(square.left() + left * side, square.top() + top * side, (right - left) * side,
                  (bottom - top) * side);
}

QPainterPath cloud(const QRectF& s) {
    const double side = s.width();
    QPainterPath base;
    base.addRoundedRect(unit(s, 0.08, 0.46, 0.92, 0.80), 0.17 * side, 0.17 * side);
    QPainterPath left;
    left.addEllipse(unit(s, 0.18, 0.34, 0.56, 0.72));
    QPainterPath right;
    right.addEllipse(unit(s, 0.36, 0.18, 0.84, 0.66));
    // The parts are united, not just added: a QPainterPath fills by the odd-even rule by default,
    // so overlapping parts would leave holes.
    return base.united(left).united(right);
}

QPainterPath print(const QRectF& s) {
    const double side = s.width();
    QPainterPath body;
    body.addRoundedRect(unit(s, 0.08, 0.34, 0.92, 0.74), 0.08 * side, 0.08 * side);
    QPainterPath slot;
    slot.addRect(unit(s, 0.24, 0.56, 0.76, 0.92));
    // The slot is wider than the print drawn into it, 0.24 to 0.76 against 0.30 to 0.70, which
    // leaves a clear line of 0.06 on each side.
    QPainterPath path = body.subtracted(slot);
    path.addRect(unit(s, 0.26, 0.10, 0.74, 0.28)); // the paper going in
    path.addRect(unit(s, 0.30, 0.62, 0.70, 0.86)); // the print coming out
    return path;
}

QPainterPath bar(const QRectF& s, bool vertical) {
    QPainterPath path;
    path.addRect(vertical ? unit(s, 0.45, 0.18, 0.55, 0.82) : unit(s, 0.18, 0.45, 0.82, 0.55));
    return path;
}

// A picture frame torn across its middle.
QPainterPath brokenImage(const QRectF& s) {
    const double side = s.width();
    QPainterPath frame;
    frame.addRoundedRect(unit(s, 0.10, 0.10, 0.90, 0.90), 0.08 * side, 0.08 * side);
    QPainterPath inside;
    inside.addRect(unit(s, 0.19, 0.19, 0.81, 0.81));
    frame = frame.subtracted(inside);
    const auto at = [&](double x, double y) {
        return QPointF(s.left() + x * side, s.top() + y * side);
    };
    // The tear: a zig-zag band that cuts the frame in two.
    QPainterPath tear;
    tear.moveTo(at(0.0, 0.52));
    // The first five points run left to right along the upper edge, the rest come back 0.12 lower.
    // The band spans 0 to 1 while the frame spans 0.10 to 0.90, so both sides are cut through.
    for (const auto& [x, y] : {std::pair{0.26, 0.40},
                               {0.44, 0.58},
                               {0.62, 0.40},
                               {0.80, 0.58},
                               {1.0, 0.44},
                               {1.0, 0.56},
                               {0.80, 0.70},
                               {0.62, 0.52},
                               {0.44, 0.70},
                               {0.26, 0.52},
                               {0.0, 0.64}}) {
        tear.lineTo(at(x, y));
    }
    tear.closeSubpath();
    QPainterPath path = frame.subtracted(tear);
    // A hill in the lower half: the picture that is not there.
    QPainterPath hill;
    hill.moveTo(at(0.19, 0.81));
    hill.lineTo(at(0.38, 0.70));
    hill.lineTo(at(0.50, 0.77));
    hill.lineTo(at(0.64, 0.68));
    hill.lineTo(at(0.81, 0.81));
    hill.closeSubpath();
    // Added after the tear is cut out, so the tear takes nothing from the hill. It only touches
    // the frame's inner edge at 0.81.
    path.addPath(hill);
    return path;
}

QPainterPath shape(GalleryIcon icon, const QRectF& square) {
    switch (icon) {
    case GalleryIcon::cloud:
        return cloud(square);
    case GalleryIcon::print:
        return print(square);
    case GalleryIcon::qrCode:
        break; // the editors' QR code, drawn by them
    case GalleryIcon::minus:
        return bar(square, false);
    case GalleryIcon::plus:
        return bar(square, false).united(bar(square, true));
    case GalleryIcon::brokenImage:
        return brokenImage(square);
    }
    // Reached for qrCode, which paintGalleryIcon has already dealt with before it asks for a
    // shape.
    return {};
}

} // namespace

void paintGalleryIcon(QPainter& painter, GalleryIcon icon, const QRectF& box, QColor colour) {
    if (icon == GalleryIcon::qrCode) {
        editor::paintEditorIcon(painter, editor::EditorIcon::qrCode, box, colour);
        return;
    }
    const double side = std::min(box.width(), box.height());
    const QRectF square(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    // The caller's pen, brush and render hints come back with restore().
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawPath(shape(icon, square));
    painter.restore();
}

void paintGalleryMissingPreview(QPainter& painter, const QRectF& box) {
    constexpr double kSide = 42;
    static const QColor kPale(0xB4, 0xB4, 0xBC);
    // The size is fixed, so in a box smaller than 42 the sign reaches over the edges.
    const QRectF square(box.center().x() - kSide / 2, box.center().y() - kSide / 2, kSide, kSide);
    paintGalleryIcon(painter, GalleryIcon::brokenImage, square, kPale);
}

QIcon galleryIcon(GalleryIcon icon, QColor colour, int pixels) {
    // Falls back to 1 when there is no application object.
    const qreal ratio = std::max<qreal>(1, qGuiApp ? qGuiApp->devicePixelRatio() : 1);
    QPixmap pixmap(QSize(pixels, pixels) * ratio);
    // Set before painting, so that the painter works in logical pixels: 24 at a ratio of 1.5 is a
    // pixmap of 36, still drawn as 0 to 24.
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap's contents are undefined until filled.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintGalleryIcon(painter, icon, QRectF(0, 0, pixels, pixels), colour);
    painter.end();
    return QIcon(pixmap);
}

} // namespace mivo::admin
