#pragma once

#include "app/cloud/event_sync_result.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <memory>

namespace mivo::admin {

// What the cloud sync scope around the console offers it: a sync now, the newest sync result
// and the AI-style fast-sync switch. The composition root implements it over the scope; a
// console opened from the guest screen has none, and works without it.
class AdminSyncScope : public QObject {
    Q_OBJECT

  public:
    using QObject::QObject;

    // Asks for a cycle now (a running cycle queues one more). Never fails.
    virtual QCoro::Task<> syncNow() = 0;
    // The newest result, none before the first cycle. Every cycle publishes a new object, so
    // the console tells a new result from the one it acted on by the pointer.
    virtual std::shared_ptr<const cloud::EventSyncResult> lastResult() const = 0;
    // On: the AI-style revision is checked every 5 seconds; off: the checks pause.
    virtual void setPromptFastSync(bool on) = 0;

  signals:
    // lastResult changed.
    void resultChanged();
};

} // namespace mivo::admin
