/*
 * Tells a tap from a drag: press stores the start, move becomes a drag after enough distance and
 * stays one, and release reports a tap and resets.
 */
#include "app/guest/stage/picker_drag.h"

#include <QApplication>

namespace mivo::guest {

void PickerDrag::press(QPointF at, double position) {
    pressAt_ = at;
    positionAtPress_ = position;
    pressed_ = true;
    dragging_ = false;
}

std::optional<double> PickerDrag::move(QPointF at, bool vertical) {
    const QPointF moved = at - pressAt_;
    if (!pressed_ || (!dragging_ && moved.manhattanLength() < QApplication::startDragDistance())) {
        return std::nullopt;
    }
    dragging_ = true;
    // Pressed at position 100, a finger 30 to the left gives 130.
    return positionAtPress_ - (vertical ? moved.y() : moved.x());
}

bool PickerDrag::release() {
    const bool tap = pressed_ && !dragging_;
    pressed_ = false;
    dragging_ = false;
    return tap;
}

} // namespace mivo::guest
