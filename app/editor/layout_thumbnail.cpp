/*
 * Two thin hosts for paintLayoutThumbnail, one for a graphics scene and one for a widget tree.
 * Both keep their own inputs and a reference to a picture cache, and pass these with their current
 * box on each paint. A picture that is not ready is drawn as its fallback; the cache's
 * pictureArrived signal then schedules another paint, which asks the cache again. A cache passed
 * in is not owned and must outlive the thumbnail.
 */
#include "app/editor/layout_thumbnail.h"

#include "app/editor/picture_cache.h"

#include <QPainter>

namespace mivo::editor {
namespace {

PictureCache& cacheOr(PictureCache* pictures) {
    return pictures ? *pictures : PictureCache::shared();
}

} // namespace

LayoutThumbnail::LayoutThumbnail(LayoutThumbnailInputs inputs, QSizeF size, QGraphicsItem* parent,
                                 PictureCache* pictures)
    : QGraphicsObject(parent), inputs_(std::move(inputs)), size_(size),
      pictures_(cacheOr(pictures)) {
    setObjectName(QStringLiteral("layout-thumbnail"));
    connect(&pictures_, &PictureCache::pictureArrived, this, [this] { update(); });
}

void LayoutThumbnail::setInputs(LayoutThumbnailInputs inputs) {
    inputs_ = std::move(inputs);
    update();
}

void LayoutThumbnail::setSize(QSizeF size) {
    if (size != size_) {
        // Must come before size_ changes: boundingRect() reads size_, and the scene has to index
        // and repaint the old area first.
        prepareGeometryChange();
        size_ = size;
    }
}

QRectF LayoutThumbnail::boundingRect() const {
    return QRectF(QPointF(0, 0), size_);
}

void LayoutThumbnail::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    paintLayoutThumbnail(*painter, boundingRect(), inputs_, pictures_);
}

LayoutThumbnailWidget::LayoutThumbnailWidget(LayoutThumbnailInputs inputs, QWidget* parent,
                                             PictureCache* pictures)
    : QWidget(parent), inputs_(std::move(inputs)), pictures_(cacheOr(pictures)) {
    setObjectName(QStringLiteral("layout-thumbnail"));
    connect(&pictures_, &PictureCache::pictureArrived, this, [this] { update(); });
}

void LayoutThumbnailWidget::setInputs(LayoutThumbnailInputs inputs) {
    inputs_ = std::move(inputs);
    update();
}

void LayoutThumbnailWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintLayoutThumbnail(painter, QRectF(rect()), inputs_, pictures_);
}

} // namespace mivo::editor
