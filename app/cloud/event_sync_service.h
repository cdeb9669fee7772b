#pragma once

#include "app/cloud/event_sync_cycle.h"
#include "app/cloud/id_token_source.h"
#include "app/cloud/sync_diagnostics.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>
#include <optional>

namespace mivo::storage {
class LocalBoothRepository;
}

namespace mivo::cloud {

class EventAssetSyncService;
class FirebaseStorageRestClient;
class FirestoreRestClient;
class GallerySync;
class PromptLibrarySync;

// One synchronisation cycle between the local store and the signed-in operator's cloud account:
// the account check, the booth's own record, the push of locally changed events with their
// asset files, the pull of events changed in the cloud (last writer wins by updatedAt, a cloud
// deletion archives), the events' asset files brought in, then the AI-style library and the
// current event's cloud gallery. Every request waits for the one before it. A failure of an
// event write, of the event index, of a pull or of the gallery ends the cycle with that error;
// what was written before stays. Failures that the cycle rides over (the booth record, one
// event's assets, the AI styles) become console lines. The driver (EventSyncController) keeps
// cycles one at a time.
class EventSyncService final : public EventSyncCycle {
  public:
    struct Config {
        std::shared_ptr<FirestoreRestClient> documents;
        // The operator's current ID token, or none.
        IdTokenSource idToken;
        // Written to the booth's record.
        QString appVersion;
        // The object storage of the event assets (build settings); the service makes its own
        // client for it, with the same token function.
        QString storageRoot;
        QString bucket;
        // Where the cycle's diagnostic lines go.
        SyncDiagnosticSink diagnostics = printSyncDiagnostic;
    };

    // store outlives the service (it lives as long as the process).
    EventSyncService(Config config, storage::LocalBoothRepository& store);
    ~EventSyncService() override;
    EventSyncService(const EventSyncService&) = delete;
    EventSyncService& operator=(const EventSyncService&) = delete;

    // None when no usable ID token was at hand; the cycle then did nothing.
    QCoro::Task<std::optional<EventSyncResult>> runCycle() override;
    // Closes the document and storage clients; a running cycle ends with an error at its next
    // request.
    void close() override;

  private:
    struct Cycle;

    Config config_;
    storage::LocalBoothRepository& store_;
    std::unique_ptr<FirebaseStorageRestClient> storage_;
    std::unique_ptr<EventAssetSyncService> assets_;
    std::unique_ptr<PromptLibrarySync> prompts_;
    std::unique_ptr<GallerySync> gallery_;
};

} // namespace mivo::cloud
