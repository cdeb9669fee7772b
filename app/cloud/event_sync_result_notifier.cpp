/*
 * Replaces the stored result with a newly allocated one before emitting changed(), so a listener
 * calling last() sees it.
 */
#include "app/cloud/event_sync_result_notifier.h"

namespace mivo::cloud {

EventSyncResultNotifier::EventSyncResultNotifier(QObject* parent) : QObject(parent) {}

void EventSyncResultNotifier::publish(const EventSyncResult& result) {
    last_ = std::make_shared<const EventSyncResult>(result);
    emit changed();
}

} // namespace mivo::cloud
