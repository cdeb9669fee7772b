/*
 * Turns pointer movement into move, resize and rotate callbacks to the host, and keeps the guides
 * to show. Moves and resizes need setInputs and then startGesture first; they add each delta to
 * dragOffset_, build a candidate from startRect_, snap it if asked and report its difference from
 * the host's current item. Rotation takes an absolute angle and needs no started gesture.
 */
#include "app/editor/canvas_gestures.h"

#include "app/editor/canvas_geometry.h"

#include <algorithm>

namespace mivo::editor {
namespace {

// Snapping reaches this many screen pixels at any zoom.
constexpr double kSnapPixels = 8;

// The host rebuilds the canvas from inside its callbacks, which replaces the inputs that hold the
// callback and perhaps the id: call a copy with copies.
template <typename Callback, typename Value>
void call(const Callback& callback, const QString& id, Value value) {
    const Callback copy = callback;
    copy(QString(id), value);
}

} // namespace

CanvasGestures::CanvasGestures(std::function<void()> guidesChanged)
    : guidesChanged_(std::move(guidesChanged)) {}

// Keeps the pointer without owning the inputs, so they must stay alive until another call replaces
// them. A scale that is not positive becomes 1, since threshold divides by it.
void CanvasGestures::setInputs(const CanvasEditorInputs* inputs, double scale) {
    inputs_ = inputs;
    scale_ = scale > 0 ? scale : 1;
}

// The result points into the inputs' items, so don't hold it across a host callback.
const CanvasItem* CanvasGestures::find(const QString& id) const {
    if (!inputs_) {
        return nullptr;
    }
    const auto it = std::find_if(inputs_->items.begin(), inputs_->items.end(),
                                 [&](const CanvasItem& item) { return item.id == id; });
    return it == inputs_->items.end() ? nullptr : &*it;
}

double CanvasGestures::threshold() const {
    return kSnapPixels / scale_;
}

// Reads inputs_ unchecked: call it only after find has returned an item.
std::vector<QRectF> CanvasGestures::otherRects(const QString& id) const {
    // A dragged member of the selection leaves the whole selection out: the host moves it along.
    const bool selected = inputs_->selectedIds.contains(id);
    std::vector<QRectF> rects;
    for (const CanvasItem& item : inputs_->items) {
        const bool skip = selected ? inputs_->selectedIds.contains(item.id) : item.id == id;
        if (!skip) {
            rects.push_back(item.rect);
        }
    }
    return rects;
}

void CanvasGestures::startGesture(const QString& id) {
    dragOffset_ = QPointF();
    const CanvasItem* item = find(id);
    // An unknown id leaves no start rectangle, so later moves and resizes do nothing.
    startRect_ = item ? std::optional<QRectF>(item->rect) : std::nullopt;
}

void CanvasGestures::endGesture() {
    startRect_.reset();
    if (!verticalGuides_.empty() || !horizontalGuides_.empty()) {
        showGuides({}, {});
    }
}

void CanvasGestures::showGuides(std::vector<double> vertical, std::vector<double> horizontal) {
    // Compares before the members are overwritten; they are stored before notifying, so the
    // callback reads the new guides.
    const bool changed = vertical != verticalGuides_ || horizontal != horizontalGuides_;
    verticalGuides_ = std::move(vertical);
    horizontalGuides_ = std::move(horizontal);
    if (changed && guidesChanged_) {
        guidesChanged_();
    }
}

void CanvasGestures::handleMove(const QString& id, QPointF delta) {
    const CanvasItem* item = find(id);
    if (!item || !startRect_) {
        return;
    }
    // Adds the raw movement, not the snap correction; otherwise small steps could not leave a
    // line. At scale 1, a left edge starting at 20 and dragged by -13 can snap to 0; 2 back puts
    // it at 9, beyond that line's reach of 8.
    dragOffset_ += delta;
    QRectF candidate = startRect_->translated(dragOffset_);
    SnapResult snap;
    if (inputs_->snapping) {
        snap = snapMovingRect(inputs_->canvasSize, candidate, otherRects(id), threshold());
        candidate.translate(snap.offset);
    }
    // The callback may rebuild the canvas, which renews item: measure first.
    const QPointF reported = candidate.topLeft() - item->rect.topLeft();
    if (!reported.isNull() && inputs_->onMove) {
        call(inputs_->onMove, id, reported);
    }
    showGuides(std::move(snap.verticalGuides), std::move(snap.horizontalGuides));
}

void CanvasGestures::handleResize(const QString& id, QPointF delta) {
    const CanvasItem* item = find(id);
    if (!item || !startRect_) {
        return;
    }
    dragOffset_ += delta;
    double width = startRect_->width() + dragOffset_.x();
    double height = startRect_->height() + dragOffset_.y();
    if (item->keepSquare) {
        // The larger side wins: 100 by 100 dragged by 30 and 10 becomes 130 by 130.
        width = height = std::max(width, height);
    }
    const double least = inputs_->minItemSide;
    width = std::max(width, least);
    height = std::max(height, least);
    SnapResult snap;
    // The two axes snap independently, which could make a square's sides unequal.
    if (inputs_->snapping && !item->keepSquare) {
        snap = snapResizingRect(inputs_->canvasSize,
                                QRectF(startRect_->topLeft(), QSizeF(width, height)),
                                otherRects(id), threshold());
        // A correction can be negative, so the minimum is applied again: with a least side of 20,
        // a width of 20 corrected by -5 stays 20.
        width = std::max(width + snap.offset.x(), least);
        height = std::max(height + snap.offset.y(), least);
    }
    const QPointF reported(width - item->rect.width(), height - item->rect.height());
    if (!reported.isNull() && inputs_->onResize) {
        call(inputs_->onResize, id, reported);
    }
    showGuides(std::move(snap.verticalGuides), std::move(snap.horizontalGuides));
}

void CanvasGestures::handleRotate(const QString& id, double degrees) {
    if (!inputs_) {
        return;
    }
    const double angle = inputs_->snapping ? snapRotation(degrees) : normalizedDegrees(degrees);
    // Reports on each call, even when the snapped angle has not changed.
    if (inputs_->onRotate) {
        call(inputs_->onRotate, id, angle);
    }
}

} // namespace mivo::editor
