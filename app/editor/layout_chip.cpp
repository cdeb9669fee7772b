/*
 * Paints one tile from its inputs and turns a left click on it into a callback. setInputs swaps
 * the whole input set and schedules a repaint; paintEvent then works from the back forwards:
 * frame, clipped thumbnail, price badge, and last the icons and name along the lower edge. The
 * thumbnail and badge rectangles are worked out anew on each call from the widget's size and the
 * current inputs, so there is no stored geometry to keep in step. The texts are held by reference
 * and must outlive the chip, as must a picture cache that is passed in.
 */
#include "app/editor/layout_chip.h"

#include "app/design/template_price.h"
#include "app/editor/editor_icons.h"
#include "app/editor/layout_thumbnail_painter.h"
#include "app/editor/picture_cache.h"
#include "app/l10n/editor_localizations.h"
#include "app/shell/theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace mivo::editor {
namespace {

constexpr int kWidth = 108;
constexpr int kHeight = 84;
constexpr double kRadius = 10;
constexpr double kPadding = 6;
constexpr double kNameRow = 16;
constexpr double kNameGap = 4;
constexpr double kStarPixels = 14;
constexpr double kScissorsPixels = 13;
constexpr double kBadgeInset = 2;
const QColor kAmber = QColor(0xFF, 0xC1, 0x07);

QFont nameFont() {
    return shell::themeFont(12, QFont::Bold);
}

QFont badgeFont() {
    return shell::themeFont(10, QFont::Bold);
}

} // namespace

LayoutChip::LayoutChip(Inputs inputs, const l10n::EditorLocalizations& texts, QWidget* parent,
                       PictureCache* pictures)
    : QWidget(parent), inputs_(std::move(inputs)), texts_(texts),
      pictures_(pictures ? *pictures : PictureCache::shared()) {
    setObjectName(QStringLiteral("layoutChip-") + inputs_.layout.id());
    setFixedSize(kWidth, kHeight);
    setCursor(Qt::PointingHandCursor);
}

void LayoutChip::setInputs(Inputs inputs) {
    inputs_ = std::move(inputs);
    update();
}

QRectF LayoutChip::thumbnailRect() const {
    // At the fixed size of 108 by 84 this starts at (6, 6) and is 108 - 12 = 96 wide and 84 - 12 -
    // 16 - 4 = 52 high.
    return QRectF(kPadding, kPadding, width() - 2 * kPadding,
                  height() - 2 * kPadding - kNameRow - kNameGap);
}

// An empty string means no badge, and priceBadgeRect passes that on as an empty rectangle. Only a
// missing price counts as none: a price of zero is still formatted.
QString LayoutChip::priceTag() const {
    const std::optional<std::int64_t>& price = inputs_.layout.priceMinor();
    if (!inputs_.showPrice || !price) {
        return {};
    }
    return texts_.templatePriceTag(design::formatTemplatePrice(*price));
}

QRectF LayoutChip::priceBadgeRect() const {
    const QString tag = priceTag();
    if (tag.isEmpty()) {
        return {};
    }
    // Measured in the font that paintEvent draws the tag with. The extra 8 and 2 leave 4 px at
    // either side of the centred text and 1 px above and below it.
    const QFontMetricsF metrics(badgeFont());
    const QSizeF size(metrics.horizontalAdvance(tag) + 8, metrics.height() + 2);
    const QRectF thumb = thumbnailRect();
    // The right edge is the fixed one, at 6 + 96 - 2 = 100, so a longer tag grows to the left.
    return QRectF(QPointF(thumb.right() - kBadgeInset - size.width(), thumb.top() + kBadgeInset),
                  size);
}

void LayoutChip::paintEvent(QPaintEvent*) {
    const shell::ThemeColors& colors = shell::themeColors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const double border = inputs_.isEditing ? 2.5 : 1;
    // A pen paints half its width on either side of the outline. Pulling the rectangle in by that
    // half, 1.25 px while editing, keeps the whole stroke inside the widget.
    const QRectF tile = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    painter.setPen(QPen(inputs_.isEditing ? colors.primary : colors.outlineVariant, border));
    painter.setBrush(colors.surfaceContainerHighest);
    painter.drawRoundedRect(tile, kRadius, kRadius);

    const QRectF thumb = thumbnailRect();
    LayoutThumbnailInputs thumbnail;
    thumbnail.page = inputs_.layout.layout();
    thumbnail.resolver = inputs_.resolveAsset;
    // An empty resolver can't be called, so the tile picture then stays unset. Empty strings are
    // handed over as nullopt, which tells the resolver that the id or path is not given.
    if (inputs_.resolveAsset) {
        const QString& assetId = inputs_.layout.tileImageAssetId();
        const QString& path = inputs_.layout.tileImagePath();
        thumbnail.tileImage =
            inputs_.resolveAsset(assetId.isEmpty() ? std::nullopt : std::optional(assetId),
                                 path.isEmpty() ? std::nullopt : std::optional(path));
    }
    thumbnail.background = Qt::white;
    // The rounded clip must end with the thumbnail, or the icons and the name below it would be
    // cut away.
    painter.save();
    QPainterPath clip;
    clip.addRoundedRect(thumb, 6, 6);
    painter.setClipPath(clip);
    paintLayoutThumbnail(painter, thumb, thumbnail, pictures_);
    painter.restore();

    if (const QRectF badge = priceBadgeRect(); !badge.isEmpty()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors.primary);
        painter.drawRoundedRect(badge, 4, 4);
        painter.setPen(colors.onPrimary);
        painter.setFont(badgeFont());
        painter.drawText(badge, Qt::AlignCenter, priceTag());
    }

    // The row's top is 84 - 6 - 16 = 62, 4 px below the thumbnail. Each icon drawn moves its left
    // edge on, so the name gets what is left: with both icons 96 - 16 - 15 = 65 px.
    QRectF row(kPadding, height() - kPadding - kNameRow, width() - 2 * kPadding, kNameRow);
    if (inputs_.isDefault) {
        paintEditorIcon(
            painter, EditorIcon::star,
            QRectF(row.left(), row.center().y() - kStarPixels / 2, kStarPixels, kStarPixels),
            kAmber);
        row.setLeft(row.left() + kStarPixels + 2);
    }
    if (inputs_.layout.cutPaper()) {
        paintEditorIcon(painter, EditorIcon::scissors,
                        QRectF(row.left(), row.center().y() - kScissorsPixels / 2, kScissorsPixels,
                               kScissorsPixels),
                        colors.primary);
        row.setLeft(row.left() + kScissorsPixels + 2);
    }
    const QString name =
        inputs_.layout.name().isEmpty() ? texts_.untitledLayout() : inputs_.layout.name();
    painter.setFont(nameFont());
    painter.setPen(colors.onSurface);
    painter.drawText(row, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(nameFont()).elidedText(name, Qt::ElideRight, row.width()));
}

// A press of another button stays unaccepted and goes on to the parent widget.
void LayoutChip::mousePressEvent(QMouseEvent* event) {
    // Taken, so that the release comes here too.
    event->setAccepted(event->button() == Qt::LeftButton);
}

void LayoutChip::mouseReleaseEvent(QMouseEvent* event) {
    // The widget that took the press also gets a release outside its bounds, so dragging off the
    // chip before letting go cancels the tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        inputs_.onTap) {
        // The callback may lead to setInputs, which replaces the stored function while it runs;
        // the copy keeps the running one alive.
        const auto onTap = inputs_.onTap;
        onTap();
    }
}

} // namespace mivo::editor
