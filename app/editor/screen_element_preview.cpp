#include "app/editor/screen_element_preview.h"

#include "app/design/print_picture.h"
#include "app/editor/editor_icons.h"
#include "app/editor/filter_strip.h"
#include "app/editor/hex_color.h"
#include "app/editor/looping_video.h"
#include "app/editor/picture_cache.h"

#include <QFileInfo>
#include <QPainter>
#include <QUrl>
#include <algorithm>
#include <cmath>

namespace mivo::editor {
namespace {

using Kind = ScreenElementKind;

constexpr double kFilmIconPixels = 32;
// The number in each name is the opacity in percent: 138 of 255 is about 54 %, 61 of 255 about 24
// %.
const QColor kWhite54 = QColor(255, 255, 255, 138);
const QColor kWhite70 = QColor(255, 255, 255, 179);
const QColor kWhite38 = QColor(255, 255, 255, 97);
const QColor kWhite24 = QColor(255, 255, 255, 61);
const QColor kDefaultSelected = QColor(0x25, 0x63, 0xEB);

// Screen pixels per design unit where the painter draws now.
double screenScale(const QPainter& painter) {
    // The determinant is the area factor, so its root is the length factor, unaffected by rotation
    // or mirroring. A zoom of 2 gives a determinant of 4 and a scale of 2. Callers divide by the
    // result, which is why a collapsed transform yields 1 instead of 0.
    const double scale = std::sqrt(std::abs(painter.worldTransform().determinant()));
    return scale > 0 ? scale : 1;
}

// Turns an empty string into "no value", so the resolver can tell a missing id or url from a given
// one.
std::optional<QString> given(const QString& text) {
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

VideoFit videoFitOf(const QString& fit) {
    if (fit == QLatin1String("fill")) {
        return VideoFit::fill;
    }
    // Any other name, the empty one included, falls back to cover.
    return fit == QLatin1String("letterbox") || fit == QLatin1String("contain") ? VideoFit::contain
                                                                                : VideoFit::cover;
}

// Largest rectangle with the image's proportions that fits the box, centred in it. A 200 x 100
// image in a 100 x 100 box becomes 100 x 50, starting 25 below the top. An image without area has
// no proportions to keep and gets the whole box.
QRectF containedRect(QSizeF image, const QRectF& box) {
    if (image.isEmpty()) {
        return box;
    }
    const QSizeF fitted = image.scaled(box.size(), Qt::KeepAspectRatio);
    return QRectF(box.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
}

QRectF centredSquare(const QRectF& box, double side) {
    return QRectF(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
}

// Rounds down to a whole hundred and keeps the result between 100 and 900: 650 gives 600, 0 gives
// 100, 1200 gives 900. Clamping happens in 64 bits, so the cast to int cannot overflow.
int weightOf(std::int64_t fontWeight) {
    const std::int64_t q = fontWeight / 100;
    return int(std::clamp<std::int64_t>(q, 1, 9) * 100);
}

// Gives no value when there is no resolver, when both id and url are empty, when the resolver
// finds no source, or when the cache returns nothing or a null image. A caller that gets a value
// can therefore draw it without further tests.
std::optional<QImage> resolvedPicture(const PictureResolver& resolve, PictureCache& pictures,
                                      const QString& assetId, const QString& url) {
    if (!resolve || (assetId.isEmpty() && url.isEmpty())) {
        return std::nullopt;
    }
    const std::optional<PictureSource> source = resolve(given(assetId), given(url));
    if (!source) {
        return std::nullopt;
    }
    std::optional<QImage> image = pictures.picture(*source);
    if (!image || image->isNull()) {
        return std::nullopt;
    }
    return image;
}

} // namespace

// Web and blob addresses are accepted by scheme alone, without checking that they can be reached.
// Everything else is taken as a path and must name an existing file at the time of the call. A
// Windows path such as C:/a.mp4 parses with the scheme "c" and so also reaches the file test.
bool isPlayableVideoSource(const QString& source) {
    if (source.isEmpty()) {
        return false;
    }
    const QString scheme = QUrl(source).scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
        scheme == QLatin1String("blob")) {
        return true;
    }
    return QFileInfo(source).isFile();
}

ScreenVideoPreview::ScreenVideoPreview(QString source, VideoFit fit, QSizeF size,
                                       QGraphicsItem* parent)
    : QGraphicsObject(parent), fit_(fit), size_(size) {
    // source_ is still empty here; setInputs() stores it and creates the player if the source can
    // be played.
    setInputs(std::move(source), fit, size);
}

void ScreenVideoPreview::setInputs(const QString& source, VideoFit fit, QSizeF size) {
    // Must come before size_ changes, because boundingRect() is computed from it and the scene
    // needs to handle the old area first.
    prepareGeometryChange();
    fit_ = fit;
    size_ = size;
    const bool changedSource = source != source_ || (!video_ && isPlayableVideoSource(source));
    source_ = source;
    if (!isPlayableVideoSource(source_)) {
        // Nothing resets video_ after the delete, yet paint() and the next call test it. The
        // member therefore has to be a pointer that becomes null by itself when its object dies,
        // as QPointer does. Deleting null does nothing, so no test is needed. The source is
        // checked on every call, so a file that has vanished drops its player even if the path is
        // unchanged.
        delete video_.data();
    } else if (!video_) {
        video_ = new LoopingVideo(source_, fit_, size_, this);
    } else {
        // The source is handed over again only when it differs, while fit and size are passed on
        // each time.
        if (changedSource) {
            video_->setSource(source_);
        }
        video_->setFit(fit_);
        video_->setSize(size_);
    }
    update();
}

QRectF ScreenVideoPreview::boundingRect() const {
    return QRectF(QPointF(0, 0), size_);
}

void ScreenVideoPreview::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    // With a player present the child does the drawing; the rest is the placeholder for a source
    // that cannot be played.
    if (video_) {
        return;
    }
    const QRectF box = boundingRect();
    painter->fillRect(box, Qt::black);
    const double scale = screenScale(*painter);
    const double icon = kFilmIconPixels / scale;
    // The name takes a 6 pixel gap and a 16 pixel line. Icon and name are centred as one block: at
    // scale 2 the icon is 16 units and the name part 11, so the icon starts 13.5 units above the
    // centre.
    const double nameHeight = source_.isEmpty() ? 0 : (6 + 16) / scale;
    const QRectF iconBox(box.center().x() - icon / 2, box.center().y() - (icon + nameHeight) / 2,
                         icon, icon);
    paintEditorIcon(*painter, EditorIcon::film, iconBox, kWhite54);
    if (!source_.isEmpty()) {
        QFont font = painter->font();
        font.setPixelSize(12);
        painter->save();
        // Undoes the zoom so that the font's 12 pixels are screen pixels. Positions must then be
        // multiplied by scale, as the line rectangle below does; it leaves 8 pixels free on each
        // side.
        painter->scale(1 / scale, 1 / scale);
        painter->setFont(font);
        painter->setPen(kWhite54);
        const QRectF line((box.left() + 8 / scale) * scale, (iconBox.bottom() + 6 / scale) * scale,
                          box.width() * scale - 16, 16);
        painter->drawText(line, Qt::AlignHCenter | Qt::AlignTop,
                          QFontMetricsF(font).elidedText(QFileInfo(source_).fileName(),
                                                         Qt::ElideRight, line.width()));
        painter->restore();
    }
}

// A null pictures pointer selects the shared cache. The children are built in the body because
// that step reads both inputs_ and pictures_.
ScreenElementPreview::ScreenElementPreview(Inputs inputs, QGraphicsItem* parent,
                                           PictureCache* pictures)
    : QGraphicsObject(parent), inputs_(std::move(inputs)),
      pictures_(pictures ? *pictures : PictureCache::shared()) {
    rebuildChildren();
}

void ScreenElementPreview::setInputs(Inputs inputs) {
    prepareGeometryChange();
    inputs_ = std::move(inputs);
    rebuildChildren();
    update();
}

QRectF ScreenElementPreview::boundingRect() const {
    // At least one unit each way, so an element with zero width or height still has an area to
    // paint and to give its children.
    return QRectF(0, 0, std::max(inputs_.element.box.w, 1.0), std::max(inputs_.element.box.h, 1.0));
}

std::optional<QImage> ScreenElementPreview::picture() const {
    return resolvedPicture(inputs_.resolveAsset, pictures_, inputs_.element.assetId,
                           inputs_.element.url);
}

// Makes the children match inputs_. Existing ones are updated in place, so a change of text or
// size does not replace the player item; those no longer called for are deleted. New ones get this
// item as parent, which destroys them along with itself.
void ScreenElementPreview::rebuildChildren() {
    const ScreenEditorElement& e = inputs_.element;
    const QSizeF size = boundingRect().size();
    if (e.kind == Kind::customVideo) {
        if (video_) {
            video_->setInputs(e.url, videoFitOf(e.fit), size);
        } else {
            video_ = new ScreenVideoPreview(e.url, videoFitOf(e.fit), size, this);
        }
    } else {
        delete video_.data();
    }
    // A custom image that resolves to a picture replaces its filter strip, matching paint(), which
    // draws the picture first. The choice is made here, so a different outcome takes effect with
    // the next setInputs().
    if (e.filterStrip && !(e.kind == Kind::customImage && picture())) {
        FilterStripInputs strip;
        strip.design = *e.filterStrip;
        strip.selectedId = QStringLiteral("original");
        strip.texts = inputs_.texts;
        // The strip is drawn in design units; the canvas scales it as a whole.
        strip.scale = 1;
        if (strip_) {
            strip_->setInputs(std::move(strip));
            strip_->setSize(size);
        } else {
            strip_ = new FilterStrip(std::move(strip), size, this);
        }
    } else {
        delete strip_.data();
    }
}

void ScreenElementPreview::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    const ScreenEditorElement& e = inputs_.element;
    const QRectF box = boundingRect();
    const double scale = screenScale(*painter);
    painter->setRenderHint(QPainter::Antialiasing, true);
    const std::optional<QImage> image = picture();
    // The order of these tests decides what wins. A picture comes before the children, and the
    // special ids come before the kind, so a picker id is drawn as a picker even on a box element.
    // A custom image or button without a picture falls through, ending at the text box if nothing
    // else matches.
    if (e.kind == Kind::customImage && image) {
        design::drawPictureCovering(*painter, *image, box, std::nullopt);
        return;
    }
    if (e.kind == Kind::button && image) {
        painter->drawImage(containedRect(image->size(), box), *image);
        return;
    }
    if (e.kind == Kind::customVideo || e.filterStrip) {
        return; // drawn by the child
    }
    if (e.id == QLatin1String("welcome.layout_picker") ||
        e.id == QLatin1String("prompt_choice.prompt_picker")) {
        paintPicker(*painter, scale);
        return;
    }
    if (e.id == QLatin1String("sharing.recent_strip")) {
        paintRecentStrip(*painter, scale);
        return;
    }
    if (e.kind == Kind::box) {
        painter->fillRect(box, QColor(255, 255, 255, 26));
        QFont font = painter->font();
        font.setPixelSize(20);
        font.setWeight(QFont::Black);
        painter->save();
        painter->scale(1 / scale, 1 / scale);
        painter->setFont(font);
        painter->setPen(kWhite70);
        painter->drawText(QRectF(0, 0, box.width() * scale, box.height() * scale),
                          Qt::AlignCenter | Qt::TextWordWrap, e.label);
        painter->restore();
        return;
    }
    paintTextBox(*painter, scale);
}

void ScreenElementPreview::paintTextBox(QPainter& painter, double scale) const {
    const ScreenEditorElement& e = inputs_.element;
    const QRectF box = boundingRect();
    // These values stand when the element has no style; a style replaces all six.
    QColor fill = Qt::black;
    double opacity = 0.7;
    double radius = 8;
    QColor ink = Qt::white;
    double size = 32;
    int weight = 700;
    if (e.style) {
        fill = hexColor(e.style->backgroundColor, Qt::black);
        opacity = e.style->backgroundOpacity;
        radius = e.style->borderRadius;
        ink = hexColor(e.style->textColor, Qt::white);
        size = e.style->fontSize;
        weight = weightOf(e.style->fontWeight);
    }
    // Replaces whatever alpha the fill colour had; the clamp keeps a stray opacity within the
    // range QColor accepts.
    fill.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    // Drawn before the painter is rescaled, so the box and its corner radius grow with the zoom.
    painter.drawRoundedRect(box, radius, radius);
    // The text's size is given in design units and shown between 8 and 120 screen pixels.
    const double pixels = std::clamp(size * scale, 8.0, 120.0);
    QFont font = painter.font();
    font.setPixelSize(std::max(1, int(std::lround(pixels))));
    font.setWeight(QFont::Weight(weight));
    painter.save();
    painter.scale(1 / scale, 1 / scale);
    painter.setFont(font);
    painter.setPen(ink);
    painter.drawText(QRectF(0, 0, box.width() * scale, box.height() * scale),
                     Qt::AlignCenter | Qt::TextWordWrap, e.text.isEmpty() ? e.label : e.text);
    painter.restore();
}

// Draws three sample tiles under an optional caption, with numbered names below them for the
// layout picker. After the rescale everything here is in screen pixels, so gaps, fonts and borders
// keep their size at any zoom while the tiles follow the box.
void ScreenElementPreview::paintPicker(QPainter& painter, double scale) const {
    const ScreenEditorElement& e = inputs_.element;
    const design::LayoutPickerDesign picker = e.picker.value_or(design::LayoutPickerDesign{});
    const bool layouts = e.id == QLatin1String("welcome.layout_picker");
    painter.save();
    painter.scale(1 / scale, 1 / scale);
    const QRectF area =
        QRectF(0, 0, boundingRect().width() * scale, boundingRect().height() * scale)
            .adjusted(8, 8, -8, -8);
    const QString caption = e.label;
    // Caption line plus gap, and in the next line gap plus name. Both sums must agree with the 30,
    // 8 and 46 used when drawing below, or the block is no longer centred.
    const double captionHeight = caption.isEmpty() ? 0 : 30 + 8;
    const double nameHeight = layouts ? 8 + 46 : 0;
    const double tileWidth = (area.width() - 2 * 12) / 3;
    // For a 400 x 200 pixel box with caption and names, the area is 384 x 184 and a tile 120 wide.
    // The height is the smaller of 84 and 184 - 38 - 54 = 92, so 84; the total is 176 and the
    // block starts at 12. In a low box the minimum of 20 can make the block taller than the area,
    // and it then sticks out equally above and below.
    const double tileHeight =
        std::max(20.0, std::min(tileWidth * 0.7, area.height() - captionHeight - nameHeight));
    const double total = captionHeight + tileHeight + nameHeight;
    double top = area.top() + (area.height() - total) / 2;
    if (!caption.isEmpty()) {
        QFont font = painter.font();
        font.setPixelSize(22);
        font.setWeight(QFont::Black);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRectF(area.left(), top, area.width(), 30), Qt::AlignCenter, caption);
        top += captionHeight;
    }
    const QColor selected = hexColor(picker.selectedColor, kDefaultSelected);
    const QColor nameColor = hexColor(picker.nameColor, Qt::white);
    for (int i = 0; i < 3; ++i) {
        const QRectF tile(area.left() + i * (tileWidth + 12), top, tileWidth, tileHeight);
        painter.setBrush(kWhite24);
        // The first tile stands for the selected one. Pen and brush are set again for each tile
        // because drawing a name leaves the name colour in the pen.
        painter.setPen(i == 0 ? QPen(selected, 3) : QPen(kWhite38, 1));
        painter.drawRoundedRect(tile, 8, 8);
        paintEditorIcon(painter, EditorIcon::landscape, centredSquare(tile, 28), kWhite70);
        if (layouts) {
            QFont font = painter.font();
            font.setPixelSize(18);
            font.setWeight(QFont::Bold);
            painter.setFont(font);
            painter.setPen(nameColor);
            painter.drawText(QRectF(tile.left(), tile.bottom() + 8, tile.width(), 46),
                             Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                             QStringLiteral("%1 %2").arg(inputs_.layoutWord).arg(i + 1));
        }
    }
    painter.restore();
}

