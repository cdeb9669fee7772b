#pragma once

#include "app/cloud/asset_upload_folders.h"
#include "app/cloud/booth_event_sync_record.h"
#include "app/cloud/event_assets.h"
#include "app/cloud/sync_diagnostics.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <filesystem>
#include <optional>

namespace mivo::storage {
class EventStore;
}

namespace mivo::cloud {

class FirebaseStorageRestClient;

// The asset steps of the event sync: an event's image and video files travel through the object
// storage, linked by asset ids to the references in its layout set and screen design and listed
// in its asset manifest. Before an event is pushed its new local files are uploaded and given ids;
// after a pull every referenced asset is brought into the event's "assets" folder and the
// references are pointed at those copies. What these steps write into an event (ids, manifest,
// cached paths) is this booth's bookkeeping: it changes neither the event's update time nor its
// dirty flag.
//
// The store and the storage client must outlive the service and every task it runs. The upload
// folders are the store's events root and the application-support folder
// (platform::KnownFolders::applicationSupport). Steps run one request at a time and are meant for
// the UI thread's event loop; failures that the cycle only reports go to the diagnostic sink.
class EventAssetSyncService {
  public:
    EventAssetSyncService(storage::EventStore& store, FirebaseStorageRestClient& storage,
                          AssetUploadFolders uploadFolders,
                          SyncDiagnosticSink diagnostics = printSyncDiagnostic);

    // Merges the cloud's manifest (from the event index; none when the event is not in the cloud)
    // into the record's and stores the result when it differs. Throws what the store throws.
    BoothEventSyncRecord mergeRemoteAssets(const BoothEventSyncRecord& record,
                                           const std::optional<QString>& remoteManifest);

    // Uploads the event's background when it is new or changed on disk since its last upload,
    // and every referenced local file without an asset id, then records the ids, texts and
    // manifest. Only files inside the booth's own asset folders are uploaded; a reference to any
    // other file is left without an id (and logged). Any failed upload or unreadable file fails
    // the whole step, and nothing of it is stored.
    QCoro::Task<BoothEventSyncRecord> pushEventAssets(BoothEventSyncRecord record,
                                                      QString accountId);

    // Reads the file and stores it at the asset's object path with its content type; the entry
    // carries the download address and the time of the upload.
    QCoro::Task<EventAssetEntry> uploadAssetFile(QString assetId, QString eventId,
                                                 std::filesystem::path file, QString accountId);

    // Downloads every asset the event uses and this booth has no copy of, and points the
    // references without a live local file at the copies. A failed download is reported and
    // skipped; it is tried again next time because its copy is still missing. True when anything
    // local changed. Throws what the store throws.
    QCoro::Task<bool> ensureEventAssets(BoothEventSyncRecord record);

  private:
    QCoro::Task<std::optional<std::string>> uploadReferencedFiles(std::string json, QString eventId,
                                                                  QString accountId,
                                                                  EventAssetManifest* manifest);
    QCoro::Task<bool> downloadAsset(QString assetId, EventAssetEntry entry,
                                    std::filesystem::path file);

    storage::EventStore& store_;
    FirebaseStorageRestClient& storage_;
    AssetUploadFolders uploadFolders_;
    SyncDiagnosticSink diagnostics_;
};

} // namespace mivo::cloud
