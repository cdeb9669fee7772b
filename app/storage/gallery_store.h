#pragma once

#include "app/storage/event_rows.h"
#include "app/storage/gallery_records.h"

#include <QSet>
#include <QString>
#include <filesystem>
#include <vector>

namespace mivo::storage {

class StoreConnection;

// The two gallery lists of the current event (the booth's own photos and the cloud-only ones)
// and the cloud-gallery rows (remote_photos) that the event sync keeps.
class GalleryStore {
  public:
    explicit GalleryStore(StoreConnection& store) : store_(store), rows_(store) {}
    GalleryStore(const GalleryStore&) = delete;
    GalleryStore& operator=(const GalleryStore&) = delete;

    // The current event's galleries, newest first; empty without a current event.
    std::vector<GalleryPhotoRecord> loadCurrentEventGalleryPhotos();
    // Its cloud photos that have no local counterpart.
    std::vector<GalleryPhotoRecord> loadCurrentEventRemoteGalleryPhotos();

    // Cloud-gallery rows. An upsert keeps the stored thumbnail path.
    void upsertRemotePhoto(const RemotePhotoRecord& record);
    void deleteRemotePhoto(const QString& downloadCode);
    void updateRemotePhotoThumbPath(const QString& downloadCode, const QString& thumbPath);
    std::vector<RemotePhotoRecord> listRemotePhotos(const QString& eventId);
    QSet<QString> loadLocalDownloadCodes(const QString& eventId);
    // The event's "assets/thumbs" folder, created; the current event's when no event has the id.
    std::filesystem::path ensureEventThumbsCacheDir(const QString& eventId);

  private:
    StoreConnection& store_;
    EventRows rows_;
};

} // namespace mivo::storage
