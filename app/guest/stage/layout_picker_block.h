#pragma once

#include "app/design/print_layout_set.h"
#include "app/design/screen_design_parts.h"
#include "app/guest/stage/designed_item.h"
#include "app/guest/stage/layout_picker_geometry.h"
#include "app/guest/stage/picker_drag.h"

#include <QEasingCurve>
#include <QVariantAnimation>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace mivo::editor {
class PictureCache;
}

namespace mivo::guest {

class LayoutPickerTile;

// What the start screen's layout picker shows.
struct LayoutPickerInputs {
    design::LayoutPickerDesign design;
    // Its guest layouts are the tiles, in set order.
    design::PrintLayoutSet layouts = design::PrintLayoutSet::defaultSet();
    // A layout's price in minor units, or none; no function shows no prices.
    std::function<std::optional<std::int64_t>(const design::NamedPrintLayout&)> priceFor;
    QString selectedId;
    // Called with the tapped tile's layout id; the guest screen decides what it means.
    std::function<void(const QString&)> onSelect;
    // The guest's language, for the prices' format.
    QString localeName = QStringLiteral("cs");
    // The process-wide picture cache unless another is given.
    editor::PictureCache* pictures = nullptr;
};

// The guest's choice of print layout: one tile per guest layout, shaped like its page. A row or
// a column when the tiles fit (a column shrinks to fit); a horizontal row that does not fit
// becomes an endless carousel of three copies of the tiles that fades out at both ends, keeps
// its view in the middle copy, scrolls by dragging and steps tile by tile with its arrows
// ("layout-arrow-left", "layout-arrow-right"). The carousel is centred on the selected tile once
// per set of offered layouts: a tap alone does not move it, so the tile under the finger stays
// there. Kept by the stage from build to build (see content), so the scroll position and the
// centring survive the guest screen's rebuilds.
class LayoutPickerBlock final : public DesignedItem {
    Q_OBJECT

  public:
    LayoutPickerBlock(LayoutPickerInputs inputs, QSizeF size, QGraphicsItem* parent = nullptr);
    ~LayoutPickerBlock() override;

    static DesignedContent content(LayoutPickerInputs inputs);

    void setInputs(LayoutPickerInputs inputs, QSizeF size);

    const LayoutPickerGeometry& geometry() const { return geometry_; }
    // Where the tiles start, below the label, and their area.
    QRectF tileArea() const { return tileArea_; }
    // The carousel's scroll position (0 without a carousel).
    double scrollPosition() const { return position_; }
    // Every tile; a carousel has three per layout, the middle copy from n to 2n − 1.
    const std::vector<LayoutPickerTile*>& tiles() const { return tiles_; }
    // The tile of the layout that is visible and most centred, or none.
    LayoutPickerTile* shownTile(const QString& layoutId) const;
    QGraphicsObject* arrow(int direction) const;

    // An arrow's step: the next (+1) or previous (−1) tile's start to the left edge in 260 ms.
    void step(int direction);
    // Moves the carousel to the position, kept within the middle copy.
    void scrollTo(double position);

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

  protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

  private:
    class Arrow;

    void build();
    void buildTiles(const std::vector<design::NamedPrintLayout>& layouts);
    void placeContent();
    void setFade(bool on);
    LayoutPickerTile* tileAt(QPointF blockPoint) const;

    LayoutPickerInputs inputs_;
    QString offeredIds_;
    QRectF tileArea_;
    LayoutPickerGeometry geometry_;
    bool centred_ = false;
    double position_ = 0;
    QGraphicsRectItem* viewport_;
    QGraphicsRectItem* content_;
    std::vector<LayoutPickerTile*> tiles_;
    Arrow* left_ = nullptr;
    Arrow* right_ = nullptr;
    QVariantAnimation stepMove_;
    double stepFrom_ = 0;
    double stepTo_ = 0;
    PickerDrag drag_;
};

} // namespace mivo::guest
