#pragma once

#include "app/cloud/booth_event_sync_record.h"
#include "app/cloud/event_sync_result.h"

#include <QString>

namespace mivo::cloud {

// What a cloud event of the index does to the local row (none: the booth does not have it).
// Last writer wins by updatedAt compared as text; equal times favour a dirty local row, a cloud
// deletion wins over local changes, and a deleted event the booth never had is not created.
EventMergeAction eventMergeAction(const BoothEventSyncRecord* local, const QString& remoteUpdatedAt,
                                  const QString& remoteDeletedAt);

} // namespace mivo::cloud
