#pragma once

#include "app/editor/canvas_pointer_drag.h"
#include "app/editor/editor_icons.h"

#include <QGraphicsObject>

namespace mivo::editor {

// The blue colour of the canvas's selection: borders, frames and handles.
inline constexpr QRgb kCanvasSelectionBlue = 0xFF1E6FE8;
// Handles are this many screen pixels at any zoom.
inline constexpr double kCanvasHandlePixels = 34;

// A handle of the canvas: the resize square (its top-left corner rounded) or the rotate circle,
// blue with a white icon, kCanvasHandlePixels on screen. It turns with its parent and hands its
// pointer drag on.
class CanvasHandle : public QGraphicsObject {
    Q_OBJECT

  public:
    enum class Shape { resizeSquare, rotateCircle };

    CanvasHandle(Shape shape, CanvasPointerDrag::Handlers handlers, QGraphicsItem* parent);

    // Its side in canvas units is kCanvasHandlePixels divided by the scale.
    void setScale(double scale);
    double side() const { return side_; }

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

  protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    // The grab ends without a release when the pointer is taken away.
    bool sceneEvent(QEvent* event) override;

  private:
    QPainterPath outline() const;

    Shape shape_;
    CanvasPointerDrag drag_;
    double side_ = kCanvasHandlePixels;
};

} // namespace mivo::editor
