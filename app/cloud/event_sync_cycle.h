#pragma once

#include "app/cloud/event_sync_result.h"

#include <QCoro/QCoroTask>
#include <optional>

namespace mivo::cloud {

// One synchronisation cycle with the cloud account, as the sync driver runs it. The cycle is
// EventSyncService; tests of the driver hand in cycles of their own.
class EventSyncCycle {
  public:
    virtual ~EventSyncCycle() = default;
    // None when there was no usable ID token (the cycle did nothing). Failures are thrown.
    virtual QCoro::Task<std::optional<EventSyncResult>> runCycle() = 0;
    // Closes the clients; a cycle still running then ends with an error. Called once.
    virtual void close() = 0;
};

} // namespace mivo::cloud
