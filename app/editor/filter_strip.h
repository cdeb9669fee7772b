#pragma once

#include "app/design/photo_filter.h"
#include "app/design/screen_design_parts.h"
#include "app/editor/filter_sample_thumbnail.h"
#include "app/editor/filter_strip_metrics.h"

#include <QGraphicsObject>
#include <QGraphicsRectItem>
#include <QPointF>
#include <functional>
#include <vector>

namespace mivo::l10n {
class EditorLocalizations;
}

namespace mivo::editor {

class FilterStripTile;

// Everything a filter strip shows, in the order its callers know it.
struct FilterStripInputs {
    design::FilterStripDesign design;
    QString selectedId;
    FilterSamplePainter sample = paintFilterSample;
    // While on, the selected tile is veiled with a progress indicator.
    bool busy = false;
    // None makes the strip a preview: no tile reacts and nothing scrolls.
    std::function<void(const design::PhotoFilter&)> onChoice;
    // Design units to view units, for the spacing.
    double scale = 1;
    // The filters' names, in the screen's language.
    const l10n::EditorLocalizations* texts = nullptr;
};

// The row or column of photo-filter tiles of the designed result screen, filling its size from
// its origin. It keeps no selection of its own: a tap reports the filter, and the caller gives
// the new selected id back through setInputs, which keeps the tiles so that the frame fades. A
// drag along the strip scrolls it when its tiles are longer than the box; a drag beyond the
// platform's drag distance is no tap.
class FilterStrip : public QGraphicsObject {
    Q_OBJECT

  public:
    FilterStrip(FilterStripInputs inputs, QSizeF size, QGraphicsItem* parent = nullptr);
    ~FilterStrip() override;

    void setInputs(FilterStripInputs inputs);
    void setSize(QSizeF size);

    const FilterStripMetrics& metrics() const { return metrics_; }
    // How far the tiles are scrolled along the strip, in view units.
    double scrollOffset() const { return offset_; }
    std::vector<FilterStripTile*> tiles() const { return tiles_; }

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

  protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

  private:
    void rebuild();
    double gap() const;
    double contentLength() const;
    double maxOffset() const;
    void scrollTo(double offset);
    FilterStripTile* tileAt(QPointF stripPoint) const;

    FilterStripInputs inputs_;
    QSizeF size_;
    FilterStripMetrics metrics_;
    QGraphicsRectItem* content_;
    std::vector<FilterStripTile*> tiles_;
    double offset_ = 0;
    QPointF pressAt_;
    double offsetAtPress_ = 0;
    bool dragging_ = false;
};

} // namespace mivo::editor
