/*
 * Sorts the mouse events of one press into a tap or a drag and calls the matching handlers, each
 * of which may be unset. pressed_ gates moves and releases, and dragging_ decides whether the
 * finish is a tap or an end.
 */
#include "app/editor/canvas_pointer_drag.h"

#include <QApplication>
#include <QGraphicsSceneMouseEvent>

namespace mivo::editor {

bool CanvasPointerDrag::press(QGraphicsSceneMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        // An ignored press is offered to the item beneath.
        event->ignore();
        return false;
    }
    event->accept();
    pressed_ = true;
    dragging_ = false;
    last_ = event->scenePos();
    return true;
}

void CanvasPointerDrag::move(QGraphicsSceneMouseEvent* event) {
    if (!pressed_) {
        return;
    }
    const QPointF at = event->scenePos();
    if (!dragging_) {
        const QPointF moved = event->screenPos() - event->buttonDownScreenPos(Qt::LeftButton);
        if (moved.manhattanLength() < QApplication::startDragDistance()) {
            return;
        }
        dragging_ = true;
        if (handlers_.start) {
            // last_ is still the press point: pressed at (10, 10) and now at (40, 10), start gets
            // (10, 10) and the update below a delta of (30, 0).
            handlers_.start(last_);
        }
    }
    const QPointF delta = at - last_;
    last_ = at;
    if (handlers_.update) {
        handlers_.update(at, delta);
    }
}

void CanvasPointerDrag::release(QGraphicsSceneMouseEvent* event) {
    if (!pressed_ || event->button() != Qt::LeftButton) {
        return;
    }
    pressed_ = false;
    if (dragging_) {
        // Cleared before the handler runs, so a cancel() during or after it does not end the drag
        // twice.
        dragging_ = false;
        if (handlers_.end) {
            handlers_.end();
        }
    } else if (handlers_.tap) {
        handlers_.tap();
    }
}

void CanvasPointerDrag::cancel() {
    const bool wasDragging = dragging_;
    pressed_ = false;
    dragging_ = false;
    if (wasDragging && handlers_.end) {
        handlers_.end();
    }
}

} // namespace mivo::editor
