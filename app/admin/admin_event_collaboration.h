#pragma once

#include "app/design/json.h"
#include "app/support/task_guard.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace mivo::cloud {
class EventCollaborationService;
}

namespace mivo::admin {

class AdminConsoleState;
class AdminEventSaving;
class AdminEventSettings;

// Co-editing of the open event with the other devices of the account, over the event's shared
// node in the realtime database: joining it after every load (signed in, with an event open),
// applying what the others changed (then saving it locally without sharing it back), sharing
// this console's saved settings and its edits of the layout set and the screens, and the edit
// leases that lock an editor while another device edits the same design. Best effort: a failure
// only switches the cloud-sync-pending banner on, shows a status, and is written to
// "collaboration.log" (publish failures are reported too, network ones apart); every text that
// is logged or reported is stripped of secrets first. Each step that returns checks that the
// console is shown, the event context and the co-editing generation are the ones it began with
// and the service is still the attached one.
class AdminEventCollaboration {
  public:
    // How often an editor's changes are shared at most.
    static constexpr std::chrono::milliseconds kPublishInterval{120};
    // The lock re-check: the earliest expiry, clamped, plus this margin.
    static constexpr std::chrono::milliseconds kLockRecheckMargin{30};
    static constexpr std::chrono::milliseconds kLockRecheckMax{10000};

    AdminEventCollaboration(AdminConsoleState& console, AdminEventSettings& settings,
                            AdminEventSaving& saving);
    AdminEventCollaboration(const AdminEventCollaboration&) = delete;
    AdminEventCollaboration& operator=(const AdminEventCollaboration&) = delete;

    // Joins the open event's node unless already joined to it; nothing in local mode. Not
    // awaited by the load; reports nothing, its failures become the status.
    QCoro::Task<> ensureEventCollaboration();

    // The attached service's state callback: the whole node, for the join it belongs to.
    void deliverState(const design::Json& node);

    // The editors ask before they change the layout set or the screens: false while a co-editor's
    // state is applied (ignored) or another device holds the lease (refused with a status).
    bool mayEditLayout();
    bool mayEditScreens();
    // After an accepted edit: the lease is taken and the design shared within 120 ms (a running
    // timer is not restarted). The layout set only while its guest selection is valid.
    void layoutEdited();
    void screensEdited();
    // After the debounced local save of the layout set or the screens: shared again.
    void publishSavedLayout();
    void publishSavedScreens();

    // The actor id of this console's writes, empty before the first join.
    const QString& actorId() const { return actorId_; }

  private:
    // Which join a state or a step belongs to.
    struct Join {
        support::TaskTicket generation;
        support::TaskTicket context;
        QString eventId;
        const cloud::EventCollaborationService* service = nullptr;
    };

    QCoro::Task<> joinEventCollaboration();
    bool isActive(const Join& join) const;
    QCoro::Task<> applyCollaborationState(Join join, design::Json node);
    // Whether an arriving envelope at the path is applied; records its time when it may be.
    bool acceptRealtimeValue(const QString& path, const design::Json* node);
    void applyConfigValue(const std::string& key, const design::Json& value);
    void updateCollaborationLocks(const design::Json& node);
    void onServiceError(const Join& join, const QString& text);
    design::Json initialState(std::int64_t now) const;
    void startPublishTimer(bool layout);
    QCoro::Task<bool> publishRealtimeBestEffort(std::function<QCoro::Task<>()> action,
                                                QString eventId, QString operation);
    void publishEventSettings(const QString& name, const design::Json& config);
    std::int64_t nowMs() const;

    AdminConsoleState& console_;
    AdminEventSettings& settings_;
    AdminEventSaving& saving_;
    QString actorId_;
    std::optional<Join> join_;
    // The join a deferred state arrived for (the state itself waits in the console).
    std::optional<Join> deferredJoin_;
};

} // namespace mivo::admin
