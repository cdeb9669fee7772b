/*
 * Draws a round or square grip that keeps its size on screen at any zoom, and hands its pointer
 * events on. setScale turns the zoom into side_, and the bounds, the hit shape, the fill and the
 * icon are all derived from that one length. Presses, moves and releases go to drag_, which calls
 * the handlers given at construction.
 */
#include "app/editor/canvas_handle.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace mivo::editor {
namespace {

constexpr double kCornerPixels = 8;
// The icon fills this share of the handle.
constexpr double kIconShare = 0.62;

} // namespace

CanvasHandle::CanvasHandle(Shape shape, CanvasPointerDrag::Handlers handlers, QGraphicsItem* parent)
    : QGraphicsObject(parent), shape_(shape), drag_(std::move(handlers)) {
    setAcceptedMouseButtons(Qt::LeftButton);
}

void CanvasHandle::setScale(double scale) {
    // A scale of 2 gives a side of 34 / 2 = 17 canvas units; zero or less counts as 1, so nothing
    // divides by zero.
    const double side = kCanvasHandlePixels / (scale > 0 ? scale : 1);
    if (side != side_) {
        // The scene must hear of it before side_ changes, since boundingRect() reads side_.
        prepareGeometryChange();
        side_ = side;
    }
}

QRectF CanvasHandle::boundingRect() const {
    return QRectF(0, 0, side_, side_);
}

QPainterPath CanvasHandle::outline() const {
    QPainterPath path;
    const QRectF box = boundingRect();
    if (shape_ == Shape::rotateCircle) {
        path.addEllipse(box);
        return path;
    }
    // Only the top-left corner, the one that points into the item, is rounded.
    const double r = kCornerPixels * side_ / kCanvasHandlePixels;
    path.moveTo(box.left(), box.top() + r);
    // From 9 o'clock a sweep of -90 degrees runs clockwise to 12 o'clock; at side 34 the radius is
    // 8.
    path.arcTo(QRectF(box.topLeft(), QSizeF(2 * r, 2 * r)), 180, -90);
    path.lineTo(box.topRight());
    path.lineTo(box.bottomRight());
    path.lineTo(box.bottomLeft());
    path.closeSubpath();
    return path;
}

QPainterPath CanvasHandle::shape() const {
    return outline();
}

void CanvasHandle::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->fillPath(outline(), QColor::fromRgba(kCanvasSelectionBlue));
    const double icon = kIconShare * side_;
    const QRectF iconBox(boundingRect().center() - QPointF(icon / 2, icon / 2), QSizeF(icon, icon));
    paintEditorIcon(*painter,
                    shape_ == Shape::rotateCircle ? EditorIcon::rotate : EditorIcon::resize,
                    iconBox, Qt::white);
}

void CanvasHandle::mousePressEvent(QGraphicsSceneMouseEvent* event) {
    drag_.press(event);
}

void CanvasHandle::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
    drag_.move(event);
}

void CanvasHandle::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
    drag_.release(event);
}

bool CanvasHandle::sceneEvent(QEvent* event) {
    // The grab also ends after a normal release; drag_ is idle by then, so cancel() calls no
    // handler.
    if (event->type() == QEvent::UngrabMouse) {
        drag_.cancel();
    }
    return QGraphicsObject::sceneEvent(event);
}

} // namespace mivo::editor
