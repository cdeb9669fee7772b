/*
 * Plays one muted, looping video and paints its newest frame over black. start() makes the player
 * and connects it; from then on each frameReady fetches a frame and asks for a repaint, and
 * paint() draws the frame in hand. Only paint() learns the shown size, so no frame is fetched
 * before the first paint.
 */
#include "app/editor/looping_video_playback.h"

#include <QPaintDevice>
#include <QPainter>
#include <cmath>

namespace mivo::editor {
namespace {

// The box's size in the device's pixels: the stage's scaling and the screen's pixel ratio
// included, a rotation left out.
QSize deviceSizeOf(const QPainter& painter, QSizeF size) {
    const QTransform& t = painter.worldTransform();
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // The length of each transformed axis gives its scale whatever the rotation: a 400 x 200 box
    // at scale 0.5 becomes 200 x 100 at pixel ratio 1 and 400 x 200 at ratio 2.
    const double sx = std::hypot(t.m11(), t.m12()) * ratio;
    const double sy = std::hypot(t.m21(), t.m22()) * ratio;
    return QSize(qRound(size.width() * sx), qRound(size.height() * sy));
}

} // namespace

LoopingVideoPlayback::LoopingVideoPlayback(QString source, VideoFit fit,
                                           VideoPlayerFactory makePlayer)
    : source_(std::move(source)), fit_(fit), makePlayer_(std::move(makePlayer)) {}

LoopingVideoPlayback::~LoopingVideoPlayback() = default;

void LoopingVideoPlayback::start() {
    if (player_) {
        return;
    }
    player_ = makePlayer_();
    connect(player_.get(), &VideoPlayer::frameReady, this, [this] {
        takeFrame();
        emit repaintWanted();
    });
    player_->setPlayerProperty(QStringLiteral("loop-playlist"), QStringLiteral("yes"));
    player_->setPlayerProperty(QStringLiteral("loop-file"), QStringLiteral("no"));
    player_->setPlayerProperty(QStringLiteral("volume"), QStringLiteral("0"));
    player_->open(source_);
}

void LoopingVideoPlayback::setSource(const QString& source) {
    if (source == source_) {
        return;
    }
    source_ = source;
    if (player_) {
        player_->open(source_);
    }
}

// Fetches nothing itself: the next paint() sees frameFit_ differ from fit_ and takes the frame
// again.
void LoopingVideoPlayback::setFit(VideoFit fit) {
    if (fit != fit_) {
        fit_ = fit;
        emit repaintWanted();
    }
}

void LoopingVideoPlayback::paint(QPainter& painter, const QRectF& box) {
    painter.fillRect(box, Qt::black);
    const QSize shown = deviceSizeOf(painter, box.size());
    if (shown != shownSize_ || frameFit_ != fit_) {
        shownSize_ = shown;
        takeFrame();
    }
    if (frame_.isNull()) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(box, frame_);
    painter.restore();
}

void LoopingVideoPlayback::takeFrame() {
    // Until the first paint shownSize_ is the default, invalid QSize, which counts as empty.
    if (!player_ || shownSize_.isEmpty()) {
        return;
    }
    frame_ = player_->frame(shownSize_, fit_);
    frameFit_ = fit_;
}

} // namespace mivo::editor
