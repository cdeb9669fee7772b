#pragma once

#include "app/guest/stage/designed_values.h"

#include <QGraphicsObject>
#include <QImage>
#include <QPointer>
#include <QSizeF>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace mivo::editor {
class PictureCache;
}

namespace mivo::guest {

// Makes the item that plays a video file endlessly and muted, fitted into a box of the size.
using VideoItemFactory =
    std::function<std::unique_ptr<QGraphicsObject>(const QString& path, BoxFit fit, QSizeF size)>;

// The factory stages use unless given another.
VideoItemFactory defaultVideoItemFactory();

// What a stage lends the items it builds: decoded pictures and video players. A stage is rebuilt
// whole on every change of the guest screen (the countdown ticks every second), so a video of the
// same file, fit and size is handed over from the previous build instead of starting again; every
// other video of that build ends with it.
class StageMedia {
  public:
    StageMedia(editor::PictureCache& pictures, VideoItemFactory videos);
    ~StageMedia();
    StageMedia(const StageMedia&) = delete;
    StageMedia& operator=(const StageMedia&) = delete;

    // The picture of the file, upright, or none when the file is missing or cannot be decoded.
    std::optional<QImage> picture(const QString& path) const;
    // A playing video of the file as a child of parent.
    QGraphicsObject* video(const QString& path, BoxFit fit, QSizeF size, QGraphicsItem* parent);

    // Around a build: the previous build's videos are taken off their items first, and the ones
    // no item asked for again are ended after.
    void beginBuild();
    void endBuild();

  private:
    struct Video {
        QString path;
        BoxFit fit;
        QSizeF size;
        QPointer<QGraphicsObject> item;
    };

    editor::PictureCache& pictures_;
    VideoItemFactory videos_;
    std::vector<Video> shown_;
    std::vector<Video> spare_;
};

} // namespace mivo::guest
