#include "app/admin/gallery_thumbnail_cache.h"

#include "app/admin/gallery_thumbnail_job.h"

#include <QDir>
#include <chrono>

namespace mivo::admin {

namespace {

// Two decodes of large prints at a time keep the UI responsive and memory low.
constexpr int kMaxRunningJobs = 2;

} // namespace

GalleryThumbnailCache::GalleryThumbnailCache(QString folder) : queue_(std::make_shared<Queue>()) {
    queue_->folder = std::move(folder);
}

GalleryThumbnailCache::~GalleryThumbnailCache() {
    queue_->ended = true;
    std::deque<Job> waiting = std::move(queue_->waiting);
    for (Job& job : waiting) {
        job.result.complete(std::nullopt);
    }
}

GalleryThumbnailCache& GalleryThumbnailCache::shared() {
    // Lives as long as the process: cards of any screen may still be waiting on it at exit.
    static auto* cache = new GalleryThumbnailCache(
        QDir::tempPath() + QStringLiteral("/mivobox-gallery-thumbnails-v1"));
    return *cache;
}

QCoro::Task<std::optional<QString>> GalleryThumbnailCache::load(QString sourcePath,
                                                                StillWanted wanted) {
    if (sourcePath.isEmpty()) {
        co_return std::nullopt;
    }
    support::PendingCompletion<std::optional<QString>> result;
    queue_->waiting.push_back(Job{std::move(sourcePath), std::move(wanted), result});
    drain(queue_);
    const std::optional<std::optional<QString>> answer =
        co_await result.wait(std::chrono::milliseconds(-1));
    co_return answer.value_or(std::nullopt);
}

const QString& GalleryThumbnailCache::folder() const {
    return queue_->folder;
}
int GalleryThumbnailCache::runningJobs() const {
    return queue_->running;
}
int GalleryThumbnailCache::waitingJobs() const {
    return int(queue_->waiting.size());
}

void GalleryThumbnailCache::drain(const std::shared_ptr<Queue>& queue) {
    // A job that ends at once (a cache hit) drains again from inside this loop; the outer loop
    // carries on instead, so a screen of hits does not nest one call per card.
    if (queue->draining) {
        return;
    }
    queue->draining = true;
    while (!queue->ended && queue->running < kMaxRunningJobs && !queue->waiting.empty()) {
        Job job = std::move(queue->waiting.front());
        queue->waiting.pop_front();
        if (!galleryRequestStillWanted(job.stillWanted)) {
            job.result.complete(std::nullopt);
            continue;
        }
        ++queue->running;
        run(queue, std::move(job));
    }
    queue->draining = false;
}

QCoro::Task<> GalleryThumbnailCache::run(std::shared_ptr<Queue> queue, Job job) {
    QCoro::Task<std::optional<QString>> work =
        loadGalleryThumbnail(queue->folder, job.sourcePath, job.stillWanted);
    const std::optional<QString> file = co_await work;
    --queue->running;
    job.result.complete(file);
    drain(queue);
}

} // namespace mivo::admin
