/*
 * Decides what one cloud event does to its local row by a fixed sequence of checks, where the
 * first match wins.
 */
#include "app/cloud/event_merge_rule.h"

namespace mivo::cloud {

EventMergeAction eventMergeAction(const BoothEventSyncRecord* local, const QString& remoteUpdatedAt,
                                  const QString& remoteDeletedAt) {
    if (local == nullptr) {
        return remoteDeletedAt.isEmpty() ? EventMergeAction::applyRemote : EventMergeAction::skip;
    }
    // Tested before the deletion, so a deletion already exchanged does not archive the row again.
    if (remoteUpdatedAt == local->remoteUpdatedAt) {
        return EventMergeAction::skip;
    }
    if (!remoteDeletedAt.isEmpty()) {
        return EventMergeAction::archiveLocal;
    }
    if (local->syncDirty && remoteUpdatedAt.compare(local->updatedAt) <= 0) {
        return EventMergeAction::keepLocal;
    }
    return EventMergeAction::applyRemote;
}

} // namespace mivo::cloud
