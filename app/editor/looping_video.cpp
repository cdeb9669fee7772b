/*
 * Ties a LoopingVideoPlayback to the life of a scene item or a widget. The playback holds source,
 * fit and player and does the drawing; the hosts supply the box, start it once they are shown and
 * turn its repaintWanted signal into update(). Hiding a host does not stop playback here.
 */
#include "app/editor/looping_video.h"

#include <QPainter>

namespace mivo::editor {

LoopingVideo::LoopingVideo(QString source, VideoFit fit, QSizeF size, QGraphicsItem* parent,
                           VideoPlayerFactory makePlayer)
    : QGraphicsObject(parent), playback_(std::move(source), fit, std::move(makePlayer)),
      size_(size) {
    setObjectName(QStringLiteral("looping-video"));
    connect(&playback_, &LoopingVideoPlayback::repaintWanted, this, [this] { update(); });
    // Made straight into a shown parent, the item gets no scene change of its own.
    startWhenShown();
}

void LoopingVideo::setSource(const QString& source) {
    playback_.setSource(source);
}

void LoopingVideo::setFit(VideoFit fit) {
    playback_.setFit(fit);
}

void LoopingVideo::setSize(QSizeF size) {
    if (size != size_) {
        // Announced while boundingRect() still returns the old size, as the scene's index
        // requires.
        prepareGeometryChange();
        size_ = size;
    }
}

QRectF LoopingVideo::boundingRect() const {
    return QRectF(QPointF(0, 0), size_);
}

void LoopingVideo::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    playback_.paint(*painter, boundingRect());
}

QVariant LoopingVideo::itemChange(GraphicsItemChange change, const QVariant& value) {
    // Both notices arrive after the change, so scene() and isVisible() already give the new state.
    // They also come on removal and hiding, which startWhenShown() filters out.
    if (change == ItemSceneHasChanged || change == ItemVisibleHasChanged) {
        startWhenShown();
    }
    return QGraphicsObject::itemChange(change, value);
}

void LoopingVideo::startWhenShown() {
    if (scene() && isVisible()) {
        // Reached again at every later show, so start() has to accept repeated calls.
        playback_.start();
    }
}

LoopingVideoWidget::LoopingVideoWidget(QString source, VideoFit fit, QWidget* parent,
                                       VideoPlayerFactory makePlayer)
    : QWidget(parent), playback_(std::move(source), fit, std::move(makePlayer)) {
    setObjectName(QStringLiteral("looping-video"));
    // Qt no longer clears the background before paintEvent, so the playback must paint the full
    // rectangle, bars included.
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(&playback_, &LoopingVideoPlayback::repaintWanted, this, [this] { update(); });
}

void LoopingVideoWidget::setSource(const QString& source) {
    playback_.setSource(source);
}

void LoopingVideoWidget::setFit(VideoFit fit) {
    playback_.setFit(fit);
}

void LoopingVideoWidget::showEvent(QShowEvent* event) {
    playback_.start();
    QWidget::showEvent(event);
}

void LoopingVideoWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    playback_.paint(painter, QRectF(rect()));
}

} // namespace mivo::editor
