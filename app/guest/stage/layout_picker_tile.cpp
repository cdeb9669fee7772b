/*
 * Draws one tile of the layout picker and keeps its child items in step with the selection.
 * setInputs hands the page to the thumbnail and, when the selection changed, starts an animation
 * that moves selectedShown_ between 0 and 1. That value drives the frame's width in placeCard, and
 * its width, colour and glow in paint. Both take the card from cardRect, which gets the height
 * textHeight leaves, so textHeight and paint must lay the text out alike.
 */
#include "app/guest/stage/layout_picker_tile.h"

#include "app/editor/layout_thumbnail.h"
#include "app/editor/picture_cache.h"
#include "app/guest/stage/designed_painting.h"
#include "app/guest/stage/designed_values.h"
#include "app/guest/stage/layout_picker_geometry.h"
#include "app/guest/stage/picker_text.h"
#include "app/payments/payment_price_text.h"

#include <QGraphicsPathItem>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <algorithm>
#include <cmath>

namespace mivo::guest {
namespace {

constexpr double kCardRadius = 12;
constexpr double kPlainBorder = 3;
constexpr double kSelectedBorder = 9;
constexpr double kPlainBorderOpacity = 0.3;
constexpr double kGlowOpacity = 0.7;
constexpr double kGlowBlur = 22;
constexpr double kGlowSpread = 1;
constexpr int kSelectionMs = 120;
constexpr double kLineHeight = 1.15;
constexpr double kPriceShare = 0.9;
constexpr int kBold = 700;
constexpr int kSemiBold = 600;

// A soft light around the card: layers that reach further out the fainter they add up, as a
// blurred shadow spread by one unit looks.
void paintGlow(QPainter& painter, const QRectF& card, QColor colour, double strength) {
    if (strength <= 0) {
        return;
    }
    constexpr int kLayers = 12;
    painter.save();
    painter.setPen(Qt::NoPen);
    // Together about half the strength next to the card, as a blur's edge has.
    const QColor layer = withOpacity(colour, strength * 0.6 / kLayers);
    // Reaches run from 23 down to about 2.8. At strength 0.7 each layer has opacity 0.035, and
    // where all twelve overlap they add up to 1 − 0.965^12, about 0.35.
    for (int i = kLayers; i >= 1; --i) {
        const double reach = kGlowSpread + kGlowBlur * i / kLayers;
        painter.fillPath(
            roundedPath(card.adjusted(-reach, -reach, reach, reach), kCardRadius + reach), layer);
    }
    painter.restore();
}

} // namespace

// The cache is held by reference, so one passed in must outlive the tile; null picks the shared
// one.
LayoutPickerTile::LayoutPickerTile(LayoutPickerTileInputs inputs, QSizeF size,
                                   QGraphicsItem* parent, editor::PictureCache* pictures)
    : DesignedItem(size, parent), inputs_(std::move(inputs)),
      pictures_(pictures ? *pictures : editor::PictureCache::shared()),
      cardClip_(new QGraphicsPathItem(this)),
      thumbnail_(new editor::LayoutThumbnail({}, {}, cardClip_, &pictures_)) {
    setObjectName(QStringLiteral("layout-tile-") + inputs_.layout.id());
    setAcceptedMouseButtons(Qt::NoButton);
    cardClip_->setPen(QPen(Qt::NoPen));
    cardClip_->setFlag(ItemClipsChildrenToShape, true);
    cardClip_->setAcceptedMouseButtons(Qt::NoButton);
    thumbnail_->setAcceptedMouseButtons(Qt::NoButton);
    // Set directly, so a tile created selected has its full frame at once; setInputs below
    // compares inputs_ with itself and starts no animation.
    selectedShown_ = inputs_.selected ? 1 : 0;
    selectionMove_.setDuration(kSelectionMs);
    // Repainting alone would leave the thumbnail behind: it is a separate item that placeCard must
    // move at each step.
    connect(&selectionMove_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        selectedShown_ = value.toDouble();
        placeCard();
        update();
    });
    setInputs(inputs_);
}

void LayoutPickerTile::setInputs(LayoutPickerTileInputs inputs) {
    // Compared before the old selection is overwritten.
    const bool moved = inputs.selected != inputs_.selected;
    inputs_ = std::move(inputs);
    setObjectName(QStringLiteral("layout-tile-") + inputs_.layout.id());
    editor::LayoutThumbnailInputs thumbnail;
    thumbnail.page = inputs_.layout.layout();
    thumbnail.tileImage = guestAssetImage(inputs_.layout.tileImagePath());
    // The picker shows the pictures that are on this booth, whatever asset they came from.
    thumbnail.resolver = [](const std::optional<QString>&, const std::optional<QString>& path) {
        return guestAssetImage(path);
    };
    thumbnail_->setInputs(std::move(thumbnail));
    if (moved) {
        selectionMove_.stop();
        // Starts from what is shown, so a change midway doesn't jump: deselected at 0.4, the tile
        // goes from 0.4 to 0.
        selectionMove_.setStartValue(selectedShown_);
        selectionMove_.setEndValue(inputs_.selected ? 1.0 : 0.0);
        selectionMove_.start();
    }
    // Needed without a selection change too, as another name or price can change the text's height
    // and so the card's.
    placeCard();
    update();
}

