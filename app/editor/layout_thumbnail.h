#pragma once

#include "app/editor/layout_thumbnail_painter.h"

#include <QGraphicsObject>
#include <QSizeF>
#include <QWidget>

namespace mivo::editor {

class PictureCache;

// A layout thumbnail on a graphics stage (the guest screen's layout picker), filling its size
// from its origin. It repaints when a web picture arrives.
class LayoutThumbnail : public QGraphicsObject {
    Q_OBJECT

  public:
    // The process-wide picture cache unless another is given.
    LayoutThumbnail(LayoutThumbnailInputs inputs, QSizeF size, QGraphicsItem* parent = nullptr,
                    PictureCache* pictures = nullptr);

    void setInputs(LayoutThumbnailInputs inputs);
    void setSize(QSizeF size);

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

  private:
    LayoutThumbnailInputs inputs_;
    QSizeF size_;
    PictureCache& pictures_;
};

// A layout thumbnail in a widget (the layout chips, the library's template cards), filling it.
class LayoutThumbnailWidget : public QWidget {
    Q_OBJECT

  public:
    explicit LayoutThumbnailWidget(LayoutThumbnailInputs inputs, QWidget* parent = nullptr,
                                   PictureCache* pictures = nullptr);

    void setInputs(LayoutThumbnailInputs inputs);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    LayoutThumbnailInputs inputs_;
    PictureCache& pictures_;
};

} // namespace mivo::editor
