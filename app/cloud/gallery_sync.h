#pragma once

#include "app/cloud/plain_value.h"
#include "app/design/json.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>

namespace mivo::storage {
class EventStore;
class GalleryStore;
} // namespace mivo::storage

namespace mivo::cloud {

class FirestoreRestClient;

// How long a cloud-gallery thumbnail may take.
inline constexpr std::chrono::milliseconds kGalleryThumbTimeout{std::chrono::seconds(20)};

// More than one distinct photo among a download's files: each file of kind "photo" with non-empty
// objectPath and url counts by its photoNumber when that is an integer above 0, else by its
// objectPath. A download with one photo (or one listed twice) shows no individual rows.
bool hasMultipleGallerySourcePhotos(const PlainList& files);

// The account's "photoDownloads" of one event, whole documents, no order, no limit.
design::Json galleryDownloadsQuery(const QString& accountId, const QString& eventId);

// The gallery step of the sync cycle: mirrors the current event's download documents from every
// booth of the account into the cloud-gallery rows, fetches their thumbnails and removes rows
// whose documents are gone. The booth's own uploads are shown from local files and are left out.
class GallerySync {
  public:
    GallerySync(storage::EventStore& events, storage::GalleryStore& galleries,
                std::shared_ptr<FirestoreRestClient> documents);

    // Whether the current event's cloud-gallery rows changed (a row added or removed, or a
    // thumbnail fetched; new values in an existing row are no change). Without a current event
    // nothing is asked. A failing query or store write ends the step with that error; rows
    // written before it stay. A document whose download code is no safe file name is skipped
    // with a console line.
    QCoro::Task<bool> syncGalleryManifest(QString accountId);

    // GET of the address, at most kGalleryThumbTimeout; a 2xx body replaces the file (its folders
    // made) and the path is given back. Any failure gives none and leaves no partial file.
    QCoro::Task<std::optional<std::filesystem::path>> downloadThumb(std::filesystem::path file,
                                                                    QString address);

  private:
    storage::EventStore& events_;
    storage::GalleryStore& galleries_;
    std::shared_ptr<FirestoreRestClient> documents_;
};

} // namespace mivo::cloud
