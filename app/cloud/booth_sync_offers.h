#pragma once

#include <QCoro/QCoroTask>

namespace mivo::cloud {

class BoothSyncScopeState;
class EventSyncResultNotifier;

// What the cloud sync scope offers the admin console it surrounds: a sync now, the last sync
// result and the AI-style fast-sync switch. The scope hands them to its child builder and they
// live as long as the scope. In local mode (no signed-in account) they exist too, but a sync
// does nothing and the result never changes. A console opened from the guest screen has no
// scope above it and gets no offers.
class BoothSyncOffers {
  public:
    BoothSyncOffers(const BoothSyncOffers&) = delete;
    BoothSyncOffers& operator=(const BoothSyncOffers&) = delete;

    // Runs a cycle now; during a running cycle it queues one more (however many calls come in,
    // one). Completes when this call's work is done, at once when it only queued a re-run or in
    // local mode. Never fails; the task may be dropped.
    QCoro::Task<> syncNow();
    // The notifier of the last result; the same object for the scope's whole life.
    const EventSyncResultNotifier& results() const;
    // On: a cycle and an AI-style revision check at once, then a check every 5 seconds. Off:
    // the checks pause. Setting the current value again does nothing.
    void setPromptFastSync(bool on);

  private:
    friend class BoothSyncScopeState;
    explicit BoothSyncOffers(BoothSyncScopeState& scope) : scope_(scope) {}

    BoothSyncScopeState& scope_;
};

} // namespace mivo::cloud
