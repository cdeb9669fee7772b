/*
 * Keeps one canvas item on screen in step with the host's data and turns pointer drags into
 * gesture calls. update() stores the item, scale and selection, then places the box, its child and
 * its handles from them. A drag on the body moves the item, one on a handle resizes or rotates it;
 * each begins with startGesture, reports its steps and finishes with endGesture. A drag does not
 * alter the box directly: the change shows with the next update().
 */
#include "app/editor/canvas_item_box.h"

#include "app/editor/canvas_geometry.h"
#include "app/editor/canvas_gestures.h"
#include "app/editor/canvas_handle.h"
#include "app/editor/extend_selection.h"

#include <QEvent>
#include <QPainter>
#include <QPen>
#include <algorithm>

namespace mivo::editor {
namespace {

constexpr double kSelectedBorderPixels = 3;
constexpr double kBorderPixels = 1;
// 0.54 * 255 = 137.7 rounds to an alpha of 138.
const QColor kBorder = QColor(0, 0, 0, qRound(0.54 * 255));
// The rotate handle sits this far below the top edge, and at least this far from the left.
constexpr double kRotateInsetPixels = 8;
// Below this height or width on screen the handles inside would cover the item's middle, where a
// press must move it: they go outside, this far from its edges.
constexpr double kInsideHandlesPixels = 2 * (kRotateInsetPixels + kCanvasHandlePixels) + 12;
constexpr double kOutsideGapPixels = 8;

} // namespace

CanvasItemBox::CanvasItemBox(CanvasGestures& gestures, Select select, QGraphicsItem* parent)
    : QGraphicsObject(parent), gestures_(gestures), select_(std::move(select)),
      body_({.tap = [this] { select_(QString(item_.id), extendSelectionPressed()); },
             .start =
                 [this](QPointF) {
                     // A copy, because select_ can make the host rebuild at once, and update()
                     // then overwrites item_ while this handler still runs.
                     const QString id = item_.id;
                     if (!selected_) {
                         select_(id, false);
                     }
                     gestures_.startGesture(id);
                 },
             .update = [this](QPointF, QPointF delta) { gestures_.handleMove(item_.id, delta); },
             .end = [this] { gestures_.endGesture(); }}),
      resize_(new CanvasHandle(CanvasHandle::Shape::resizeSquare,
                               {.start = [this](QPointF) { gestures_.startGesture(item_.id); },
                                // The drag runs in the item's own, turned axes.
                                .update =
                                    [this](QPointF, QPointF delta) {
                                        // In an item turned by 90 degrees, a drag of 10 units
                                        // straight down runs along its width, so it asks for 10
                                        // more width.
                                        gestures_.handleResize(
                                            item_.id, rotateOffset(delta, -item_.rotation));
                                    },
                                .end = [this] { gestures_.endGesture(); }},
                               this)),
      rotate_(new CanvasHandle(CanvasHandle::Shape::rotateCircle,
                               {.start =
                                    [this](QPointF at) {
                                        gestures_.startGesture(item_.id);
                                        // The start already turns the item towards the press
                                        // point; the first update follows with the pointer's
                                        // current place.
                                        rotateTo(at);
                                    },
                                .update = [this](QPointF at, QPointF) { rotateTo(at); },
                                .end = [this] { gestures_.endGesture(); }},
                               this)) {
    setAcceptedMouseButtons(Qt::LeftButton);
    resize_->setZValue(2);
    rotate_->setZValue(2);
}

// The child and both handles are child items, so the base class deletes them with the box. A child
// that must live on has to leave through releaseChild() first.
CanvasItemBox::~CanvasItemBox() = default;

void CanvasItemBox::update(const CanvasItem& item, double scale, bool selected,
                           bool singleSelection) {
    // Compared before the old values are overwritten: the bounds depend on the size and, through
    // the border's padding, on the scale.
    const bool resized = item.rect.size() != item_.rect.size() || scale != scale_;
    if (resized) {
        prepareGeometryChange();
    }
    item_ = item;
    scale_ = scale > 0 ? scale : 1;
    selected_ = selected;
    single_ = singleSelection;
    setPos(item_.rect.topLeft());
    // The position is the unrotated corner, so the turn must be about the centre: (50, 30) for an
    // item of 100 by 60.
    setTransformOriginPoint(item_.rect.width() / 2, item_.rect.height() / 2);
    setRotation(item_.rotation);
    setChild(item.child);
    // The child has to be in place before it is stretched, and both steps below read the size and
    // scale stored above.
    stretchChild();
    placeHandles();
    // Qualified because the box's own update() hides the inherited one. The repaint is needed when
    // the selection alone changed.
    QGraphicsObject::update();
}

void CanvasItemBox::setChild(QGraphicsItem* child) {
    if (child == child_) {
        return;
    }
    // Deleting a graphics item also takes it out of its parent and scene; deleting null does
    // nothing.
    delete child_;
    child_ = child;
    if (child_) {
        child_->setParentItem(this);
        // The box paints its border over the child and takes the pointer itself.
        child_->setFlag(QGraphicsItem::ItemStacksBehindParent, true);
        child_->setAcceptedMouseButtons(Qt::NoButton);
    }
}

// The caller takes over the child, which becomes a top-level item. Clearing child_ keeps the next
// setChild() from deleting it, and item() no longer names it either.
QGraphicsItem* CanvasItemBox::releaseChild() {
    QGraphicsItem* child = child_;
    child_ = nullptr;
    item_.child = nullptr;
    if (child) {
        child->setParentItem(nullptr);
    }
    return child;
}

void CanvasItemBox::stretchChild() {
    if (!child_) {
        return;
    }
    const QRectF from = child_->boundingRect();
    QTransform stretch;
    // An empty bounding rectangle would mean a division by zero, so such a child keeps the
    // identity transform.
    if (!from.isEmpty()) {
        // The call made last applies first: the child's corner moves to the origin, then it is
        // scaled. A child of 200 by 100 on an item of 100 by 100 gets the factors 0.5 and 1.
        stretch.scale(item_.rect.width() / from.width(), item_.rect.height() / from.height());
        stretch.translate(-from.left(), -from.top());
    }
    child_->setPos(0, 0);
    child_->setTransform(stretch);
}

void CanvasItemBox::placeHandles() {
    // The handles need the scale first, because side() is read from it below.
    resize_->setScale(scale_);
    rotate_->setScale(scale_);
    resize_->setVisible(selected_);
    rotate_->setVisible(selected_ && single_);
    const double side = resize_->side();
    const double w = item_.rect.width();
    const double h = item_.rect.height();
    const double shownWidth = w * scale_;
    // The limit is 2 * (8 + 34) + 12 = 96 screen pixels. An item 200 units wide at scale 0.4 shows
    // 80, so its handles go outside.
    if (shownWidth >= kInsideHandlesPixels && h * scale_ >= kInsideHandlesPixels) {
        resize_->setPos(w - side, h - side);
        // Worked out in screen pixels and divided by the scale afterwards: a shown width of 200
        // gives 100 - 17 = 83, which centres the handle.
        const double left = std::max(kRotateInsetPixels, shownWidth / 2 - kCanvasHandlePixels / 2);
        rotate_->setPos(left / scale_, kRotateInsetPixels / scale_);
        return;
    }
    // Outside the box, on the side that stays on the canvas (which clips everything on it).
    const QRectF canvas = parentItem() ? parentItem()->boundingRect() : QRectF();
    const QRectF& at = item_.rect;
    const double gap = kOutsideGapPixels / scale_;
    // An empty canvas rectangle counts as room on every side. At scale 1, an item 30 below the
    // canvas's top has no room above, since 30 - 8 - 34 = -12.
    const bool roomAbove = canvas.isEmpty() || at.top() - gap - side >= canvas.top();
    const bool roomBelow = canvas.isEmpty() || at.bottom() + gap + side <= canvas.bottom();
    const bool roomRight = canvas.isEmpty() || at.right() + side <= canvas.right();
    if (roomAbove || roomBelow) {
        // In the box's own coordinates, above is negative: -8 - 34 = -42 at scale 1. Above wins
        // when both sides have room.
        rotate_->setPos(w / 2 - side / 2, roomAbove ? -gap - side : h + gap);
    } else {
        // As tall as the canvas: its top is far from its middle.
        rotate_->setPos(w / 2 - side / 2, kRotateInsetPixels / scale_);
    }
    // The handle keeps touching the bottom-right corner: diagonally outside if it can, else below,
    // else to the right, else inside.
    if (roomRight && roomBelow) {
        resize_->setPos(w, h);
    } else if (roomBelow) {
        resize_->setPos(w - side, h);
    } else if (roomRight) {
        resize_->setPos(w, h - side);
    } else {
        resize_->setPos(w - side, h - side);
    }
}

QRectF CanvasItemBox::boundingRect() const {
    // The border's outer half lies outside the rectangle.
    const double pad = kSelectedBorderPixels / scale_;
    return QRectF(QPointF(0, 0), item_.rect.size()).adjusted(-pad, -pad, pad, pad);
}

void CanvasItemBox::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    QPen pen(selected_ ? QColor::fromRgba(kCanvasSelectionBlue) : kBorder);
    // A cosmetic pen is measured in screen pixels, so zooming does not thicken the border.
    pen.setCosmetic(true);
    pen.setWidthF(selected_ ? kSelectedBorderPixels : kBorderPixels);
    pen.setJoinStyle(Qt::MiterJoin);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(QRectF(QPointF(0, 0), item_.rect.size()));
}

void CanvasItemBox::rotateTo(QPointF scenePos) {
    if (!scene()) {
        return;
    }
    // The centre is also the point the item turns about, so it stays put while the item turns
    // under the pointer.
    const QPointF centre = mapToScene(QPointF(item_.rect.width() / 2, item_.rect.height() / 2));
    gestures_.handleRotate(item_.id, pointerAngle(scenePos, centre));
}

void CanvasItemBox::mousePressEvent(QGraphicsSceneMouseEvent* event) {
    body_.press(event);
}

void CanvasItemBox::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
    body_.move(event);
}

void CanvasItemBox::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
    body_.release(event);
}

bool CanvasItemBox::sceneEvent(QEvent* event) {
    // Without this a drag that loses the grab would not reach endGesture().
    if (event->type() == QEvent::UngrabMouse) {
        body_.cancel();
    }
    return QGraphicsObject::sceneEvent(event);
}

} // namespace mivo::editor
