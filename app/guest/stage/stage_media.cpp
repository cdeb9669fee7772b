#include "app/guest/stage/stage_media.h"

#include "app/editor/picture_cache.h"

#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QPainter>
#include <QPen>
#include <algorithm>

namespace mivo::guest {
namespace {

// Stands for the player until the editor's looping video is linked: the black box a video shows
// before its first frame.
class PendingVideo final : public QGraphicsObject {
  public:
    PendingVideo(QString path, QSizeF size) : size_(size) {
        setObjectName(QStringLiteral("looping-video"));
        setProperty("source", path);
    }
    QRectF boundingRect() const override { return {QPointF(0, 0), size_}; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
        painter->fillRect(boundingRect(), Qt::black);
    }

  private:
    QSizeF size_;
};

void destroy(QGraphicsObject* item) {
    if (item && item->scene()) {
        item->scene()->removeItem(item);
    }
    delete item;
}

} // namespace

VideoItemFactory defaultVideoItemFactory() {
    return [](const QString& path, BoxFit, QSizeF size) -> std::unique_ptr<QGraphicsObject> {
        return std::make_unique<PendingVideo>(path, size);
    };
}

StageMedia::StageMedia(editor::PictureCache& pictures, VideoItemFactory videos)
    : pictures_(pictures), videos_(std::move(videos)) {}

StageMedia::~StageMedia() {
    for (Video& video : spare_) {
        destroy(video.item);
    }
}

std::optional<QImage> StageMedia::picture(const QString& path) const {
    const std::optional<editor::PictureSource> source = guestAssetImage(path);
    return source ? pictures_.picture(*source) : std::nullopt;
}

QGraphicsObject* StageMedia::video(const QString& path, BoxFit fit, QSizeF size,
                                   QGraphicsItem* parent) {
    const auto kept = std::find_if(spare_.begin(), spare_.end(), [&](const Video& video) {
        return video.item && video.path == path && video.fit == fit && video.size == size;
    });
    QGraphicsObject* item = nullptr;
    if (kept != spare_.end()) {
        item = kept->item;
        spare_.erase(kept);
    } else {
        item = videos_(path, fit, size).release();
    }
    item->setParentItem(parent);
    shown_.push_back(Video{path, fit, size, item});
    return item;
}

void StageMedia::beginBuild() {
    for (Video& video : shown_) {
        if (!video.item) {
            continue;
        }
        video.item->setParentItem(nullptr);
        if (video.item->scene()) {
            video.item->scene()->removeItem(video.item);
        }
        spare_.push_back(std::move(video));
    }
    shown_.clear();
}

void StageMedia::endBuild() {
    for (Video& video : spare_) {
        destroy(video.item);
    }
    spare_.clear();
}

} // namespace mivo::guest
