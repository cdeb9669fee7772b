/*
 * Shows recent photos as a scrolling strip of square tiles and reports a tap on one. New inputs go
 * through rebuild, which matches tiles to records by id; scrollTo then clamps the offset, and
 * place positions the tiles and the thumb from it. Tiles start their decoding from paint on a pool
 * thread and take the result back on their own thread. A press remembers where it began, a move
 * may turn it into a drag, and only a release without a drag selects.
 */
#include "app/guest/recent_photo_strip.h"

#include "app/guest/stage/designed_values.h"
#include "app/guest/stage/stage_media.h"
#include "app/shell/image_fit.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QFutureWatcher>
#include <QGraphicsPathItem>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneWheelEvent>
#include <QImageReader>
#include <QMetaObject>
#include <QPainter>
#include <QPainterPath>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>

namespace mivo::guest {

namespace {

const QColor kDefaultSelection(0x25, 0x63, 0xEB);
const QColor kTileFill(0, 0, 0, 0x8C);
const QColor kFaintBorder(255, 255, 255, 0x3D);
const QColor kThumb(255, 255, 255, 0x99);
constexpr double kCornerRadius = 14;
constexpr double kPictureMargin = 8;
constexpr double kSelectedBorder = 4;
constexpr double kPlainBorder = 1;
constexpr double kThumbThickness = 6;
constexpr double kThumbInset = 3;
constexpr double kThumbMinimum = 32;

// The picture at the strip's decode width, the height in proportion, upright by its EXIF
// orientation; null when it cannot be read.
QImage decodeAtWidth(QIODevice& device) {
    QImageReader reader(&device);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && size.width() > 0) {
        // A 6000 x 4000 picture gives 4000 * 480 / 6000 = 320 rows. The floor of 1 keeps a very
        // flat picture from being scaled to no height. A format that does not tell its size
        // beforehand is read unscaled.
        const int height = std::max(
            1,
            int(std::lround(double(size.height()) * RecentPhotoTile::kDecodeWidth / size.width())));
        reader.setScaledSize(QSize(RecentPhotoTile::kDecodeWidth, height));
    }
    return reader.read();
}

QImage decodeFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return decodeAtWidth(file);
}

QImage decodeBytes(QByteArray bytes) {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return decodeAtWidth(buffer);
}

} // namespace

RecentPhotoTile::RecentPhotoTile(Inputs inputs, double side, QGraphicsItem* parent)
    : DesignedItem(QSizeF(side, side), parent) {
    setInputs(std::move(inputs), side);
}

void RecentPhotoTile::setInputs(Inputs inputs, double side) {
    // Must come before the move below, which empties the record the id is read from.
    setObjectName(QStringLiteral("recent-photo-") + inputs.record.id);
    inputs_ = std::move(inputs);
    setSize(QSizeF(side, side));
    // Only asks for a repaint; paint finds out whether the picture has to be decoded again.
    update();
}

void RecentPhotoTile::decode() {
    // The watcher is a child of the tile, so deleting the tile during a decode also drops the
    // pending result.
    auto* watcher = new QFutureWatcher<QImage>(this);
    // Captured at the start, since inputs_ may have changed by the time the decode finishes.
    const bool fromMemory = inputs_.memory.has_value();
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, fromMemory] {
        watcher->deleteLater();
        const QImage decoded = watcher->result();
        // A picture from memory that does not decode leaves the previous one.
        if (!decoded.isNull() || !fromMemory) {
            picture_ = decoded;
            update();
        }
    });
    if (fromMemory) {
        requestedBytes_ = *inputs_.memory;
        // Only one of the two requests is set at a time, so a change between file and bytes is
        // seen as a new source.
        requestedPath_.reset();
        watcher->setFuture(QtConcurrent::run(decodeBytes, *inputs_.memory));
    } else {
        requestedPath_ = inputs_.record.path;
        requestedBytes_.reset();
        // A file's tile goes blank at once instead of showing the previous picture under the new
        // path.
        picture_ = QImage();
        watcher->setFuture(QtConcurrent::run(decodeFile, inputs_.record.path));
    }
}

