/*
 * Keeps items alive across rebuilds by moving them between two lists. beginBuild takes the shown
 * items off the old tree into the spare list, the build fetches what it needs by key and registers
 * it as shown again, and endBuild destroys what is left.
 */
#include "app/guest/stage/stage_media.h"

#include "app/editor/looping_video.h"
#include "app/editor/picture_cache.h"

#include <QGraphicsScene>
#include <algorithm>

namespace mivo::guest {
namespace {

// Accepts null, which a QPointer yields once its item has been deleted elsewhere.
void destroy(QGraphicsObject* item) {
    if (item && item->scene()) {
        item->scene()->removeItem(item);
    }
    delete item;
}

} // namespace

VideoItemFactory defaultVideoItemFactory() {
    return [](const QString& path, BoxFit fit, QSizeF size) -> std::unique_ptr<QGraphicsObject> {
        return std::make_unique<editor::LoopingVideo>(path, fit, size);
    };
}

StageMedia::StageMedia(editor::PictureCache& pictures, VideoItemFactory videos)
    : pictures_(pictures), videos_(std::move(videos)) {}

// Spare items have neither parent nor scene, so nobody else would delete them; shown ones belong
// to their parents.
StageMedia::~StageMedia() {
    for (Kept& entry : spare_) {
        destroy(entry.item);
    }
}

std::optional<QImage> StageMedia::picture(const QString& path) const {
    const std::optional<editor::PictureSource> source = guestAssetImage(path);
    return source ? pictures_.picture(*source) : std::nullopt;
}

QGraphicsObject* StageMedia::video(const QString& path, BoxFit fit, QSizeF size,
                                   QGraphicsItem* parent) {
    // Any change of file, fit or size gives another key and thus a new player.
    const QString key = QStringLiteral("video\n%1\n%2\n%3x%4")
                            .arg(path)
                            .arg(int(fit))
                            .arg(size.width())
                            .arg(size.height());
    QGraphicsObject* item = takeKept(key);
    if (!item) {
        item = videos_(path, fit, size).release();
    }
    item->setParentItem(parent);
    keep(key, item);
    return item;
}

QGraphicsObject* StageMedia::takeKept(const QString& key) {
    const auto kept = std::find_if(spare_.begin(), spare_.end(), [&](const Kept& entry) {
        return entry.item && entry.key == key;
    });
    if (kept == spare_.end()) {
        return nullptr;
    }
    QGraphicsObject* item = kept->item;
    // Taken out of the list, so two boxes with the same video get a player each.
    spare_.erase(kept);
    return item;
}

void StageMedia::keep(const QString& key, QGraphicsObject* item) {
    shown_.push_back(Kept{key, item});
}

void StageMedia::beginBuild() {
    for (Kept& entry : shown_) {
        if (!entry.item) {
            continue;
        }
        // Must happen before the old tree is deleted, which would take its children along.
        entry.item->setParentItem(nullptr);
        if (entry.item->scene()) {
            entry.item->scene()->removeItem(entry.item);
        }
        spare_.push_back(std::move(entry));
    }
    shown_.clear();
}

void StageMedia::endBuild() {
    for (Kept& entry : spare_) {
        destroy(entry.item);
    }
    spare_.clear();
}

} // namespace mivo::guest
