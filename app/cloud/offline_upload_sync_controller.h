#pragma once

#include "app/cloud/cloud_upload_auth.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

namespace mivo::support {
class TimerFactory;
}
namespace mivo::storage {
class SessionPhotoStore;
}

namespace mivo::cloud {

class HttpPhotoUploadClient;

namespace detail {
// What a controller's passes share; it lives as long as the last running pass.
struct OfflineUploadSyncState;
} // namespace detail

// What the guest screen and the admin console show of the upload queue.
struct OfflineUploadSyncSnapshot {
    // Uploads still to do.
    int pendingCount = 0;
    // A pass is running.
    bool syncing = false;
    QString message;

    bool operator==(const OfflineUploadSyncSnapshot&) const = default;
};

// How often the background pass runs, and how many rows one pass takes at most (the store's
// limit) and how many failures in a row end it.
inline constexpr std::chrono::milliseconds kOfflineUploadInterval{std::chrono::seconds(45)};
inline constexpr int kOfflineUploadFailureLimit = 3;

// Retries the photo uploads that the local store holds as queued, pending or failed: one pass at
// start and then one every 45 seconds, the rows with the fewest attempts first, ending a pass
// after three failures in a row (the booth is likely offline). The store's rows are the queue;
// the controller keeps none of its own. The guest screen and the admin console each make one
// over the same store, so a row is claimed in the store's set of uploads in flight before it is
// sent and skipped while another sender holds it. Everything runs on the UI thread. A pass that
// runs when the controller goes away stops before its next row.
class OfflineUploadSyncController {
  public:
    using ChangeCallback = std::function<void(const OfflineUploadSyncSnapshot&)>;

    // store and uploadClient outlive the controller (both live as long as the process).
    // cloudAuth: the operator's bundle, or none in local mode. timers: none uses Qt's timers.
    OfflineUploadSyncController(ChangeCallback onChange, storage::SessionPhotoStore& store,
                                HttpPhotoUploadClient& uploadClient,
                                std::shared_ptr<const CloudUploadAuth> cloudAuth,
                                std::shared_ptr<support::TimerFactory> timers = nullptr);
    ~OfflineUploadSyncController();
    OfflineUploadSyncController(const OfflineUploadSyncController&) = delete;
    OfflineUploadSyncController& operator=(const OfflineUploadSyncController&) = delete;

    // A pass now and, unless already started, one every 45 seconds.
    void start();
    // Completes when the pass is done, or at once when one is running or the controller is
    // disposed. A failure of the store is passed on (after the snapshot stops saying syncing).
    QCoro::Task<> syncNow();
    // Final: no further passes or snapshots.
    void dispose();

    const OfflineUploadSyncSnapshot& snapshot() const;

  private:
    std::shared_ptr<detail::OfflineUploadSyncState> state_;
};

} // namespace mivo::cloud