void RecentPhotoTile::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    // Only the tiles that are drawn are decoded: a long strip decodes what comes into view.
    const bool current =
        inputs_.memory ? requestedBytes_ == inputs_.memory : requestedPath_ == inputs_.record.path;
    // decode records its request at once, so repaints during a decode start no second one, and a
    // file that failed is not tried again until its source changes.
    if (!current) {
        decode();
    }
    const QRectF tile(QPointF(0, 0), size());
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setPen(Qt::NoPen);
    painter->setBrush(kTileFill);
    painter->drawRoundedRect(tile, kCornerRadius, kCornerRadius);
    if (!picture_.isNull()) {
        const QRectF inner =
            tile.adjusted(kPictureMargin, kPictureMargin, -kPictureMargin, -kPictureMargin);
        painter->drawImage(shell::fittedRect(picture_.size(), inner, shell::ImageFit::contain),
                           picture_);
    }
    const double border = inputs_.selected ? kSelectedBorder : kPlainBorder;
    painter->setPen(QPen(inputs_.selected ? inputs_.selectionColour : kFaintBorder, border));
    painter->setBrush(Qt::NoBrush);
    // A pen draws half its width on each side of the path. Moving the path in by half keeps the
    // frame inside the tile: a 4 wide frame is inset by 2 with radius 12, so its outer edge
    // follows the tile's radius of 14.
    const double half = border / 2;
    painter->drawRoundedRect(tile.adjusted(half, half, -half, -half), kCornerRadius - half,
                             kCornerRadius - half);
}

RecentPhotoStrip::RecentPhotoStrip(RecentPhotoStripInputs inputs, QSizeF size,
                                   QGraphicsItem* parent)
    : DesignedItem(size, parent), inputs_(std::move(inputs)) {
    setObjectName(QStringLiteral("recent-photo-strip"));
    // Scrolled tiles reach past the box and must be cut off at its edge.
    setFlag(QGraphicsItem::ItemClipsChildrenToShape);
    setAcceptedMouseButtons(Qt::LeftButton);
    thumb_ = new QGraphicsPathItem(this);
    thumb_->setPen(Qt::NoPen);
    thumb_->setBrush(kThumb);
    // Tiles stay at the default z of 0, so the thumb remains on top even of tiles added later.
    thumb_->setZValue(1);
    rebuild();
}

DesignedContent RecentPhotoStrip::content(RecentPhotoStripInputs inputs) {
    return [inputs = std::move(inputs)](QSizeF size,
                                        StageMedia& media) -> std::unique_ptr<QGraphicsObject> {
        // One callback refreshes a strip that exists, the other makes a new one; both end in
        // rebuild.
        return keptItem<RecentPhotoStrip>(
            media, QStringLiteral("recent-photo-strip"),
            [&](RecentPhotoStrip& strip) { strip.setInputs(inputs, size); },
            [&] { return std::make_unique<RecentPhotoStrip>(inputs, size); });
    };
}

void RecentPhotoStrip::setInputs(RecentPhotoStripInputs inputs, QSizeF size) {
    inputs_ = std::move(inputs);
    setSize(size);
    rebuild();
}

bool RecentPhotoStrip::vertical() const {
    // Any value other than exactly "horizontal" gives a column, an empty one included.
    return inputs_.design.direction != QStringLiteral("horizontal");
}

QColor RecentPhotoStrip::selectionColour() const {
    return screenHexColor(inputs_.design.selectedColor, kDefaultSelection);
}

double RecentPhotoStrip::side() const {
    // At least 1, so a box without extent still gives tiles a positive size and pitch.
    return std::max(1.0, vertical() ? size().width() : size().height());
}

double RecentPhotoStrip::pitch() const {
    // Negative spacing counts as 0, so tiles never overlap.
    return side() + std::max(0.0, inputs_.design.spacing);
}

double RecentPhotoStrip::length() const {
    return vertical() ? size().height() : size().width();
}

double RecentPhotoStrip::contentLength() const {
    const auto count = double(inputs_.records.size());
    // The last tile has no gap after it: five tiles of 100 with spacing 10 take 5 * 110 - 10 =
    // 540.
    return count == 0 ? 0 : count * pitch() - std::max(0.0, inputs_.design.spacing);
}

// Tiles stay by record id, so their pictures are not decoded again on every rebuild.
void RecentPhotoStrip::rebuild() {
    std::vector<RecentPhotoTile*> previous = std::move(tiles_);
    // A moved-from vector has no guaranteed content, so it is emptied before the new tiles go in.
    tiles_.clear();
    const QColor colour = selectionColour();
    for (const storage::GalleryPhotoRecord& record : inputs_.records) {
        RecentPhotoTile::Inputs tile{
            .record = record,
            .selected = record.path == inputs_.shownPhotoPath,
            .selectionColour = colour,
            .memory = std::nullopt,
        };
        // The session's photo is matched by path, and its bytes then replace the file as the
        // tile's source.
        if (inputs_.sessionPhoto && record.path == inputs_.sessionPhoto->path()) {
            tile.memory = inputs_.sessionPhoto->bytes();
        }
        // A reused tile's slot is set to null, so a second record with the same id gets its own
        // tile and the loop below deletes only tiles no record claimed.
        const auto kept = std::find_if(previous.begin(), previous.end(), [&](RecentPhotoTile* t) {
            return t && t->inputs().record.id == record.id;
        });
        if (kept != previous.end()) {
            (*kept)->setInputs(std::move(tile), side());
            tiles_.push_back(*kept);
            *kept = nullptr;
        } else {
            tiles_.push_back(new RecentPhotoTile(std::move(tile), side(), this));
        }
    }
    for (RecentPhotoTile* gone : previous) {
        // Deleting a graphics item also takes it out of its parent and scene; reused slots are
        // null, where delete does nothing.
        delete gone;
    }
    // Fewer records or a larger box may leave the old offset past the end, so it is clamped again;
    // this also places the new tiles.
    scrollTo(offset_);
}

