#pragma once

#include <QPointF>
#include <functional>

class QGraphicsSceneMouseEvent;

namespace mivo::editor {

// One pointer on a canvas part, from press to release: a press that moves less than the
// platform's drag distance (in screen pixels) before its release is a tap; beyond it the drag
// starts, and its first update carries the whole way from the press, so the part follows the
// pointer exactly. Positions and deltas are scene positions, that is canvas units.
class CanvasPointerDrag {
  public:
    struct Handlers {
        std::function<void()> tap = {};
        std::function<void(QPointF scenePos)> start = {};
        std::function<void(QPointF scenePos, QPointF sceneDelta)> update = {};
        std::function<void()> end = {};
    };

    explicit CanvasPointerDrag(Handlers handlers) : handlers_(std::move(handlers)) {}

    // Each takes the event (press: only the left button, which it accepts).
    bool press(QGraphicsSceneMouseEvent* event);
    void move(QGraphicsSceneMouseEvent* event);
    void release(QGraphicsSceneMouseEvent* event);
    // The grab was lost (the part left the scene, another took the pointer): a drag ends.
    void cancel();

    bool dragging() const { return dragging_; }

  private:
    Handlers handlers_;
    bool pressed_ = false;
    bool dragging_ = false;
    QPointF last_;
};

} // namespace mivo::editor
