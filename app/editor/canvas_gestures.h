#pragma once

#include "app/editor/canvas_item.h"

#include <functional>
#include <optional>
#include <vector>

namespace mivo::editor {

// The decisions of the editing canvas, apart from its drawing: one gesture at a time (a move, a
// resize or a single rotation) turns pointer movement in canvas units into the host's callbacks,
// snapping on the way, and keeps the guides to draw. Each report is measured against the
// rectangle the host last gave, so a host that rounds or clamps loses nothing: the next report
// makes up the difference.
class CanvasGestures {
  public:
    // Called when the guides to draw changed.
    explicit CanvasGestures(std::function<void()> guidesChanged);

    // The host's values of the latest rebuild, and canvas units per screen pixel's inverse.
    void setInputs(const CanvasEditorInputs* inputs, double scale);

    const CanvasItem* find(const QString& id) const;

    void startGesture(const QString& id);
    void endGesture();
    // Pointer movement since the last update, in canvas units: turned back into the canvas's
    // axes for a move, in the item's own axes for a resize.
    void handleMove(const QString& id, QPointF delta);
    void handleResize(const QString& id, QPointF delta);
    void handleRotate(const QString& id, double degrees);

    const std::vector<double>& verticalGuides() const { return verticalGuides_; }
    const std::vector<double>& horizontalGuides() const { return horizontalGuides_; }
    bool inGesture() const { return startRect_.has_value(); }

  private:
    std::vector<QRectF> otherRects(const QString& id) const;
    double threshold() const;
    void showGuides(std::vector<double> vertical, std::vector<double> horizontal);

    std::function<void()> guidesChanged_;
    const CanvasEditorInputs* inputs_ = nullptr;
    double scale_ = 1;
    QPointF dragOffset_;
    std::optional<QRectF> startRect_;
    std::vector<double> verticalGuides_;
    std::vector<double> horizontalGuides_;
};

} // namespace mivo::editor
