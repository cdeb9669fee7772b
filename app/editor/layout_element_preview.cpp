#include "app/editor/layout_element_preview.h"

#include "app/design/print_layout_renderer.h"
#include "app/design/print_picture.h"
#include "app/design/print_text.h"
#include "app/editor/editor_icons.h"
#include "app/editor/picture_cache.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace mivo::editor {
namespace {

using design::PrintLayoutElementType;
using design::PrintLayoutRenderer;

const QColor kMissingPicture = QColor::fromRgb(0xF3, 0xF4, 0xF6);
const QColor kMissingIcon = QColor::fromRgb(0x9C, 0xA3, 0xAF);
const QColor kQrIcon = QColor(0, 0, 0, qRound(0.87 * 255));
// In screen pixels.
constexpr double kQrIconPixels = 52;
constexpr double kImageIconPixels = 40;
constexpr double kBadgeNumberPixels = 46;
constexpr int kBadgeNumberWeight = 900;
constexpr double kBadgeShare = 0.42;

// The photo style keeps plain strings, while drawPicture takes optionals; an empty string becomes
// nullopt on the way.
std::optional<QString> given(const QString& text) {
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// Screen pixels per unit of the painter: the canvas's zoom, whatever the item's turn.
double screenScale(const QPainter& painter) {
    // The determinant is the factor by which areas grow, and its root the factor for lengths,
    // which turning doesn't change: at zoom 2 and a turn of 30 degrees it is 4, so the scale is 2.
    // A collapsed transform gives 0 and falls back to 1, as callers divide by the result.
    const double scale = std::sqrt(std::abs(painter.worldTransform().determinant()));
    return scale > 0 ? scale : 1;
}

QRectF centredSquare(const QRectF& box, double side) {
    return QRectF(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
}

} // namespace

LayoutElementPreview::LayoutElementPreview(Inputs inputs, QGraphicsItem* parent,
                                           PictureCache* pictures)
    : QGraphicsObject(parent), inputs_(std::move(inputs)),
      pictures_(pictures ? *pictures : PictureCache::shared()) {
    // The signal isn't matched against this element's own pictures, so an arrival for another
    // element repaints this one too.
    connect(&pictures_, &PictureCache::pictureArrived, this, [this] { update(); });
}

void LayoutElementPreview::setInputs(Inputs inputs) {
    // prepareGeometryChange has to run while boundingRect still gives the old size, so the sizes
    // are compared before inputs_ is replaced. A change of position or rotation leaves
    // boundingRect as it is and needs only the repaint.
    const bool resized = inputs.element.width() != inputs_.element.width() ||
                         inputs.element.height() != inputs_.element.height();
    if (resized) {
        prepareGeometryChange();
    }
    inputs_ = std::move(inputs);
    update();
}

QRectF LayoutElementPreview::boundingRect() const {
    // A negative side counts as zero, which makes the box empty and lets paint return without
    // drawing.
    return QRectF(0, 0, std::max(0.0, inputs_.element.width()),
                  std::max(0.0, inputs_.element.height()));
}

void LayoutElementPreview::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    const QRectF box = boundingRect();
    if (box.isEmpty()) {
        return;
    }
    painter->save();
    // An icon of fixed screen size can be larger than a small element: at zoom 0.5 the 52 px QR
    // icon is 104 units wide and would spill out of an 80 unit box. Intersecting keeps a clip the
    // painter already has.
    painter->setClipRect(box, Qt::IntersectClip);
    const double scale = screenScale(*painter);
    switch (inputs_.element.type()) {
    case PrintLayoutElementType::qr:
        paintQr(*painter, box, scale);
        break;
    case PrintLayoutElementType::image:
        paintImage(*painter, box, scale);
        break;
    case PrintLayoutElementType::photo:
        paintPhotoSlot(*painter, box, scale);
        break;
    }
    painter->restore();
}

// True only when a picture was drawn. With no resolver, no source or no usable image in the cache
// it draws nothing and returns false.
bool LayoutElementPreview::drawPicture(QPainter& painter, const std::optional<QString>& assetId,
                                       const std::optional<QString>& path, const QRectF& box) {
    if (!inputs_.resolveAsset) {
        return false;
    }
    const std::optional<PictureSource> source = inputs_.resolveAsset(assetId, path);
    if (!source) {
        return false;
    }
    const std::optional<QImage> image = pictures_.picture(*source);
    if (!image || image->isNull()) {
        return false;
    }
    design::drawPictureCovering(painter, *image, box, std::nullopt);
    return true;
}

void LayoutElementPreview::paintQr(QPainter& painter, const QRectF& box, double scale) {
    painter.fillRect(box, Qt::white);
    // The side is in the painter's units: at scale 2 it is 26 units, which come out as 52 px.
    paintEditorIcon(painter, EditorIcon::qrCode, centredSquare(box, kQrIconPixels / scale),
                    kQrIcon);
}

void LayoutElementPreview::paintImage(QPainter& painter, const QRectF& box, double scale) {
    const design::PrintLayoutElement& element = inputs_.element;
    if (drawPicture(painter, element.assetId(), element.assetPath(), box)) {
        return;
    }
    painter.fillRect(box, kMissingPicture);
    paintEditorIcon(painter, EditorIcon::image, centredSquare(box, kImageIconPixels / scale),
                    kMissingIcon);
}

// The order of the layers matters: background or tint first, then the badge with its number, and
// the foreground last so that it can cover the badge.
void LayoutElementPreview::paintPhotoSlot(QPainter& painter, const QRectF& box, double scale) {
    const std::int64_t number = inputs_.element.shownPhotoNumber();
    // Null when the page has no style for this number; the slot then gets the tint and no
    // foreground.
    const design::PhotoStyle* style = inputs_.layout.photoStyles().find(number);
    const QColor colour = PrintLayoutRenderer::photoSlotColor(number);
    const bool background = style && drawPicture(painter, given(style->backgroundAssetId()),
                                                 given(style->backgroundPath()), box);
    if (!background) {
        painter.fillRect(box, PrintLayoutRenderer::photoSlotTint(colour));
    }
    // The badge grows with the element, unlike the number in it: a box of 200 by 100 gets a circle
    // of 0.42 * 100 = 42 units.
    const double diameter = kBadgeShare * std::min(box.width(), box.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(centredSquare(box, diameter));
    // drawCentredText is given no position, so the origin is moved to the middle of the box. The
    // restore below undoes this before the foreground is drawn in box coordinates.
    painter.translate(box.center());
    design::drawCentredText(painter, QString::number(number), kBadgeNumberPixels / scale,
                            kBadgeNumberWeight, Qt::white);
    painter.restore();
    if (style) {
        // The result is ignored, since a missing foreground needs nothing in its place.
        drawPicture(painter, given(style->foregroundAssetId()), given(style->foregroundPath()),
                    box);
    }
}

} // namespace mivo::editor
