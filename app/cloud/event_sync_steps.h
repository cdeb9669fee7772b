#pragma once

#include "app/cloud/booth_event_sync_record.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <cstdint>
#include <optional>

// The steps of the sync cycle that live in services of their own: an event's asset files, the
// AI-style library and the current event's cloud gallery. The cycle calls them in its order and
// decides what their failures mean.
namespace mivo::cloud {

class EventAssetSyncSteps {
  public:
    virtual ~EventAssetSyncSteps() = default;
    // The cloud's manifest (none: the event is not in the cloud) merged into the record's.
    virtual BoothEventSyncRecord
    mergeRemoteAssets(const BoothEventSyncRecord& record,
                      const std::optional<QString>& remoteManifest) = 0;
    // The event's new local files uploaded before its push; the record as it is then.
    virtual QCoro::Task<BoothEventSyncRecord> pushEventAssets(BoothEventSyncRecord record,
                                                              QString accountId) = 0;
    // The event's assets present locally; true when anything local changed.
    virtual QCoro::Task<bool> ensureEventAssets(BoothEventSyncRecord record) = 0;
};

// What the AI-style library step did.
struct PromptLibrarySyncCounts {
    int applied = 0;
    int pushed = 0;

    bool operator==(const PromptLibrarySyncCounts&) const = default;
};

class PromptLibrarySyncSteps {
  public:
    virtual ~PromptLibrarySyncSteps() = default;
    // Forgets the revision read in an earlier cycle.
    virtual void forgetRevision() = 0;
    // The account's AI-style revision read by the calls since forgetRevision, if any.
    virtual std::optional<std::int64_t> revisionRead() const = 0;
    // True when the local default reference photo changed from the cloud.
    virtual QCoro::Task<bool> syncPromptReferenceDefaults(QString boothId, QString accountId) = 0;
    virtual QCoro::Task<PromptLibrarySyncCounts>
    syncPromptLibrary(QString boothId, QString operatorEmail, QString accountId) = 0;
};

class GallerySyncStep {
  public:
    virtual ~GallerySyncStep() = default;
    // True when the current event's cloud-gallery rows changed.
    virtual QCoro::Task<bool> syncGalleryManifest(QString accountId) = 0;
};

} // namespace mivo::cloud
