#pragma once

#include <QGraphicsObject>
#include <QSizeF>
#include <functional>
#include <memory>

namespace mivo::guest {

class StageMedia;

// What a stage element draws, made by the stage at each build for the element's box size (canvas
// units). The item fills its size from its origin; the stage places, stacks and rotates it.
using DesignedContent =
    std::function<std::unique_ptr<QGraphicsObject>(QSizeF size, StageMedia& media)>;

// The base of the designed items: a box of a fixed size that paints in canvas units.
class DesignedItem : public QGraphicsObject {
    Q_OBJECT

  public:
    explicit DesignedItem(QSizeF size, QGraphicsItem* parent = nullptr)
        : QGraphicsObject(parent), size_(size) {}

    QSizeF size() const { return size_; }
    QRectF boundingRect() const override { return {QPointF(0, 0), size_}; }

  protected:
    // For an item the stage keeps from build to build, whose box may change.
    void setSize(QSizeF size) {
        if (size != size_) {
            prepareGeometryChange();
            size_ = size;
        }
    }

  private:
    QSizeF size_;
};

} // namespace mivo::guest
