#pragma once

#include "app/storage/booth_event_config.h"
#include "app/storage/event_settings.h"
#include "app/support/task_guard.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

namespace mivo::admin {

class AdminConsoleState;
class AdminEventSettings;

// The open event's saving: the debounced autosave of its settings into the store, the test of
// which of its fields differ from the stored event, and the save-all that the unsaved-changes
// dialog runs for the whole console (event, layout set, screen design and security settings).
// A save belongs to the event context it was started in (the event and the console's event
// epoch): one whose context has gone writes nothing, and one whose context goes while it writes
// leaves the snapshot, the status line and the sync alone. It registers the event's step of the
// unsaved-changes guard and the save-all with the console, and the autosave with the settings.
class AdminEventSaving {
  public:
    // How long the event's write is expected to take, for the operation registry.
    static constexpr std::chrono::seconds kSaveExpected{10};

    AdminEventSaving(AdminConsoleState& console, AdminEventSettings& settings);
    AdminEventSaving(const AdminEventSaving&) = delete;
    AdminEventSaving& operator=(const AdminEventSaving&) = delete;

    // The console is shown, the context is current and the event is still the current one.
    bool matchesEventContext(const QString& eventId, const support::TaskTicket& context) const;

    // Writes the working values into the current event. The event and its context default to the
    // ones open now; without an event, or once the context has gone, it writes nothing and
    // answers true. False only when the store failed, which is reported and shown.
    QCoro::Task<bool>
    persistEventDraft(std::optional<QString> expectedEventId = std::nullopt,
                      std::optional<support::TaskTicket> expectedContext = std::nullopt,
                      bool publishRealtime = true);

    // The names of the fields whose working value differs from the stored event, in their fixed
    // order.
    QStringList eventUnsavedFields(const storage::BoothEventConfig& event) const;
    bool eventHasUnsavedChanges() const;

    // Save-all: refuses with a status (and false) when the guest selection, the PIN, 24/7 mode or
    // (signed in) an AI layout without a style is wrong; otherwise writes what changed, reloads
    // and answers true. False as well when another action runs or a write fails.
    QCoro::Task<bool> saveSettings();

    // Called after each successful autosave that publishes, with the trimmed name and the
    // settings map; co-editing shares them. Empty: nothing is shared.
    std::function<void(const QString& name, const nlohmann::ordered_json& config)> publishEvent;

  private:
    // The store's update from the working values, as both saves write it.
    storage::EventSettingsUpdate eventUpdate(const nlohmann::ordered_json& config,
                                             const QString& name) const;
    // The first refusal of save-all, none when everything may be saved.
    std::optional<QString> saveAllRefusal() const;
    void startSync() const;

    AdminConsoleState& console_;
    AdminEventSettings& settings_;
};

// Two sets of texts are equal when they have as many members and the first holds each of the
// second's.
bool sameStringSet(const QSet<QString>& a, const QSet<QString>& b);

} // namespace mivo::admin
