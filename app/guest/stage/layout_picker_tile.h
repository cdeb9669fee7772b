#pragma once

#include "app/design/named_print_layout.h"
#include "app/guest/stage/designed_item.h"

#include <QColor>
#include <QVariantAnimation>
#include <cstdint>
#include <functional>
#include <optional>

namespace mivo::editor {
class LayoutThumbnail;
class PictureCache;
} // namespace mivo::editor

namespace mivo::guest {

// What one tile of the layout picker shows.
struct LayoutPickerTileInputs {
    design::NamedPrintLayout layout;
    // Minor units; none shows no price line.
    std::optional<std::int64_t> priceMinor;
    bool selected = false;
    QColor selectedColour;
    QColor nameColour;
    std::function<void()> onTap;
    // The guest's language, for the price's format ("cs", "en", ...).
    QString localeName;
};

// One print layout the guest may choose: a white card with the page's miniature (or its tile
// picture), its frame showing the selection, and under it the layout's name and its price. The
// picker passes taps on; a tile takes no mouse button itself, so the carousel can be dragged over
// it. Object name "layout-tile-<id>".
class LayoutPickerTile final : public DesignedItem {
    Q_OBJECT
    Q_PROPERTY(QString layoutId READ layoutId)
    Q_PROPERTY(bool selected READ isSelected)
    Q_PROPERTY(QString priceText READ priceText)

  public:
    LayoutPickerTile(LayoutPickerTileInputs inputs, QSizeF size, QGraphicsItem* parent = nullptr,
                     editor::PictureCache* pictures = nullptr);

    QString layoutId() const { return inputs_.layout.id(); }
    bool isSelected() const { return inputs_.selected; }
    // The price line as shown, or empty.
    QString priceText() const;
    // The card above the name, in the tile's units.
    QRectF cardRect() const;

    // A change of selection moves the frame over 120 ms.
    void setInputs(LayoutPickerTileInputs inputs);
    void tap() const;
    void resize(QSizeF size);
    // How far the selected tile's glow reaches beyond its box.
    static double glowReach();

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

  private:
    void placeCard();
    double textHeight() const;

    LayoutPickerTileInputs inputs_;
    editor::PictureCache& pictures_;
    QGraphicsPathItem* cardClip_;
    editor::LayoutThumbnail* thumbnail_;
    double selectedShown_ = 0; // 0 the plain frame, 1 the selection's frame and glow
    QVariantAnimation selectionMove_;
};

} // namespace mivo::guest
