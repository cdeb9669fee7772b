#pragma once

#include "app/guest/stage/designed_item.h"
#include "app/guest/stage/designed_values.h"

#include <QGraphicsObject>
#include <QImage>
#include <QPointer>
#include <QSizeF>
#include <QString>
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

// The factory stages use unless given another: the editor's looping video on libmpv.
VideoItemFactory defaultVideoItemFactory();

// What a stage lends the items it builds: decoded pictures, video players and items kept from
// the previous build. A stage is rebuilt whole on every change of the guest screen (the countdown
// ticks every second), yet a playing video must not start again, nor a scrolled strip jump back:
// such items are handed over to the next build under a key (a video by its file, fit and size),
// and every kept item that build does not ask for ends with it.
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

    // The item that the previous build kept under the key, off its parent and scene, or none.
    // The caller owns it again; keep offers it to the next build.
    QGraphicsObject* takeKept(const QString& key);
    void keep(const QString& key, QGraphicsObject* item);

    // Around a build: the previous build's kept items are taken off first, and the ones no item
    // asked for again are ended after.
    void beginBuild();
    void endBuild();

  private:
    struct Kept {
        QString key;
        QPointer<QGraphicsObject> item;
    };

    editor::PictureCache& pictures_;
    VideoItemFactory videos_;
    std::vector<Kept> shown_;
    std::vector<Kept> spare_;
};

// The item the previous build kept under the key, renewed by refresh, or else a new one from
// make; kept again for the next build. For items that must survive the stage's rebuilds (a
// scroll position, a running animation).
template <typename Item>
std::unique_ptr<QGraphicsObject> keptItem(StageMedia& media, const QString& key,
                                          const std::function<void(Item&)>& refresh,
                                          const std::function<std::unique_ptr<Item>()>& make) {
    std::unique_ptr<QGraphicsObject> kept(media.takeKept(key));
    if (auto* item = qobject_cast<Item*>(kept.get())) {
        refresh(*item);
    } else {
        kept = make();
    }
    media.keep(key, kept.get());
    return kept;
}

// Content that keeps one block of the type under the key from build to build: the kept block
// takes the new inputs and size, or else a new one is made of them.
template <typename Block, typename Inputs>
DesignedContent keptBlock(Inputs inputs, const QString& key) {
    return [inputs = std::move(inputs),
            key](QSizeF size, StageMedia& media) -> std::unique_ptr<QGraphicsObject> {
        return keptItem<Block>(
            media, key, [&](Block& block) { block.setInputs(inputs, size); },
            [&] { return std::make_unique<Block>(inputs, size); });
    };
}

} // namespace mivo::guest
