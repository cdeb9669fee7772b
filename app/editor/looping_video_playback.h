#pragma once

#include "app/editor/video_player.h"

#include <QImage>
#include <QObject>
#include <QRectF>
#include <QSize>
#include <QString>
#include <memory>

class QPainter;

namespace mivo::editor {

// What a looping video view keeps for its life: its one player, made when the view is first
// shown, and the newest frame, rendered at the size the view is shown at (not the video's). The
// item on a graphics stage and the widget each own one and paint through it.
class LoopingVideoPlayback : public QObject {
    Q_OBJECT

  public:
    LoopingVideoPlayback(QString source, VideoFit fit, VideoPlayerFactory makePlayer);
    ~LoopingVideoPlayback() override;

    // The first call makes the player and starts the loop without waiting for it: the playlist
    // loops, the single file does not, the sound is off, then the source opens. Later calls do
    // nothing.
    void start();
    // A source of different text opens on the same player (its loop and volume persist); the
    // same text changes nothing. Before start() it only replaces what start() opens.
    void setSource(const QString& source);
    void setFit(VideoFit fit);

    const QString& source() const { return source_; }
    VideoFit fit() const { return fit_; }
    // None until start().
    VideoPlayer* player() const { return player_.get(); }

    // Black over the whole box, the newest frame on it. The frame is rendered at the box's size
    // on the painter's device, drawn without smoothing.
    void paint(QPainter& painter, const QRectF& box);

  signals:
    void repaintWanted();

  private:
    // Asks the player for its newest frame at the shown size and fit.
    void takeFrame();

    QString source_;
    VideoFit fit_;
    VideoPlayerFactory makePlayer_;
    std::unique_ptr<VideoPlayer> player_;
    // The size the view was last painted at, in device pixels; frames that arrive between
    // paints are taken at it, so the player is never left waiting for a view that is hidden.
    QSize shownSize_;
    QImage frame_;
    VideoFit frameFit_ = VideoFit::cover;
};

} // namespace mivo::editor
