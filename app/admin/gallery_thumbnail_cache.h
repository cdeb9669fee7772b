#pragma once

#include "app/support/pending_completion.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace mivo::admin {

// Small PNG thumbnails on disk for the gallery's photo cards, whose sources are full prints of
// several megabytes. Requests wait in one first-in, first-out queue and at most two run at a
// time, so a grid of hundreds of cards never decodes more than two prints at once; a request
// whose card has gone (scrolled away, given another photo) is dropped at its turn and at each
// step of its work. A thumbnail is named after its source's absolute path (folder) and
// modification time and size (file), so a photo written anew gets a new thumbnail and the old
// one is deleted. Whenever no thumbnail can or need be made the answer is the source itself.
// UI thread; the reading, decoding and writing run on the shared thread pool.
class GalleryThumbnailCache {
  public:
    // Answers whether the card that asked still wants the thumbnail.
    using StillWanted = std::function<bool()>;

    // Thumbnails go below folder, which is made when the first is written.
    explicit GalleryThumbnailCache(QString folder);
    ~GalleryThumbnailCache();
    GalleryThumbnailCache(const GalleryThumbnailCache&) = delete;
    GalleryThumbnailCache& operator=(const GalleryThumbnailCache&) = delete;

    // The process-wide cache in "mivobox-gallery-thumbnails-v1" of the system temporary folder,
    // made on first use.
    static GalleryThumbnailCache& shared();

    // The file to show for the source: its thumbnail, or the source itself; none for an empty
    // path, a missing source or a request no longer wanted. Never throws. Requests still waiting
    // when the cache ends answer none; running ones finish their work.
    QCoro::Task<std::optional<QString>> load(QString sourcePath, StillWanted stillWanted);

    const QString& folder() const;
    // Requests doing work now (at most two) and requests waiting for their turn.
    int runningJobs() const;
    int waitingJobs() const;

  private:
    struct Job {
        QString sourcePath;
        StillWanted stillWanted;
        support::PendingCompletion<std::optional<QString>> result;
    };
    // Shared with the running jobs, so that a job finishing after its cache has ended touches
    // nothing freed.
    struct Queue {
        QString folder;
        std::deque<Job> waiting;
        int running = 0;
        bool draining = false;
        bool ended = false;
    };

    static void drain(const std::shared_ptr<Queue>& queue);
    static QCoro::Task<> run(std::shared_ptr<Queue> queue, Job job);

    std::shared_ptr<Queue> queue_;
};

} // namespace mivo::admin
