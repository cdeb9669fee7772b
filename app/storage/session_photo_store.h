#pragma once

#include "app/cloud/queued_photo_upload.h"
#include "app/storage/event_rows.h"
#include "app/storage/layout_capture_plan.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace mivo::storage {

class StoreConnection;

// Guest sessions and their photos rows: the capture plan written before the first shot, the
// record of the session's photos once its final print is written, the camera test's scratch
// files, and the upload state of each row with the retry queue that the offline upload pass
// reads.
class SessionPhotoStore {
  public:
    explicit SessionPhotoStore(StoreConnection& store) : store_(store), rows_(store) {}
    SessionPhotoStore(const SessionPhotoStore&) = delete;
    SessionPhotoStore& operator=(const SessionPhotoStore&) = delete;

    // photoNumbers: the layout's required photo numbers (repeats and order do not matter).
    // Creates the session's folders and writes its row last. Throws design::StateError "No
    // current event selected." without a current event.
    LayoutCapturePlan createLayoutCapturePlan(const std::vector<std::int64_t>& photoNumbers);
    // Records the session's photos once its final print is written; finalPaths maps a photo
    // number to the final actually used (the planned one when absent).
    CapturedPhotoRecord recordLayoutCapturedPhoto(const LayoutCapturePlan& plan,
                                                  const QMap<std::int64_t, QString>& finalPaths,
                                                  const QString& layoutId,
                                                  const QString& layoutMimeType);
    // Empties the camera-test folder and names the next test shot's files in it.
    TestCapturePaths createTestCapturePaths();

    // Upload states of photos rows. None fails when no row matches.
    void queuePhotoUpload(const QString& photoId, const QString& downloadCode,
                          const QString& uploadPath, const QString& uploadKind);
    void markPhotoUploading(const QString& photoId);
    void markPhotoUploaded(const QString& photoId, const QString& downloadUrl);
    void markPhotoUploadFailed(const QString& photoId, const QString& error);
    void markPhotoUploadMissing(const QString& photoId);
    // Returns rows left "uploading" by an interrupted attempt to "queued"; rows this store is
    // uploading right now (marked uploading and not yet finished) are spared, so no file is sent
    // twice at once.
    void resetInterruptedUploads();
    // Every sender (the guest screen's upload, each offline upload pass) claims a row here before
    // it marks the row uploading, and releases it when its attempt has ended, so that one file is
    // never sent twice at once. The claim is refused when another sender holds the row or the row
    // no longer waits for upload (state other than "queued", "pending" or "failed"): a pass walks
    // a list it loaded earlier, and another sender may have finished the row meanwhile.
    bool claimPhotoUpload(const QString& photoId);
    // Ends the claim; nothing when the row holds none.
    void releasePhotoUpload(const QString& photoId);
    // At most 20 retryable rows of existing events, fewest attempts first, then oldest.
    std::vector<cloud::QueuedPhotoUpload> loadRetryablePhotoUploads();
    // Every retryable or uploading row, whatever its event.
    int countRetryablePhotoUploads();

  private:
    int nextPhotoSequence(const QString& eventId);
    std::filesystem::path sessionFolder(const BoothEventConfig& event,
                                        const QString& sessionId) const;
    void insertPhoto(const QString& id, const QString& eventId, const QString& sessionId,
                     const char* kind, const QString& path, const QString& mimeType,
                     const QString& createdAt, const QString& layoutId = QString());

    StoreConnection& store_;
    EventRows rows_;
    // Photo rows a sender has claimed or this store marked uploading, and not yet seen finish.
    // The store is opened once per process, so this is the process's one set of uploads in
    // flight.
    QSet<QString> uploadsInFlight_;
};

} // namespace mivo::storage
