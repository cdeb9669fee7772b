#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>

namespace mivo::editor {

// How a video's picture fills its box: cover fills it and crops what sticks out, contain shows
// the whole picture with black round it, fill stretches it to the box.
enum class VideoFit { cover, contain, fill };

// The player behind a looping video: what a view asks of it and nothing more. A view sets the
// player's settings by name, opens a source (a file path or a web address, playing at once) and
// takes the newest frame at the size it shows it. Failures of the media are the player's own: a
// source that cannot be played gives no frames. UI thread only.
class VideoPlayer : public QObject {
    Q_OBJECT

  public:
    ~VideoPlayer() override = default;

    // Sets one of the player's properties ("loop-playlist", "volume", ...) to a text value. The
    // setting takes effect without being awaited.
    virtual void setPlayerProperty(const QString& name, const QString& value) = 0;
    // Replaces what plays by the source, without waiting for it to open.
    virtual void open(const QString& source) = 0;
    // The newest frame rendered at exactly size, fitted as asked and black where the picture does
    // not reach; a null image while the player has no picture.
    virtual QImage frame(QSize size, VideoFit fit) = 0;

  signals:
    // A new frame (or a redraw) waits: the view asks for frame() again.
    void frameReady();
};

using VideoPlayerFactory = std::function<std::unique_ptr<VideoPlayer>()>;

} // namespace mivo::editor