void ScreenElementPreview::paintRecentStrip(QPainter& painter, double scale) const {
    const QRectF box = boundingRect();
    painter.fillRect(box, QColor(0, 0, 0, 66));
    // A square box counts as a column. The longer side is split into four: 100 x 400 gives four
    // cells of 100 x 100.
    const bool column = inputs_.element.box.h >= inputs_.element.box.w;
    // Unlike the picker, this stays in design units and divides each pixel size by scale: at scale
    // 2 the margin is 2 units, which shows as 4 pixels.
    const double margin = 4 / scale;
    for (int i = 0; i < 4; ++i) {
        const QRectF cell = column ? QRectF(box.left(), box.top() + i * box.height() / 4,
                                            box.width(), box.height() / 4)
                                   : QRectF(box.left() + i * box.width() / 4, box.top(),
                                            box.width() / 4, box.height());
        const QRectF tile = cell.adjusted(margin, margin, -margin, -margin);
        painter.setBrush(kWhite24);
        painter.setPen(i == 0 ? QPen(kDefaultSelected, 3 / scale) : QPen(kWhite38, 1 / scale));
        painter.drawRoundedRect(tile, 6 / scale, 6 / scale);
        paintEditorIcon(painter, EditorIcon::landscape, centredSquare(tile, 18 / scale), kWhite70);
    }
}

