#pragma once

#include "app/cloud/event_sync_result.h"

#include <QObject>
#include <memory>

namespace mivo::cloud {

// The last result of the event sync, for the screens that react to it. Every completed cycle
// publishes a new result object, also one whose counts are all 0, so a listener hears of every
// cycle and tells a new result from the one it already acted on by comparing the objects.
class EventSyncResultNotifier : public QObject {
    Q_OBJECT

  public:
    explicit EventSyncResultNotifier(QObject* parent = nullptr);

    // None until the first cycle has completed.
    std::shared_ptr<const EventSyncResult> last() const { return last_; }

    void publish(const EventSyncResult& result);

  signals:
    void changed();

  private:
    std::shared_ptr<const EventSyncResult> last_;
};

} // namespace mivo::cloud
