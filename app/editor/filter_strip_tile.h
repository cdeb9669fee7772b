#pragma once

#include "app/design/photo_filter.h"
#include "app/editor/filter_sample_thumbnail.h"
#include "app/editor/filter_strip_metrics.h"

#include <QColor>
#include <QGraphicsObject>
#include <QVariantAnimation>

namespace mivo::editor {

// How a tile looks; the strip gives every tile the same but the selection and the veil.
struct FilterStripTileLook {
    FilterStripMetrics metrics;
    QColor selectionColor;
    QColor textColor;
    QString label;
    bool selected = false;
    bool veiled = false; // selected while the strip is busy
    bool button = false; // the strip has a choice callback
};

// One filter of a strip: the picture frame with the sample, the gap and the name. It carries,
// for tests, the tour and accessibility, the object name "photo-filter-<id>", the filter's name
// and its selected state. Taps are the strip's: a tile takes no mouse button itself.
class FilterStripTile : public QGraphicsObject {
    Q_OBJECT
    Q_PROPERTY(QString filterName READ filterName)
    Q_PROPERTY(bool selected READ isSelected)
    Q_PROPERTY(bool button READ isButton)
    Q_PROPERTY(bool veiled READ isVeiled)

  public:
    FilterStripTile(design::PhotoFilter filter, FilterSamplePainter sample,
                    FilterStripTileLook look, QGraphicsItem* parent);

    const design::PhotoFilter& filter() const { return filter_; }
    QString filterName() const { return look_.label; }
    bool isSelected() const { return look_.selected; }
    bool isButton() const { return look_.button; }
    bool isVeiled() const { return look_.veiled; }

    // A change of selection fades the frame in or out over 150 ms.
    void setLook(FilterStripTileLook look);
    void setSample(FilterSamplePainter sample);

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

  private:
    void paintVeil(QPainter& painter, const QRectF& content) const;
    void paintLabel(QPainter& painter) const;
    void followVeil();

    design::PhotoFilter filter_;
    FilterSamplePainter sample_;
    FilterStripTileLook look_;
    double frameShown_ = 0; // 0 transparent, 1 the full selection colour
    QVariantAnimation frameFade_;
    QVariantAnimation spinner_;
};

} // namespace mivo::editor