ScreenPreviewBackground::ScreenPreviewBackground(design::BackgroundDesign background,
                                                 PictureResolver resolveAsset, QSizeF size,
                                                 QGraphicsItem* parent, PictureCache* pictures)
    : QGraphicsObject(parent), background_(std::move(background)),
      resolveAsset_(std::move(resolveAsset)), size_(size),
      pictures_(pictures ? *pictures : PictureCache::shared()) {
    rebuildVideo();
}

void ScreenPreviewBackground::setInputs(design::BackgroundDesign background,
                                        PictureResolver resolveAsset, QSizeF size) {
    prepareGeometryChange();
    background_ = std::move(background);
    resolveAsset_ = std::move(resolveAsset);
    size_ = size;
    rebuildVideo();
    update();
}

void ScreenPreviewBackground::rebuildVideo() {
    // A video background with neither url nor asset id gets no child, and paint() then shows just
    // its colour.
    const bool video = background_.type == QLatin1String("video") &&
                       (!background_.url.isEmpty() || !background_.assetId.isEmpty());
    if (!video) {
        delete video_.data();
    } else if (video_) {
        video_->setInputs(background_.url, videoFitOf(background_.fit), size_);
    } else {
        video_ = new ScreenVideoPreview(background_.url, videoFitOf(background_.fit), size_, this);
    }
}

QRectF ScreenPreviewBackground::boundingRect() const {
    return QRectF(QPointF(0, 0), size_);
}

void ScreenPreviewBackground::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    const QRectF box = boundingRect();
    // Painted first for every type, so the colour shows beside a letterboxed picture and wherever
    // no picture could be resolved.
    painter->fillRect(box, hexColor(background_.color, Qt::black));
    // The type decides here, so a plain colour background ignores any url or asset id it still
    // carries.
    if (video_ || background_.type == QLatin1String("color")) {
        return;
    }
    const std::optional<QImage> image =
        resolvedPicture(resolveAsset_, pictures_, background_.assetId, background_.url);
    if (!image) {
        return;
    }
    // "fill" stretches the picture to the box without keeping its proportions, "letterbox" shows
    // it whole, and any other value goes to the covering draw that custom images use.
    if (background_.fit == QLatin1String("fill")) {
        painter->drawImage(box, *image);
    } else if (background_.fit == QLatin1String("letterbox")) {
        painter->drawImage(containedRect(image->size(), box), *image);
    } else {
        design::drawPictureCovering(*painter, *image, box, std::nullopt);
    }
}

} // namespace mivo::editor