void LayoutPickerTile::resize(QSizeF size) {
    setSize(size);
    placeCard();
}

void LayoutPickerTile::tap() const {
    if (inputs_.onTap) {
        inputs_.onTap();
    }
}

// A price of 0 still gets its line; only an absent one gives an empty string.
QString LayoutPickerTile::priceText() const {
    return inputs_.priceMinor ? payments::paymentPriceText(inputs_.localeName, *inputs_.priceMinor)
                              : QString();
}

// For a tile 200 high with a one-line name in an 18-pixel font and no price: 8 + 1.15 × 18 + 2 =
// 30.7, leaving a card of 169.3.
double LayoutPickerTile::textHeight() const {
    const double h = size().height();
    const LayoutTileText text = layoutTileText(h);
    const QFont nameFont = designedFont(text.fontSize, kBold);
    // A price takes the place of the name's second line; paint uses the same limit.
    const int maxLines = inputs_.priceMinor ? 1 : 2;
    const auto lines =
        double(clampedLines(inputs_.layout.name(), nameFont, size().width(), maxLines).size());
    double height = text.above + lines * kLineHeight * nameFont.pixelSize() + text.below;
    if (inputs_.priceMinor) {
        height += kLineHeight * designedFont(kPriceShare * text.fontSize, kSemiBold).pixelSize();
    }
    return height;
}

QRectF LayoutPickerTile::cardRect() const {
    // A tile too low for its text gets a card of height 0, not a negative one.
    const double cardHeight = std::max(0.0, size().height() - textHeight());
    return {0, 0, size().width(), cardHeight};
}

void LayoutPickerTile::placeCard() {
    // The page sits inside the frame, so a wider frame narrows it.
    const double border = kPlainBorder + (kSelectedBorder - kPlainBorder) * selectedShown_;
    const QRectF inner = cardRect().adjusted(border, border, -border, -border);
    // Taking the border off the radius keeps the inner corners concentric with the outer: 9 for
    // the plain frame, 3 for the selected.
    cardClip_->setPath(roundedPath(inner, std::max(0.0, kCardRadius - border)));
    thumbnail_->setPos(inner.topLeft());
    // A card smaller than twice the border would otherwise give the thumbnail a negative size.
    thumbnail_->setSize(inner.size().expandedTo(QSizeF(0, 0)));
}

double LayoutPickerTile::glowReach() {
    return kGlowSpread + kGlowBlur + 1;
}

QRectF LayoutPickerTile::boundingRect() const {
    // The glow is painted outside the tile's box, so the scene must know of that area to repaint
    // it.
    const double reach = glowReach();
    return DesignedItem::boundingRect().adjusted(-reach, -reach, reach, reach);
}

void LayoutPickerTile::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF card = cardRect();
    // The glow comes first because its layers also fill the card's own area, which the frame and
    // the white then cover.
    paintGlow(*painter, card, inputs_.selectedColour, kGlowOpacity * selectedShown_);
    const QColor frame = mixedColour(withOpacity(Qt::white, kPlainBorderOpacity),
                                     inputs_.selectedColour, selectedShown_);
    painter->fillPath(roundedPath(card, kCardRadius), frame);
    const double border = kPlainBorder + (kSelectedBorder - kPlainBorder) * selectedShown_;
    const QRectF inner = card.adjusted(border, border, -border, -border);
    // Leaves only a ring of the frame colour; the thumbnail, a child item, is drawn over this
    // white.
    painter->fillPath(roundedPath(inner, std::max(0.0, kCardRadius - border)), Qt::white);

    const LayoutTileText text = layoutTileText(size().height());
    const QFont nameFont = designedFont(text.fontSize, kBold);
    const QStringList lines =
        clampedLines(inputs_.layout.name(), nameFont, size().width(), inputs_.priceMinor ? 1 : 2);
    const double nameTop = card.bottom() + text.above;
    paintCentredLines(*painter, lines, nameFont, kLineHeight, QRectF(0, nameTop, size().width(), 0),
                      inputs_.nameColour);
    if (inputs_.priceMinor) {
        const QFont priceFont = designedFont(kPriceShare * text.fontSize, kSemiBold);
        const double priceTop =
            nameTop + double(lines.size()) * kLineHeight * nameFont.pixelSize() + text.below;
        paintCentredLines(*painter, {priceText()}, priceFont, kLineHeight,
                          QRectF(0, priceTop, size().width(), 0), inputs_.nameColour);
    }
}

} // namespace mivo::guest
