#pragma once

#include "app/editor/looping_video_playback.h"
#include "app/editor/mpv_video_player.h"

#include <QGraphicsObject>
#include <QSizeF>
#include <QWidget>

namespace mivo::editor {

// A video played endlessly and muted, filling its box from its origin: the video backgrounds and
// elements of the guest stage and the screen editor's canvas. It makes its player the first time
// it is in a scene and visible, and ends it when it goes. Black where the picture does not cover
// the box; no controls. A source that cannot be played stays black and raises nothing.
class LoopingVideo : public QGraphicsObject {
    Q_OBJECT

  public:
    LoopingVideo(QString source, VideoFit fit, QSizeF size, QGraphicsItem* parent = nullptr,
                 VideoPlayerFactory makePlayer = makeMpvVideoPlayer);

    // A canvas rebuilt on every change hands its values again: a different source switches the
    // playing media, the same one keeps it playing undisturbed.
    void setSource(const QString& source);
    void setFit(VideoFit fit);
    void setSize(QSizeF size);

    // None until first shown.
    VideoPlayer* player() const { return playback_.player(); }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

  protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

  private:
    void startWhenShown();

    LoopingVideoPlayback playback_;
    QSizeF size_;
};

// The same looping video in a widget, filling it; its player is made on its first show.
class LoopingVideoWidget : public QWidget {
    Q_OBJECT

  public:
    LoopingVideoWidget(QString source, VideoFit fit, QWidget* parent = nullptr,
                       VideoPlayerFactory makePlayer = makeMpvVideoPlayer);

    void setSource(const QString& source);
    void setFit(VideoFit fit);

    VideoPlayer* player() const { return playback_.player(); }

  protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    LoopingVideoPlayback playback_;
};

} // namespace mivo::editor
