#pragma once

#include "app/cloud/event_sync_cycle.h"
#include "app/cloud/event_sync_result.h"
#include "app/cloud/sync_diagnostics.h"

#include <QCoro/QCoroTask>
#include <chrono>
#include <functional>
#include <memory>

namespace mivo::support {
class TimerFactory;
}

namespace mivo::cloud {

namespace detail {
// What the driver's cycles share; it lives as long as the last running cycle.
struct EventSyncDriverState;
} // namespace detail

// The periodic cycle, and the follow-up after a cycle that moved AI styles (other booths of the
// account see a push only after the revision marker, and the marker itself is raised after the
// push, so one more cycle soon picks up what the push set off).
inline constexpr std::chrono::milliseconds kEventSyncInterval{std::chrono::seconds(45)};
inline constexpr std::chrono::milliseconds kEventSyncFollowUpDelay{std::chrono::seconds(5)};

// Runs the event sync while an operator is signed in: a cycle at start, every 45 seconds and on
// request, strictly one after another. Requests during a running cycle, however many, collapse
// into one re-run after it. A cycle that pushed or applied AI styles is followed by one more five
// seconds later; a later such cycle replaces the pending follow-up rather than adding one. A
// failing cycle is printed to the console and retried by the next tick or request. Everything
// runs on the UI thread.
class EventSyncController {
  public:
    using ResultCallback = std::function<void(const EventSyncResult&)>;

    // The driver owns the cycle and closes it on dispose. timers: none uses Qt's timers (the
    // follow-up is a periodic timer that the driver stops at its first tick). diagnostics: where
    // a failed cycle is told.
    EventSyncController(std::unique_ptr<EventSyncCycle> cycle, ResultCallback onResult,
                        std::shared_ptr<support::TimerFactory> timers = nullptr,
                        SyncDiagnosticSink diagnostics = printSyncDiagnostic);
    ~EventSyncController();
    EventSyncController(const EventSyncController&) = delete;
    EventSyncController& operator=(const EventSyncController&) = delete;

    // A cycle now and, unless already started, one every 45 seconds.
    void start();
    // Completes when this call's cycle is done, or at once when the call only queued a re-run
    // or the driver is disposed. Never fails.
    QCoro::Task<> syncNow();
    // Final: stops the timers and closes the cycle's clients. A cycle still running ends without
    // delivering its result, and no re-run or follow-up starts after it.
    void dispose();

  private:
    std::shared_ptr<detail::EventSyncDriverState> state_;
};

} // namespace mivo::cloud
