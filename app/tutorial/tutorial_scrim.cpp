/*
 * Implements the two layers of the overlay that deal with holes: one takes the input outside them,
 * the other paints the dimming, rings, outlines and arrow. Both receive holes in the overlay's
 * coordinates and ignore a value equal to the last one, so they can be fed on each frame at little
 * cost. The barrier turns its holes into a widget mask, while the painter stores its scene and
 * draws it at the next paint event.
 */
#include "app/tutorial/tutorial_scrim.h"

#include "app/shell/theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

namespace mivo::tutorial {

namespace {

// Half the outline's width and a pixel of antialiasing: the painted outline stays on the
// overlay's side of the mask.
constexpr double kMaskInset = 2;
constexpr double kOutlineWidth = 3;
constexpr double kRingRadius = 18;
constexpr double kRingWidth = 6;

QPainterPath roundedRect(const QRectF& rect, double radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

} // namespace

// The radius shrinks with the inset so the smaller shape keeps an even distance from the hole's
// rounded corners. A hole no larger than twice the inset in either direction gives an empty
// region, so nothing is cut out for it.
QRegion holeRegion(const QRectF& hole, double inset) {
    const QRectF shrunk = hole.adjusted(inset, inset, -inset, -inset);
    if (shrunk.isEmpty()) {
        return {};
    }
    const double radius = std::max(0.0, kHoleRadius - inset);
    return QRegion(roundedRect(shrunk, radius).toFillPolygon().toPolygon());
}

HoleBarrier::HoleBarrier(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tutorialBarrier"));
    setAttribute(Qt::WA_NoMousePropagation);
    // Sets region_ at once, so region() does not depend on a resize event having arrived.
    updateRegion();
}

void HoleBarrier::setHoles(const std::vector<QRectF>& holes) {
    if (holes == holes_) {
        return;
    }
    holes_ = holes;
    updateRegion();
}

void HoleBarrier::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateRegion();
}

// Holes are in the overlay's coordinates but a mask is in the widget's own, so each hole is moved
// by -pos() before it is cut out, and the finished region is moved back for region().
void HoleBarrier::updateRegion() {
    QRegion region(rect());
    for (const QRectF& hole : holes_) {
        region -= holeRegion(hole.translated(-pos()), kMaskInset);
    }
    region_ = region.translated(pos());
    // Without holes the widget needs no mask, and any earlier one must go so that the whole
    // rectangle takes input again.
    if (holes_.empty()) {
        clearMask();
    } else {
        setMask(region);
    }
}

// Touches outside the holes end here.
void HoleBarrier::mousePressEvent(QMouseEvent* event) {
    event->accept();
}
void HoleBarrier::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
}
void HoleBarrier::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
}
void HoleBarrier::wheelEvent(QWheelEvent* event) {
    event->accept();
}

ScrimPainter::ScrimPainter(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tutorialScrim"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ScrimPainter::setScene(const ScrimScene& scene) {
    if (scene == scene_) {
        return;
    }
    scene_ = scene;
    update();
}

void ScrimPainter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath dim;
    // With the odd-even rule a point inside a hole is enclosed twice, by the rectangle and by the
    // hole, and so stays unpainted.
    dim.setFillRule(Qt::OddEvenFill);
    dim.addRect(QRectF(rect()));
    for (const QRectF& hole : scene_.holes) {
        dim.addRoundedRect(hole, kHoleRadius, kHoleRadius);
    }
    painter.fillPath(dim, QColor::fromRgba(kScrim));

    const QColor accent = QColor::fromRgba(shell::kBrandRed);
    const double pulse = scene_.pulse;
    for (const QRectF& hole : scene_.holes) {
        QColor glow = accent;
        // As the pulse rises the ring moves out and fades: at 0 it is 3 px out with alpha 0.35, at
        // 1 it is 9 px out and invisible.
        glow.setAlphaF(float(0.35 * (1 - pulse)));
        const double grow = 6 * pulse + 3;
        painter.setPen(QPen(glow, kRingWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(hole.adjusted(-grow, -grow, grow, grow), kRingRadius, kRingRadius);
        // Drawn after the ring so that the outline lies on top where they overlap.
        painter.setPen(QPen(accent, kOutlineWidth));
        painter.drawRoundedRect(hole, kHoleRadius, kHoleRadius);
    }
    paintArrow(painter);
}

void ScrimPainter::paintArrow(QPainter& painter) const {
    if (!scene_.targetHole || !scene_.unionRect || !scene_.placement) {
        return;
    }
    const QPointF centre = arrowCentre(*scene_.targetHole, *scene_.unionRect, *scene_.placement,
                                       scene_.pulse, QSizeF(size()));
    painter.save();
    painter.translate(centre);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(shell::kBrandRed));
    const double radius = kArrowDiameter / 2;
    painter.drawEllipse(QPointF(0, 0), radius, radius);
    // The arrow is drawn pointing up and turned clockwise around the disc's centre. For a card on
    // the right, 270 degrees make it point left, back at the target.
    painter.rotate(arrowTurnDegrees(*scene_.placement));
    // An upward arrow: a head and a shaft, in the colour of text on the accent.
    QPen pen(shell::themeColors().onPrimary, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.drawLine(QPointF(0, 11), QPointF(0, -10));
    painter.drawPolyline(QPolygonF({QPointF(-9, -1), QPointF(0, -10), QPointF(9, -1)}));
    painter.restore();
}

} // namespace mivo::tutorial