void RecentPhotoStrip::scrollTo(double offset) {
    // With a content of 540 in a box of 300 the offset runs from 0 to 240. Content shorter than
    // the box allows only 0.
    offset_ = std::clamp(offset, 0.0, std::max(0.0, contentLength() - length()));
    place();
}

void RecentPhotoStrip::place() {
    for (std::size_t index = 0; index < tiles_.size(); ++index) {
        const double at = double(index) * pitch() - offset_;
        tiles_[index]->setPos(vertical() ? QPointF(0, at) : QPointF(at, 0));
    }
    QPainterPath path;
    const double content = contentLength();
    const double track = length();
    // Also keeps the divisions below from dividing by zero.
    if (content > track && track > 0) {
        // The thumb takes the visible share of the track: 300 * 300 / 540 is about 167. At the
        // full offset of 240 it starts at about 133 and so ends exactly at 300. The minimum keeps
        // it visible in a very long strip.
        const double thumbLength = std::max(kThumbMinimum, track * track / content);
        const double at = offset_ / (content - track) * (track - thumbLength);
        const QRectF box = vertical() ? QRectF(size().width() - kThumbInset - kThumbThickness, at,
                                               kThumbThickness, thumbLength)
                                      : QRectF(at, size().height() - kThumbInset - kThumbThickness,
                                               thumbLength, kThumbThickness);
        path.addRoundedRect(box, kThumbThickness / 2, kThumbThickness / 2);
    }
    // When everything fits, the path is empty and the thumb disappears.
    thumb_->setPath(path);
}

double RecentPhotoStrip::along(QPointF point) const {
    return vertical() ? point.y() : point.x();
}

RecentPhotoTile* RecentPhotoStrip::tileAt(QPointF point) const {
    for (RecentPhotoTile* tile : tiles_) {
        // Tile bounds are mapped to the strip's coordinates, so scrolling is accounted for; a
        // point in a gap hits no tile.
        if (tile->mapRectToParent(tile->boundingRect()).contains(point)) {
            return tile;
        }
    }
    return nullptr;
}

void RecentPhotoStrip::mousePressEvent(QGraphicsSceneMouseEvent* event) {
    pressAt_ = event->pos();
    offsetAtPress_ = offset_;
    dragging_ = false;
    // Accepting the press makes the strip receive the moves and the release that follow.
    event->accept();
}

void RecentPhotoStrip::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
    // Measured in the strip's own coordinates, so the tiles keep up with the pointer when the view
    // is scaled.
    const double moved = along(event->pos()) - along(pressAt_);
    // The drag distance is the platform's, in screen pixels.
    const QPointF onScreen = event->screenPos() - event->buttonDownScreenPos(Qt::LeftButton);
    // Once set, the drag holds until the release, even if the pointer returns to its start, so
    // that release selects nothing.
    if (!dragging_ && std::abs(along(onScreen)) >= QApplication::startDragDistance()) {
        dragging_ = true;
    }
    if (dragging_) {
        // Counted from the offset at the press, not the last one, so clamping at an end adds up no
        // error over many moves.
        scrollTo(offsetAtPress_ - moved);
    }
}

void RecentPhotoStrip::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
    if (dragging_ || !inputs_.onSelect) {
        dragging_ = false;
        return;
    }
    const RecentPhotoTile* tile = tileAt(event->pos());
    // Press and release must hit the same tile; a small slip onto a neighbour selects neither.
    if (!tile || tileAt(pressAt_) != tile) {
        return;
    }
    // Queued: the screen rebuilds its stage, this strip included, on the choice.
    QMetaObject::invokeMethod(
        this, [select = inputs_.onSelect, record = tile->inputs().record] { select(record); },
        Qt::QueuedConnection);
}

void RecentPhotoStrip::wheelEvent(QGraphicsSceneWheelEvent* event) {
    // A usual wheel notch reports 120 and scrolls by 60; turning the wheel away from the user
    // moves back towards the first tile.
    scrollTo(offset_ - event->delta() / 2.0);
    event->accept();
}

} // namespace mivo::guest
