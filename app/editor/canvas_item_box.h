#pragma once

#include "app/editor/canvas_item.h"
#include "app/editor/canvas_pointer_drag.h"

#include <QGraphicsObject>
#include <QPointer>

namespace mivo::editor {

class CanvasGestures;
class CanvasHandle;

// One item on the canvas: placed at its rectangle's top-left, turned about its centre, its child
// stretched over it, its border above the child, and its handles while selected (the rotate
// handle only for a single selection). The canvas keeps one box per id across rebuilds, so a drag
// under the pointer keeps its grab while the host rebuilds after every report.
class CanvasItemBox : public QGraphicsObject {
    Q_OBJECT

  public:
    // select(id, extend) reports taps and the selection at a drag's start.
    using Select = std::function<void(const QString& id, bool extend)>;

    CanvasItemBox(CanvasGestures& gestures, Select select, QGraphicsItem* parent);
    ~CanvasItemBox() override;

    // The host's latest item; scale is screen pixels per canvas unit.
    void update(const CanvasItem& item, double scale, bool selected, bool singleSelection);

    const CanvasItem& item() const { return item_; }
    QGraphicsItem* child() const { return child_; }
    // Gives the child up without ending it (the host handed it to another item).
    QGraphicsItem* releaseChild();
    bool selected() const { return selected_; }
    CanvasHandle* resizeHandle() const { return resize_; }
    CanvasHandle* rotateHandle() const { return rotate_; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

  protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    // The grab ends without a release when the pointer is taken away.
    bool sceneEvent(QEvent* event) override;

  private:
    void setChild(QGraphicsItem* child);
    void stretchChild();
    void placeHandles();
    void rotateTo(QPointF scenePos);

    CanvasGestures& gestures_;
    Select select_;
    CanvasItem item_;
    double scale_ = 1;
    bool selected_ = false;
    bool single_ = true;
    QGraphicsItem* child_ = nullptr;
    CanvasPointerDrag body_;
    CanvasHandle* resize_;
    CanvasHandle* rotate_;
};

} // namespace mivo::editor
