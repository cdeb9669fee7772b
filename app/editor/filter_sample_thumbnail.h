#pragma once

#include "app/design/photo_filter.h"

#include <QGraphicsObject>
#include <QSizeF>
#include <QWidget>
#include <functional>

class QPainter;

namespace mivo::editor {

// Paints what a filter tile shows inside its frame, for one filter into the box. The guest screen
// paints a thumbnail of the guest's photo; the editor paints the fixed sample.
using FilterSamplePainter =
    std::function<void(QPainter& painter, const QRectF& box, const design::PhotoFilter& filter)>;

// The fixed sample picture through a filter: three bands top to bottom in the proportions
// 1 : 2 : 1 (sky, skin, foliage), opaque, filling the box. "original" shows them as they are,
// every other filter through its colour matrix, worked out once per filter and kept.
void paintFilterSample(QPainter& painter, const QRectF& box, const design::PhotoFilter& filter);

// The sample on a graphics stage, filling its size from its origin.
class FilterSampleThumbnail : public QGraphicsObject {
    Q_OBJECT

  public:
    FilterSampleThumbnail(design::PhotoFilter filter, QSizeF size, QGraphicsItem* parent = nullptr);

    void setSize(QSizeF size);
    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

  private:
    design::PhotoFilter filter_;
    QSizeF size_;
};

// The sample in a widget (the screen editor's filter list), filling the widget.
class FilterSampleThumbnailWidget : public QWidget {
    Q_OBJECT

  public:
    explicit FilterSampleThumbnailWidget(design::PhotoFilter filter, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    design::PhotoFilter filter_;
};

} // namespace mivo::editor
