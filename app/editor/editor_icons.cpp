/*
 * Draws the editor's icons as vector paths, so they stay sharp at any size and take any single
 * colour. Each shape function turns fractions of a square into a QPainterPath, and pathOf() picks
 * the function for an EditorIcon. Everything ends in one fillPath() call, so lines are first
 * turned into outlines by stroked(), and gaps come from subtracting paths or from the odd-even
 * fill rule. paintEditorIcon() draws into a painter the caller supplies, while editorIcon() uses
 * it to fill a pixmap and wrap that in a QIcon.
 */
#include "app/editor/editor_icons.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <algorithm>
#include <cmath>
#include <utility>

namespace mivo::editor {
namespace {

// Shapes on a unit square, scaled to the icon's size.
QPointF at(const QRectF& s, double x, double y) {
    // Fractions run from the top left with y growing downwards: in a square of side 24 at (8, 0),
    // the point (0.5, 0.25) becomes (20, 6).
    return {s.left() + x * s.width(), s.top() + y * s.height()};
}

// Takes the two opposite corners, not a width and height, so callers write left + size for the far
// edge.
QRectF unit(const QRectF& s, double left, double top, double right, double bottom) {
    return QRectF(at(s, left, top), at(s, right, bottom));
}

// The path stays open after the last point; it has no area of its own until stroked() gives it a
// width.
QPainterPath polyline(const QRectF& s, std::initializer_list<std::pair<double, double>> points) {
    QPainterPath path;
    bool first = true;
    for (const auto& [x, y] : points) {
        if (first) {
            path.moveTo(at(s, x, y));
            first = false;
        } else {
            path.lineTo(at(s, x, y));
        }
    }
    return path;
}

// Line drawings stroked at a tenth of the side.
QPainterPath stroked(const QPainterPath& lines, const QRectF& s, double width = 0.1) {
    QPainterPathStroker stroker;
    // The width is a fraction of the side like the coordinates, so line weight keeps its
    // proportion: 0.1 gives 2.4 on a side of 24.
    stroker.setWidth(width * s.width());
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(lines);
}

QPainterPath resize(const QRectF& s) {
    QPainterPath lines = polyline(s, {{0.22, 0.78}, {0.78, 0.22}});
    lines.addPath(polyline(s, {{0.48, 0.22}, {0.78, 0.22}, {0.78, 0.52}}));
    lines.addPath(polyline(s, {{0.22, 0.48}, {0.22, 0.78}, {0.52, 0.78}}));
    return stroked(lines, s);
}

QPainterPath rotate(const QRectF& s) {
    QPainterPath arc;
    const QRectF circle = unit(s, 0.2, 0.2, 0.8, 0.8);
    // Angles count anticlockwise from three o'clock, so the arc runs from 60 to 340 degrees and
    // leaves an 80 degree gap at the right. Without arcMoveTo(), arcTo() would first draw a line
    // from the path's origin to the arc.
    arc.arcMoveTo(circle, 60);
    arc.arcTo(circle, 60, 280);
    QPainterPath path = stroked(arc, s);
    // The arrow head at the arc's open end.
    QPainterPath head;
    // The arc starts at (0.65, 0.24), that is 0.5 + 0.3 cos 60 and 0.5 - 0.3 sin 60, which lies
    // inside this triangle; moving the circle means moving the head too.
    head.moveTo(at(s, 0.82, 0.06));
    head.lineTo(at(s, 0.84, 0.40));
    head.lineTo(at(s, 0.52, 0.28));
    head.closeSubpath();
    path.addPath(head);
    return path;
}

QPainterPath alignCentre(const QRectF& s) {
    QPainterPath path = stroked(polyline(s, {{0.5, 0.08}, {0.5, 0.92}}), s, 0.08);
    path.addRoundedRect(unit(s, 0.18, 0.22, 0.82, 0.42), 0.04 * s.width(), 0.04 * s.width());
    path.addRoundedRect(unit(s, 0.30, 0.58, 0.70, 0.78), 0.04 * s.width(), 0.04 * s.width());
    return path;
}

QPainterPath finder(const QRectF& s, double left, double top) {
    QPainterPath path;
    // Nested squares alternate under the odd-even rule: the outer one is filled, the second is a
    // hole and the third is filled again. For left 0.08 they span 0.08 to 0.42, 0.15 to 0.35 and
    // 0.20 to 0.30.
    path.setFillRule(Qt::OddEvenFill);
    path.addRect(unit(s, left, top, left + 0.34, top + 0.34));
    path.addRect(unit(s, left + 0.07, top + 0.07, left + 0.27, top + 0.27));
    path.addRect(unit(s, left + 0.12, top + 0.12, left + 0.22, top + 0.22));
    return path;
}

QPainterPath qrCode(const QRectF& s) {
    QPainterPath path = finder(s, 0.08, 0.08);
    path.addPath(finder(s, 0.58, 0.08));
    path.addPath(finder(s, 0.08, 0.58));
    // The path keeps the odd-even rule set in finder(), so these squares may touch but must not
    // overlap each other or the finders, or the shared area would turn into a hole.
    for (const auto& [left, top] : {std::pair{0.58, 0.58},
                                    {0.76, 0.58},
                                    {0.67, 0.70},
                                    {0.58, 0.82},
                                    {0.80, 0.82},
                                    {0.46, 0.46}}) {
        path.addRect(unit(s, left, top, left + 0.12, top + 0.12));
    }
    return path;
}

// Two peaks on a flat base. Only the x positions scale with the width; the heights are fixed at
// 0.34 and 0.26 above the bottom. From 0.24 to 0.76 with the bottom at 0.76, the first peak is at
// (0.422, 0.42). Note the argument order: left, bottom, right.
QPainterPath mountains(const QRectF& s, double left, double bottom, double right) {
    QPainterPath path;
    const double w = right - left;
    path.moveTo(at(s, left, bottom));
    path.lineTo(at(s, left + 0.35 * w, bottom - 0.34));
    path.lineTo(at(s, left + 0.55 * w, bottom - 0.14));
    path.lineTo(at(s, left + 0.72 * w, bottom - 0.26));
    path.lineTo(at(s, right, bottom));
    path.closeSubpath();
    return path;
}

QPainterPath image(const QRectF& s) {
    QPainterPath frame;
    frame.addRoundedRect(unit(s, 0.14, 0.14, 0.86, 0.86), 0.06 * s.width(), 0.06 * s.width());
    // Only the frame is stroked; the mountains and the disc are added afterwards as solid areas.
    QPainterPath path = stroked(frame, s, 0.08);
    path.addPath(mountains(s, 0.24, 0.76, 0.76));
    path.addEllipse(unit(s, 0.58, 0.26, 0.70, 0.38));
    return path;
}

QPainterPath addPhoto(const QRectF& s) {
    QPainterPath body;
    body.addRoundedRect(unit(s, 0.06, 0.30, 0.76, 0.86), 0.07 * s.width(), 0.07 * s.width());
    body.addRect(unit(s, 0.26, 0.22, 0.50, 0.32));
    QPainterPath lens;
    lens.addEllipse(unit(s, 0.26, 0.42, 0.56, 0.72));
    // Cutting the lens out and then adding a smaller disc with the same centre, (0.41, 0.57),
    // leaves a clear ring 0.07 wide around it.
    QPainterPath path = body.subtracted(lens);
    path.addEllipse(unit(s, 0.33, 0.49, 0.49, 0.65));
    path.addPath(stroked(polyline(s, {{0.84, 0.06}, {0.84, 0.34}}), s, 0.09));
    path.addPath(stroked(polyline(s, {{0.70, 0.20}, {0.98, 0.20}}), s, 0.09));
    return path;
}

QPainterPath photoLibrary(const QRectF& s) {
    // Only the left and bottom edges of the rear picture are drawn, so nothing has to be cut away
    // where the front one covers it.
    QPainterPath back;
    back.moveTo(at(s, 0.08, 0.28));
    back.lineTo(at(s, 0.08, 0.92));
    back.lineTo(at(s, 0.72, 0.92));
    QPainterPath path = stroked(back, s, 0.08);
    QPainterPath front;
    front.addRoundedRect(unit(s, 0.26, 0.08, 0.92, 0.74), 0.05 * s.width(), 0.05 * s.width());
    path.addPath(stroked(front, s, 0.08));
    path.addPath(mountains(s, 0.34, 0.64, 0.84));
    return path;
}

QPainterPath landscape(const QRectF& s) {
    QPainterPath path = mountains(s, 0.04, 0.86, 0.96);
    path.addEllipse(unit(s, 0.66, 0.12, 0.86, 0.32));
    return path;
}

QPainterPath filter(const QRectF& s) {
    QPainterPath rings;
    rings.addEllipse(unit(s, 0.10, 0.10, 0.62, 0.62));
    rings.addEllipse(unit(s, 0.38, 0.10, 0.90, 0.62));
    rings.addEllipse(unit(s, 0.24, 0.38, 0.76, 0.90));
    return stroked(rings, s, 0.08);
}

QPainterPath grid(const QRectF& s) {
    QPainterPath path;
    // Tiles of 0.34 starting at 0.12 and 0.54 leave a gap of 0.08 between them and the same 0.12
    // margin on both sides.
    for (const double left : {0.12, 0.54}) {
        for (const double top : {0.12, 0.54}) {
            path.addRoundedRect(unit(s, left, top, left + 0.34, top + 0.34), 0.04 * s.width(),
                                0.04 * s.width());
        }
    }
    return path;
}

QPainterPath fitScreen(const QRectF& s) {
    QPainterPath lines = polyline(s, {{0.10, 0.34}, {0.10, 0.10}, {0.34, 0.10}});
    lines.addPath(polyline(s, {{0.66, 0.10}, {0.90, 0.10}, {0.90, 0.34}}));
    lines.addPath(polyline(s, {{0.90, 0.66}, {0.90, 0.90}, {0.66, 0.90}}));
    lines.addPath(polyline(s, {{0.34, 0.90}, {0.10, 0.90}, {0.10, 0.66}}));
    QPainterPath path = stroked(lines, s, 0.09);
    path.addRoundedRect(unit(s, 0.28, 0.32, 0.72, 0.68), 0.04 * s.width(), 0.04 * s.width());
    return path;
}

QPainterPath copy(const QRectF& s) {
    // The rear sheet is an open line that stops short of the front one, which stands for the part
    // being covered. Both go into one path so that a single stroke gives them equal weight.
    QPainterPath back = polyline(s, {{0.18, 0.70}, {0.18, 0.12}, {0.62, 0.12}});
    QPainterPath front;
    front.addRoundedRect(unit(s, 0.34, 0.28, 0.84, 0.90), 0.05 * s.width(), 0.05 * s.width());
    back.addPath(front);
    return stroked(back, s, 0.09);
}

QPainterPath trash(const QRectF& s) {
    QPainterPath path;
    path.addRoundedRect(unit(s, 0.14, 0.20, 0.86, 0.30), 0.03 * s.width(), 0.03 * s.width());
    path.addRect(unit(s, 0.38, 0.08, 0.62, 0.20));
    QPainterPath bin;
    bin.moveTo(at(s, 0.22, 0.34));
    bin.lineTo(at(s, 0.78, 0.34));
    bin.lineTo(at(s, 0.72, 0.92));
    bin.lineTo(at(s, 0.28, 0.92));
    bin.closeSubpath();
    // The slots are cut out of the bin rather than drawn, so the background shows through whatever
    // the icon's colour.
    QPainterPath cuts = stroked(polyline(s, {{0.42, 0.46}, {0.42, 0.80}}), s, 0.06);
    cuts.addPath(stroked(polyline(s, {{0.58, 0.46}, {0.58, 0.80}}), s, 0.06));
    path.addPath(bin.subtracted(cuts));
    return path;
}

// An arrow that leaves to one side and bends back over its tail; mirrored for redo.
QPainterPath turnBack(const QRectF& s, bool mirrored) {
    // Every x below has to pass through this helper, or redo would come out distorted: the arrow's
    // tip at 0.06 moves to 0.94, while y stays the same.
    const auto x = [mirrored](double v) { return mirrored ? 1.0 - v : v; };
    QPainterPath line;
    line.moveTo(at(s, x(0.22), 0.40));
    line.lineTo(at(s, x(0.62), 0.40));
    line.cubicTo(at(s, x(0.94), 0.40), at(s, x(0.94), 0.86), at(s, x(0.62), 0.86));
    line.lineTo(at(s, x(0.34), 0.86));
    QPainterPath path = stroked(line, s);
    QPainterPath head;
    head.moveTo(at(s, x(0.06), 0.40));
    head.lineTo(at(s, x(0.32), 0.18));
    head.lineTo(at(s, x(0.32), 0.62));
    head.closeSubpath();
    path.addPath(head);
    return path;
}

QPainterPath plus(const QRectF& s) {
    QPainterPath lines = polyline(s, {{0.5, 0.16}, {0.5, 0.84}});
    lines.addPath(polyline(s, {{0.16, 0.5}, {0.84, 0.5}}));
    return stroked(lines, s, 0.12);
}

QPainterPath scissors(const QRectF& s) {
    QPainterPath rings;
    rings.addEllipse(unit(s, 0.08, 0.62, 0.36, 0.90));
    rings.addEllipse(unit(s, 0.64, 0.62, 0.92, 0.90));
    QPainterPath path = stroked(rings, s, 0.08);
    // The blades cross at about (0.5, 0.41), each running from near one ring to the opposite top
    // corner.
    QPainterPath blades = polyline(s, {{0.30, 0.64}, {0.78, 0.08}});
    blades.addPath(polyline(s, {{0.70, 0.64}, {0.22, 0.08}}));
    path.addPath(stroked(blades, s, 0.09));
    return path;
}

QPainterPath edit(const QRectF& s) {
    QPainterPath body;
    body.moveTo(at(s, 0.12, 0.88));
    body.lineTo(at(s, 0.16, 0.66));
    body.lineTo(at(s, 0.66, 0.16));
    body.lineTo(at(s, 0.84, 0.34));
    body.lineTo(at(s, 0.34, 0.84));
    body.closeSubpath();
    return body;
}

QPainterPath starShape(const QRectF& s) {
    QPainterPath star;
    // The centre sits below the middle because a five-pointed star reaches less far down than up:
    // the top point is at 0.54 - 0.46 = 0.08, the lower two at about 0.54 + 0.37 = 0.91.
    const QPointF centre = at(s, 0.5, 0.54);
    for (int i = 0; i < 10; ++i) {
        // Even steps give the outer points and odd steps the inner corners, 36 degrees apart.
        // Starting at -90 puts the first point straight up, since y grows downwards.
        const double radius = (i % 2 == 0 ? 0.46 : 0.19) * s.width();
        const double angle = (-90 + i * 36) * M_PI / 180;
        const QPointF point = centre + QPointF(radius * std::cos(angle), radius * std::sin(angle));
        if (i == 0) {
            star.moveTo(point);
        } else {
            star.lineTo(point);
        }
    }
    star.closeSubpath();
    return star;
}

QPainterPath hideImage(const QRectF& s) {
    QPainterPath path = image(s);
    // A band twice as wide as the line is cleared first, leaving a gap of 0.04 on each side that
    // keeps the line apart from the picture. The line must be added after the cut, or it would be
    // removed with it.
    QPainterPath strike = stroked(polyline(s, {{0.08, 0.08}, {0.92, 0.92}}), s, 0.16);
    path = path.subtracted(strike);
    path.addPath(stroked(polyline(s, {{0.10, 0.10}, {0.90, 0.90}}), s, 0.08));
    return path;
}

QPainterPath check(const QRectF& s) {
    return stroked(polyline(s, {{0.16, 0.52}, {0.40, 0.76}, {0.86, 0.26}}), s, 0.12);
}

QPainterPath eyedropper(const QRectF& s) {
    QPainterPath path = stroked(polyline(s, {{0.20, 0.80}, {0.62, 0.38}}), s, 0.12);
    path.addEllipse(QRectF(at(s, 0.58, 0.12), at(s, 0.88, 0.42)));
    path.addPath(stroked(polyline(s, {{0.50, 0.30}, {0.70, 0.50}}), s, 0.12));
    // The stem, the bulb and the crossbar overlap, so they are merged into one outline.
    return path.simplified();
}

QPainterPath dragHandle(const QRectF& s) {
    QPainterPath path;
    for (const double x : {0.36, 0.64}) {
        for (const double y : {0.24, 0.50, 0.76}) {
            // This overload takes a centre and radii, so each dot is 0.16 across.
            path.addEllipse(at(s, x, y), 0.08 * s.width(), 0.08 * s.width());
        }
    }
    return path;
}

QPainterPath film(const QRectF& s) {
    QPainterPath path;
    // Under the odd-even rule the window and the perforations become holes in the strip. They must
    // stay clear of one another: the left column ends at 0.26, before the window starts at 0.32.
    path.setFillRule(Qt::OddEvenFill);
    path.addRoundedRect(unit(s, 0.14, 0.08, 0.86, 0.92), 0.05 * s.width(), 0.05 * s.width());
    path.addRect(unit(s, 0.32, 0.16, 0.68, 0.84));
    for (const double top : {0.16, 0.34, 0.52, 0.70}) {
        path.addRect(unit(s, 0.19, top, 0.26, top + 0.10));
        path.addRect(unit(s, 0.74, top, 0.81, top + 0.10));
    }
    return path;
}

QPainterPath frame(const QRectF& s) {
    QPainterPath box;
    box.addRoundedRect(unit(s, 0.14, 0.20, 0.86, 0.80), 0.06 * s.width(), 0.06 * s.width());
    return stroked(box, s, 0.09);
}

QPainterPath button(const QRectF& s) {
    QPainterPath pill;
    // The radius of 0.2 is half the height of 0.40, which makes both ends full half circles.
    pill.addRoundedRect(unit(s, 0.06, 0.30, 0.94, 0.70), 0.2 * s.width(), 0.2 * s.width());
    QPainterPath path = stroked(pill, s, 0.08);
    path.addEllipse(unit(s, 0.42, 0.42, 0.58, 0.58));
    return path;
}

QPainterPath textSign(const QRectF& s) {
    QPainterPath lines = polyline(s, {{0.20, 0.18}, {0.80, 0.18}});
    lines.addPath(polyline(s, {{0.50, 0.18}, {0.50, 0.84}}));
    return stroked(lines, s, 0.14);
}

QPainterPath pathOf(EditorIcon icon, const QRectF& s) {
    // There is no default case, so compilers that check enum switches can point out an icon
    // without a shape. A value that matches no case gets an empty path, which paints nothing.
    switch (icon) {
    case EditorIcon::resize:
        return resize(s);
    case EditorIcon::rotate:
        return rotate(s);
    case EditorIcon::alignCentre:
        return alignCentre(s);
    case EditorIcon::qrCode:
        return qrCode(s);
    case EditorIcon::image:
        return image(s);
    case EditorIcon::addPhoto:
        return addPhoto(s);
    case EditorIcon::photoLibrary:
        return photoLibrary(s);
    case EditorIcon::landscape:
        return landscape(s);
    case EditorIcon::filter:
        return filter(s);
    case EditorIcon::grid:
        return grid(s);
    case EditorIcon::fitScreen:
        return fitScreen(s);
    case EditorIcon::copy:
        return copy(s);
    case EditorIcon::trash:
        return trash(s);
    case EditorIcon::undo:
        return turnBack(s, false);
    case EditorIcon::redo:
        return turnBack(s, true);
    case EditorIcon::plus:
        return plus(s);
    case EditorIcon::scissors:
        return scissors(s);
    case EditorIcon::edit:
        return edit(s);
    case EditorIcon::star:
        return starShape(s);
    case EditorIcon::starOutline:
        // The outline is centred on the star's edge, so it reaches a little beyond the filled
        // star.
        return stroked(starShape(s), s, 0.07);
    case EditorIcon::hideImage:
        return hideImage(s);
    case EditorIcon::check:
        return check(s);
    case EditorIcon::film:
        return film(s);
    case EditorIcon::frame:
        return frame(s);
    case EditorIcon::button:
        return button(s);
    case EditorIcon::textSign:
        return textSign(s);
    case EditorIcon::eyedropper:
        return eyedropper(s);
    case EditorIcon::dragHandle:
        return dragHandle(s);
    }
    return {};
}

} // namespace

void paintEditorIcon(QPainter& painter, EditorIcon icon, const QRectF& box, QColor colour) {
    const double side = std::min(box.width(), box.height());
    if (side <= 0) {
        return;
    }
    // The icon keeps its proportions in an oblong box by using the largest centred square: a box
    // of 40 by 24 at the origin gives a side of 24 starting at x = 8.
    const QRectF square(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    // Saving and restoring keeps the antialiasing hint from leaking into the caller's later
    // drawing.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillPath(pathOf(icon, square), colour);
    painter.restore();
}

QIcon editorIcon(EditorIcon icon, QColor colour, int pixels) {
    // Without an application object there is no ratio to ask for, so 1 is used.
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    // The pixmap is sized in device pixels but drawn in logical ones: 24 at a ratio of 2 allocates
    // 48 by 48, and painting still covers 0 to 24. The ratio has to be set before the painter
    // opens for that scaling to apply.
    QPixmap pixmap(QSize(pixels, pixels) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap has undefined content, so it is cleared before the shape goes on top.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintEditorIcon(painter, icon, QRectF(0, 0, pixels, pixels), colour);
    // The painter must let go of the pixmap before it is copied into the icon.
    painter.end();
    return QIcon(pixmap);
}

} // namespace mivo::editor
