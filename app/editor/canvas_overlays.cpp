/*
 * Draws what lies over the canvas's items: the frame around several selected ones and the snap
 * guides. The owner pushes bounds or line positions in through setBounds() and setGuides(), which
 * store them and ask for a repaint; painting just reads them. Data flows back in one place, the
 * group handle, whose drag becomes an angle passed to rotate_.
 */
#include "app/editor/canvas_overlays.h"

#include "app/editor/canvas_geometry.h"
#include "app/editor/canvas_handle.h"

#include <QPainter>
#include <QPen>
#include <algorithm>

namespace mivo::editor {
namespace {

constexpr double kFramePixels = 2;
constexpr double kGuidePixels = 1.4;
// The group handle's top lies this far above the frame, its left at least this far inside.
constexpr double kHandleAbovePixels = 18;
constexpr double kHandleInsetPixels = 8;

} // namespace

CanvasGroupOverlay::CanvasGroupOverlay(std::function<void(double)> rotate, QGraphicsItem* parent)
    : QGraphicsObject(parent), rotate_(std::move(rotate)),
      handle_(new CanvasHandle(CanvasHandle::Shape::rotateCircle,
                               {.start = [this](QPointF at) { rotateTo(at); },
                                .update = [this](QPointF at, QPointF) { rotateTo(at); }},
                               this)) {
    // Presses inside the frame reach the items beneath it; the handle is an item of its own and
    // still takes them.
    setAcceptedMouseButtons(Qt::NoButton);
}

void CanvasGroupOverlay::setBounds(const QRectF& bounds, double scale) {
    // Must come before bounds_ and scale_ change, since boundingRect() reads both.
    prepareGeometryChange();
    bounds_ = bounds;
    scale_ = scale > 0 ? scale : 1;
    handle_->setScale(scale_);
    const double shownWidth = bounds_.width() * scale_;
    // A frame shown 200 pixels wide gives 100 - 17 = 83, which centres the handle. One shown 20
    // wide would give -7, so the inset of 8 holds instead.
    const double left =
        std::max(kHandleInsetPixels, shownWidth / 2 - kCanvasHandlePixels / 2) / scale_;
    // The handle is 34 pixels tall and starts 18 above the frame, so its lower 16 overlap the
    // frame.
    handle_->setPos(bounds_.left() + left, bounds_.top() - kHandleAbovePixels / scale_);
    update();
}

void CanvasGroupOverlay::rotateTo(QPointF scenePos) {
    // The bounds are in the canvas's units, and the overlay lies unmoved on the canvas.
    rotate_(pointerAngle(scenePos, mapToScene(bounds_.center())));
}

QRectF CanvasGroupOverlay::boundingRect() const {
    // The pen is 2 screen pixels wide but the bounds are in canvas units: at scale 0.5 the padding
    // is 4.
    const double pad = kFramePixels / scale_;
    return bounds_.adjusted(-pad, -pad, pad, pad);
}

void CanvasGroupOverlay::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    QPen pen(QColor::fromRgba(kCanvasSelectionBlue));
    pen.setCosmetic(true);
    pen.setWidthF(kFramePixels);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(bounds_);
}

CanvasGuides::CanvasGuides(QGraphicsItem* parent) : QGraphicsItem(parent) {
    setAcceptedMouseButtons(Qt::NoButton);
}

void CanvasGuides::setGuides(QSizeF canvasSize, std::vector<double> vertical,
                             std::vector<double> horizontal) {
    // The bounds follow the canvas size alone, so new lines on the same canvas need just a
    // repaint.
    if (canvasSize != canvasSize_) {
        prepareGeometryChange();
        canvasSize_ = canvasSize;
    }
    vertical_ = std::move(vertical);
    horizontal_ = std::move(horizontal);
    // With no lines in either direction the whole item is hidden.
    setVisible(!vertical_.empty() || !horizontal_.empty());
    update();
}

QRectF CanvasGuides::boundingRect() const {
    return QRectF(QPointF(0, 0), canvasSize_).adjusted(-1, -1, 1, 1);
}

void CanvasGuides::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    QPen pen(QColor::fromRgba(kCanvasGuidePink));
    pen.setCosmetic(true);
    pen.setWidthF(kGuidePixels);
    painter->setPen(pen);
    // Crisp, opaque lines: blended edges would wash the pink out.
    painter->setRenderHint(QPainter::Antialiasing, false);
    for (const double x : vertical_) {
        painter->drawLine(QPointF(x, 0), QPointF(x, canvasSize_.height()));
    }
    for (const double y : horizontal_) {
        painter->drawLine(QPointF(0, y), QPointF(canvasSize_.width(), y));
    }
}

} // namespace mivo::editor
