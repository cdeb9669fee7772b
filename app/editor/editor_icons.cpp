#include "app/editor/editor_icons.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <algorithm>
#include <utility>

namespace mivo::editor {
namespace {

// Shapes on a unit square, scaled to the icon's size.
QPointF at(const QRectF& s, double x, double y) {
    return {s.left() + x * s.width(), s.top() + y * s.height()};
}

QRectF unit(const QRectF& s, double left, double top, double right, double bottom) {
    return QRectF(at(s, left, top), at(s, right, bottom));
}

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
    arc.arcMoveTo(circle, 60);
    arc.arcTo(circle, 60, 280);
    QPainterPath path = stroked(arc, s);
    // The arrow head at the arc's open end.
    QPainterPath head;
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
    QPainterPath path = body.subtracted(lens);
    path.addEllipse(unit(s, 0.33, 0.49, 0.49, 0.65));
    path.addPath(stroked(polyline(s, {{0.84, 0.06}, {0.84, 0.34}}), s, 0.09));
    path.addPath(stroked(polyline(s, {{0.70, 0.20}, {0.98, 0.20}}), s, 0.09));
    return path;
}

QPainterPath photoLibrary(const QRectF& s) {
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

QPainterPath pathOf(EditorIcon icon, const QRectF& s) {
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
    }
    return {};
}

} // namespace

void paintEditorIcon(QPainter& painter, EditorIcon icon, const QRectF& box, QColor colour) {
    const double side = std::min(box.width(), box.height());
    if (side <= 0) {
        return;
    }
    const QRectF square(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillPath(pathOf(icon, square), colour);
    painter.restore();
}

QIcon editorIcon(EditorIcon icon, QColor colour, int pixels) {
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(QSize(pixels, pixels) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintEditorIcon(painter, icon, QRectF(0, 0, pixels, pixels), colour);
    painter.end();
    return QIcon(pixmap);
}

} // namespace mivo::editor
