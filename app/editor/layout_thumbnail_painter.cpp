/*
 * Paints a layout miniature in one pass: ground, then either the tile picture or the page scaled
 * to fit, with its elements from low to high zIndex. PagePainter draws the elements in page
 * coordinates under the transform set by paintLayoutThumbnail. Pictures go through the inputs'
 * resolver to a source and from there through the cache, and a false from drawPicture at either
 * stage leads to a fallback. Nothing waits for a picture, so a later paint is what shows one that
 * was not ready.
 */
#include "app/editor/layout_thumbnail_painter.h"

#include "app/design/print_layout_renderer.h"
#include "app/design/print_picture.h"
#include "app/design/print_text.h"
#include "app/editor/picture_cache.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <array>

namespace mivo::editor {
namespace {

using design::PrintLayoutElement;
using design::PrintLayoutElementType;
using design::PrintLayoutRenderer;

const QColor kMissingPicture = QColor::fromRgb(243, 244, 246);
// The QR placeholder: a symbol of nominal size 64 inset by 8 in a white box, in black at 87 %.
constexpr double kQrSymbol = 64;
constexpr double kQrInset = 8;
// Alpha is qRound(221.85) = 222, so on the white box the ink comes out as grey 33.
const QColor kQrInk = QColor(0, 0, 0, qRound(0.87 * 255));
// The number badge of a photo slot: a circle of nominal size 120 whose number fills the centre
// left by an inset of 40, fitted into 42 % of the slot's width and height.
constexpr double kBadge = 120;
constexpr double kBadgeInset = 40;
constexpr double kBadgeShare = 0.42;
constexpr int kBadgeWeight = 900;

// Turns an empty style string into "none", so that the resolver is not asked for a picture with an
// empty id or path.
std::optional<QString> given(const QString& text) {
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// Holds references only: the painter, inputs and cache must outlive it, which holds for the one
// made on the stack of each paintLayoutThumbnail call.
class PagePainter {
  public:
    PagePainter(QPainter& painter, const LayoutThumbnailInputs& inputs, PictureCache& pictures)
        : painter_(painter), inputs_(inputs), pictures_(pictures) {}

    // Draws the picture covering the box; false when it cannot be had.
    bool drawPicture(const std::optional<QString>& assetId, const std::optional<QString>& path,
                     const QRectF& box) {
        if (!inputs_.resolver) {
            return false;
        }
        const std::optional<PictureSource> source = inputs_.resolver(assetId, path);
        return source && drawPicture(*source, box);
    }

    bool drawPicture(const PictureSource& source, const QRectF& box) {
        const std::optional<QImage> image = pictures_.picture(source);
        // An absent image and a null one count alike as not to be had, leaving the choice of
        // fallback to the caller.
        if (!image || image->isNull()) {
            return false;
        }
        design::drawPictureCovering(painter_, *image, box, std::nullopt);
        return true;
    }

    void drawElement(const PrintLayoutElement& element) {
        const QRectF box(-element.width() / 2, -element.height() / 2, element.width(),
                         element.height());
        painter_.save();
        // The origin moves to the element's centre before turning, and box is centred on that
        // origin, so the rotation is about the centre. With x 600 and width 600 the origin lands
        // on 900 and the box runs from -300 to 300.
        painter_.translate(element.x() + element.width() / 2, element.y() + element.height() / 2);
        if (element.rotation() != 0) {
            painter_.rotate(element.rotation());
        }
        switch (element.type()) {
        case PrintLayoutElementType::qr:
            drawQr(box);
            break;
        case PrintLayoutElementType::image:
            if (!drawPicture(element.assetId(), element.assetPath(), box)) {
                painter_.fillRect(box, kMissingPicture);
            }
            break;
        case PrintLayoutElementType::photo:
            drawPhotoSlot(element, box);
            break;
        }
        painter_.restore();
    }

  private:
    // Scales a square of nominal side into the middle of the area, keeping it square.
    void fitSquare(const QRectF& area, double nominal) {
        // The shorter side decides, so a wide or tall area leaves room at both ends instead of
        // stretching the square. The caller must save and restore the painter, and afterwards
        // draws around (0, 0).
        const double scale = std::min(area.width(), area.height()) / nominal;
        painter_.translate(area.center());
        painter_.scale(scale, scale);
    }

    void drawQr(const QRectF& box) {
        painter_.fillRect(box, Qt::white);
        painter_.save();
        // The nominal side is 80, so in a 200 x 200 box the scale is 2.5: the symbol is 160 wide
        // with 20 left on each side.
        fitSquare(box, kQrSymbol + 2 * kQrInset);
        // The symbol on a grid of 24: three finder squares and a scatter of modules.
        const double unit = kQrSymbol / 24;
        painter_.translate(-kQrSymbol / 2, -kQrSymbol / 2);
        painter_.scale(unit, unit);
        QPainterPath symbol;
        // With this rule the inner 4 x 4 square cuts a hole into the 8 x 8 one, leaving a ring 2
        // units thick. Overlapping shapes would cancel out, so the modules below may touch but not
        // overlap each other or the finder squares.
        symbol.setFillRule(Qt::OddEvenFill);
        for (const QPointF corner : {QPointF(3, 3), QPointF(3, 13), QPointF(13, 3)}) {
            symbol.addRect(QRectF(corner, QSizeF(8, 8)));
            symbol.addRect(QRectF(corner + QPointF(2, 2), QSizeF(4, 4)));
        }
        static constexpr std::array<std::array<int, 2>, 8> modules{
            {{13, 13}, {15, 15}, {13, 17}, {15, 19}, {17, 17}, {17, 13}, {19, 15}, {19, 19}}};
        for (const auto& [x, y] : modules) {
            symbol.addRect(QRectF(x, y, 2, 2));
        }
        painter_.fillPath(symbol, kQrInk);
        painter_.restore();
    }

    void drawPhotoSlot(const PrintLayoutElement& element, const QRectF& box) {
        const std::int64_t number = element.shownPhotoNumber();
        const design::PhotoStyle* style = inputs_.page.photoStyles().find(number);
        const QColor color = PrintLayoutRenderer::photoSlotColor(number);
        // Without a style, or when its background cannot be had, the slot gets the tint instead.
        // The order is ground, badge, foreground, so a frame picture can lie over the number.
        const bool background = style && drawPicture(given(style->backgroundAssetId()),
                                                     given(style->backgroundPath()), box);
        if (!background) {
            painter_.fillRect(box, PrintLayoutRenderer::photoSlotTint(color));
        }
        drawBadge(box, number, color);
        if (style) {
            // The result is ignored on purpose: a missing foreground simply leaves the ground and
            // badge visible.
            drawPicture(given(style->foregroundAssetId()), given(style->foregroundPath()), box);
        }
    }

    void drawBadge(const QRectF& box, std::int64_t number, const QColor& color) {
        const QSizeF area(kBadgeShare * box.width(), kBadgeShare * box.height());
        // A slot without extent would give a scale of zero, which cannot be inverted.
        if (area.isEmpty()) {
            return;
        }
        painter_.save();
        fitSquare(QRectF(box.center() - QPointF(area.width() / 2, area.height() / 2), area),
                  kBadge);
        painter_.setRenderHint(QPainter::Antialiasing, true);
        painter_.setPen(Qt::NoPen);
        painter_.setBrush(color);
        painter_.drawEllipse(QPointF(0, 0), kBadge / 2, kBadge / 2);
        // The number fills the inner square, one digit or several.
        const QString text = QString::number(number);
        const double inner = kBadge - 2 * kBadgeInset;
        // Each digit is taken as 0.6 of the font size wide. One digit gets the full 40, since the
        // divisor is at least 1; two get 40 / 1.2 = 33.3 and three 40 / 1.8 = 22.2.
        const double pixelSize = inner / std::max<double>(1, 0.6 * double(text.size()));
        design::drawCentredText(painter_, text, std::min(inner, pixelSize), kBadgeWeight,
                                Qt::white);
        painter_.restore();
    }

    QPainter& painter_;
    const LayoutThumbnailInputs& inputs_;
    PictureCache& pictures_;
};

} // namespace

void paintLayoutThumbnail(QPainter& painter, const QRectF& box, const LayoutThumbnailInputs& inputs,
                          PictureCache& pictures) {
    if (box.isEmpty()) {
        return;
    }
    painter.save();
    // Rotated pictures and the badge get smooth edges; the fills fall on whole pixels anyway.
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Intersecting keeps any clip the caller has already set, here and for the page below.
    painter.setClipRect(box, Qt::IntersectClip);
    painter.fillRect(box, inputs.background);
    PagePainter page(painter, inputs, pictures);
    if (inputs.tileImage) {
        // Clear parts of a tile picture show white rather than the background colour. If the tile
        // cannot be drawn, the background is painted over this white again before the page is
        // drawn.
        painter.fillRect(box, Qt::white);
        if (page.drawPicture(*inputs.tileImage, box)) {
            painter.restore();
            return;
        }
        painter.fillRect(box, inputs.background);
    }
    const double width = inputs.page.width();
    const double height = inputs.page.height();
    if (width > 0 && height > 0) {
        // The smaller ratio makes the whole page fit. An 1800 x 1200 page in a 300 x 300 box gets
        // min(1/6, 1/4) = 1/6, so it is 300 x 200 with 50 pixels of background above and below.
        const double scale = std::min(box.width() / width, box.height() / height);
        painter.translate(box.center());
        painter.scale(scale, scale);
        painter.translate(-width / 2, -height / 2);
        painter.setClipRect(QRectF(0, 0, width, height), Qt::IntersectClip);
        painter.fillRect(QRectF(0, 0, width, height), Qt::white);
        // A copy, because the inputs are const and keep their list order; the stable sort relies
        // on that order for equal zIndex.
        std::vector<PrintLayoutElement> elements = inputs.page.elements();
        std::stable_sort(elements.begin(), elements.end(),
                         [](const PrintLayoutElement& a, const PrintLayoutElement& b) {
                             return a.zIndex() < b.zIndex();
                         });
        for (const PrintLayoutElement& element : elements) {
            page.drawElement(element);
        }
    }
    painter.restore();
}

} // namespace mivo::editor
