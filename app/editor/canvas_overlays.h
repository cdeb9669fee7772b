#pragma once

#include <QGraphicsObject>
#include <QRectF>
#include <functional>
#include <vector>

namespace mivo::editor {

class CanvasHandle;

// The frame of a multi-selection around the bounds of its turned items, with a rotate handle
// above its top edge; the frame lets the pointer through, the handle reports the pointer's angle
// about the bounds' centre on the drag's start and each update.
class CanvasGroupOverlay : public QGraphicsObject {
    Q_OBJECT

  public:
    CanvasGroupOverlay(std::function<void(double degrees)> rotate, QGraphicsItem* parent);

    void setBounds(const QRectF& bounds, double scale);
    CanvasHandle* handle() const { return handle_; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

  private:
    void rotateTo(QPointF scenePos);

    std::function<void(double)> rotate_;
    QRectF bounds_;
    double scale_ = 1;
    CanvasHandle* handle_;
};

// The snap guides across the whole canvas, in pink, 1.4 screen pixels wide; they ignore the
// pointer.
class CanvasGuides : public QGraphicsItem {
  public:
    explicit CanvasGuides(QGraphicsItem* parent);

    void setGuides(QSizeF canvasSize, std::vector<double> vertical, std::vector<double> horizontal);
    const std::vector<double>& vertical() const { return vertical_; }
    const std::vector<double>& horizontal() const { return horizontal_; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

  private:
    QSizeF canvasSize_;
    std::vector<double> vertical_;
    std::vector<double> horizontal_;
};

// The guides' colour.
inline constexpr QRgb kCanvasGuidePink = 0xFFE91E63;

} // namespace mivo::editor
