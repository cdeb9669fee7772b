#pragma once

#include "app/admin/admin_area.h"
#include "app/admin/admin_console_parts.h"
#include "app/admin/admin_console_prompts.h"
#include "app/admin/admin_initial_view.h"
#include "app/admin/prompt_reference_defaults.h"
#include "app/cloud/cloud_upload_auth.h"
#include "app/cloud/event_sync_result.h"
#include "app/cloud/offline_upload_sync_controller.h"
#include "app/design/print_layout_set.h"
#include "app/design/screen_design_config.h"
#include "app/storage/booth_admin_snapshot.h"
#include "app/storage/gallery_records.h"
#include "app/storage/prompt_library_entry.h"
#include "app/support/clock.h"
#include "app/support/task_guard.h"
#include "app/support/timer_factory.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

class QWidget;

namespace mivo::cloud {
class EventCollaborationService;
class HttpPhotoUploadClient;
} // namespace mivo::cloud
namespace mivo::devices {
class BoothOperationRegistry;
class MonitoredHardwareClient;
} // namespace mivo::devices
namespace mivo::l10n {
class AppLocalizations;
class BoothLocaleController;
} // namespace mivo::l10n
namespace mivo::payments {
class PaymentController;
}
namespace mivo::storage {
class EventStore;
class GalleryStore;
class PromptLibraryStore;
class SessionPhotoStore;
class SettingsStore;
} // namespace mivo::storage
namespace mivo::tutorial {
class TutorialController;
}

namespace mivo::admin {

class AdminEventCollaboration;
class AdminEventSaving;
class AdminEventSettings;
class AdminSyncScope;

// The console's inputs, in the order its two builders give them. The console keeps references
// and owns none of them.
struct AdminConsoleInputs {
    // The areas of the local store that the console's parts work on.
    storage::SettingsStore& settings;
    storage::EventStore& events;
    storage::PromptLibraryStore& promptLibrary;
    storage::SessionPhotoStore& sessionPhotos;
    storage::GalleryStore& galleries;
    devices::MonitoredHardwareClient& hardwareClient;
    cloud::HttpPhotoUploadClient& uploadClient;
    // None: local mode.
    std::shared_ptr<const cloud::CloudUploadAuth> cloudAuth;
    payments::PaymentController& paymentController;
    std::optional<QString> displayName;
    std::optional<QString> email;
    AdminInitialView initialView = AdminInitialView::events;
    // Builds the guest screen for a started event; may be empty.
    std::function<QWidget*()> guestScreenBuilder;
    // Signs the operator out; empty hides sign-out.
    std::function<QCoro::Task<>()> onSignOut;
};

// What the console finds around it.
struct AdminConsoleEnvironment {
    // The cloud sync scope's offers; none when the guest screen opened the console.
    AdminSyncScope* syncScope = nullptr;
    // Chooses between the operator's and the event's language; none does nothing.
    l10n::BoothLocaleController* localeController = nullptr;
    // The guided tour; the booth's own when none.
    tutorial::TutorialController* tutorial = nullptr;
    // Every timer of the console; Qt's when none.
    std::shared_ptr<support::TimerFactory> timers;
    // Where the event's save is tracked; the process-wide registry when none.
    devices::BoothOperationRegistry* operations = nullptr;
    // Co-editing's times (joining, leases); the system clock when none.
    std::shared_ptr<const support::Clock> clock;
    // The realtime database's root for co-editing; the build setting when empty.
    QString realtimeUrl;
};

// How a status reads: a plain step, a change that went through, or something that did not.
enum class AdminStatusTone { info, success, error };

// The admin console's one state object: the last loaded snapshot, the drafts with the texts they
// were loaded or saved as, the status line, the busy flag, the counters that drop stale results
// and the timers. It decides every step of the console's frame: start-up, attaching to its
// environment, the load, the area switch behind the unsaved-changes guard, back, sign-out, the
// action wrapper and the reaction to sync results. The areas add their fields and behaviour
// through parts(). UI thread only; no widget in sight, so a test drives it with a real store.
class AdminConsoleState : public QObject {
    Q_OBJECT

  public:
    AdminConsoleState(AdminConsoleInputs inputs, AdminConsoleEnvironment environment,
                      AdminConsolePrompts& prompts, QObject* parent = nullptr);
    // Tears down (dispose) unless done already.
    ~AdminConsoleState() override;

    // Start-up and the first attachment; the view calls it once it is built.
    void start();
    // The environment changed: the operator's language, or the sync scope above (none: gone).
    void attach();
    void setSyncScope(AdminSyncScope* scope);
    // The console leaves: tour hook, fast sync, sync listener, uploads, timers, co-editing. No
    // draft is written. After it the state acts on nothing.
    void dispose();
    bool shown() const { return !shown_.isClosed(); }
    // Stale once the console is disposed or gone: what a step that awaits checks before it acts
    // on the console. part: also stale once that is destroyed (the area the step belongs to).
    support::TaskTicket whileShown() const { return shown_.current(); }
    support::TaskTicket whileShown(const QObject* part) const { return shown_.current(part); }

    // Intents.
    QCoro::Task<> goToArea(AdminArea target);
    QCoro::Task<bool> confirmDiscardIfDirty();
    QCoro::Task<bool> flushAutosaves();
    QCoro::Task<> attemptClose();
    QCoro::Task<> signOut();
    QCoro::Task<> run(std::function<QCoro::Task<>()> action);
    void onSyncResult();
    QCoro::Task<bool> hasPendingCloudSync();
    // After the console wrote an event of its own (created, duplicated): a sync is asked at once,
    // and the store is asked again until the event's push is done, so that the pending banner
    // goes as soon as the cloud took the event rather than when the whole cycle ends.
    void pushLocalEvent();
    // The store tells whether an event still waits for its push; when none does, the pending
    // flag goes (and a status that said so becomes "Saved.").
    QCoro::Task<> recheckCloudSyncPending();
    void createEvent();
    void startEvent();

    // The event list's operations. Opening makes the event the store's current one and shows
    // its detail (at once for the current event; ignored while another one opens).
    QCoro::Task<> selectEvent(QString eventId);
    // The new-event dialog, then the event made, loaded and shown.
    QCoro::Task<> createNewEvent();
    // The duplicate dialog for the source, then the copy made, loaded and shown.
    QCoro::Task<> duplicateEvent(storage::BoothEventConfig source);
    // The event being opened from the list, none while no open runs.
    const std::optional<QString>& openingEventId() const { return openingEventId_; }

    // The other area's language choice: the console's own language, stored and applied. Nothing
    // for no choice or the language shown.
    void changeAppLanguage(const QString& code);

    // Loading (the event list's loader). The status replaces "Admin settings loaded." when given.
    QCoro::Task<> loadSelectedEventData(bool loadGallery, bool refreshHardware,
                                        std::optional<QString> status = std::nullopt);
    QCoro::Task<> loadAdminData() { return loadSelectedEventData(true, true); }
    QCoro::Task<> refreshAll();
    // Before the open event changes: every counter raised, the event's timers and co-editing
    // stopped, the undo history dropped.
    QCoro::Task<> leaveCurrentEventContext();

    // Values for the bars.
    AdminArea area() const { return area_; }
    bool busy() const { return busy_; }
    bool loading() const { return loading_; }
    bool loadedOnce() const { return loadedOnce_; }
    bool galleryLoading() const { return galleryLoading_; }
    const QString& status() const { return status_; }
    bool cloudSyncPending() const { return cloudSyncPending_; }
    const cloud::OfflineUploadSyncSnapshot& uploadSnapshot() const { return uploadSnapshot_; }
    bool showsUploadBanner() const;
    bool hasUnsavedChanges() const;
    bool securityDraftsDiffer() const;
    bool canSignOut() const;
    bool canStartEvent() const;
    bool canCreateEvent() const;
    QString title() const;
    QString subtitle() const;
    QString headline() const;
    const l10n::AppLocalizations& texts() const;
    const AdminConsoleInputs& inputs() const { return inputs_; }
    const std::optional<storage::BoothAdminSnapshot>& snapshot() const { return snapshot_; }
    const std::optional<QString>& appLanguage() const { return appLanguage_; }

    // The open event's working values that this frame loads and compares.
    const design::PrintLayoutSet& layoutSet() const { return layoutSet_; }
    void setLayoutSet(design::PrintLayoutSet set);
    const QString& savedLayoutSetJson() const { return savedLayoutSetJson_; }
    // What the store now holds of the layout set (its compact JSON) or the design (pretty).
    void setSavedLayoutSetJson(QString json) { savedLayoutSetJson_ = std::move(json); }
    bool layoutSetUnsaved() const;
    const design::ScreenDesignConfig& screenDesign() const { return screenDesign_; }
    void setScreenDesign(design::ScreenDesignConfig design);
    const QString& savedScreenDesignJson() const { return savedScreenDesignJson_; }
    void setSavedScreenDesignJson(QString json) { savedScreenDesignJson_ = std::move(json); }
    bool screenDesignUnsaved() const;
    std::optional<design::PrintLayoutSet>& layoutUndoAnchor() { return layoutUndoAnchor_; }
    std::optional<design::ScreenDesignConfig>& screenUndoAnchor() { return screenUndoAnchor_; }
    std::vector<design::PrintLayoutSet>& layoutUndo() { return layoutUndo_; }
    std::vector<design::PrintLayoutSet>& layoutRedo() { return layoutRedo_; }
    std::vector<design::ScreenDesignConfig>& screenUndo() { return screenUndo_; }
    std::vector<design::ScreenDesignConfig>& screenRedo() { return screenRedo_; }
    const std::vector<storage::GalleryPhotoRecord>& galleryPhotos() const { return galleryPhotos_; }
    // The gallery area's list, replaced as a whole, and its loading flag.
    void setGalleryPhotos(std::vector<storage::GalleryPhotoRecord> photos);
    void setGalleryLoading(bool loading);
    const QList<storage::PromptLibraryEntry>& promptLibrary() const { return promptLibrary_; }
    const PromptReferenceDefaults& promptReferenceDefaults() const {
        return promptReferenceDefaults_;
    }
    const QString& language() const { return language_; }
    bool applyingLoadedData() const { return applyingLoadedData_; }
    // The AI styles area's reload: both values in one update.
    void setPromptLibrary(QList<storage::PromptLibraryEntry> library,
                          PromptReferenceDefaults defaults);
    // Set while a co-editor's state is applied, so that its field changes schedule no autosave.
    bool applyingRemoteState() const { return applyingRemoteState_; }
    void setApplyingRemoteState(bool on) { applyingRemoteState_ = on; }

    // The security drafts.
    bool pinEnabledDraft() const { return pinEnabledDraft_; }
    void setPinEnabledDraft(bool on);
    bool unattendedDraft() const { return unattendedDraft_; }
    void setUnattendedDraft(bool on);
    const std::optional<QString>& pendingPin() const { return pendingPin_; }
    void setPendingPin(std::optional<QString> pin);

    // The status line; each action writes its outcome, in its tone. The area on show shows it
    // (statusWritten): the hardware area in its status box, every other one as a snack bar.
    void setStatus(const QString& text, AdminStatusTone tone = AdminStatusTone::info);
    AdminStatusTone statusTone() const { return statusTone_; }
    void setCloudSyncPending(bool pending);

    // The event's timers, which the areas start and the frame cancels.
    std::unique_ptr<support::RepeatingTimer>& eventAutosaveTimer() { return eventAutosaveTimer_; }
    std::unique_ptr<support::RepeatingTimer>& layoutDraftTimer() { return layoutDraftTimer_; }
    std::unique_ptr<support::RepeatingTimer>& layoutPublishTimer() { return layoutPublishTimer_; }
    std::unique_ptr<support::RepeatingTimer>& screenDraftTimer() { return screenDraftTimer_; }
    std::unique_ptr<support::RepeatingTimer>& screenPublishTimer() { return screenPublishTimer_; }
    std::unique_ptr<support::RepeatingTimer>& collaborationLockTimer() {
        return collaborationLockTimer_;
    }
    std::unique_ptr<support::RepeatingTimer>& previewPumpTimer() { return previewPumpTimer_; }
    std::unique_ptr<support::RepeatingTimer>& printerStatusTimer() { return printerStatusTimer_; }
    support::TimerFactory& timers() const { return *timers_; }
    const support::Clock& clock() const { return *clock_; }
    const std::shared_ptr<const support::Clock>& sharedClock() const { return clock_; }
    // Empty: the build setting's.
    const QString& realtimeUrl() const { return realtimeUrl_; }

    // Co-editing of the open event (its service, the event it belongs to, the values applied).
    std::unique_ptr<cloud::EventCollaborationService>& collaboration() { return collaboration_; }
    QString& collaborationEventId() { return collaborationEventId_; }
    std::map<QString, qint64>& realtimeSeenAt() { return realtimeSeenAt_; }
    bool& layoutLockedByOther() { return layoutLockedByOther_; }
    bool& screenLockedByOther() { return screenLockedByOther_; }
    std::optional<nlohmann::ordered_json>& deferredRemoteState() { return deferredRemoteState_; }

    // Late-result guards: a load, the open event (saves of an event no longer open are dropped),
    // a co-editing start. Leaving the event context makes every ticket of all three stale.
    support::TaskGuard& loads() { return loads_; }
    support::TaskGuard& eventContext() { return eventContext_; }
    support::TaskGuard& collaborationStarts() { return collaborationStarts_; }

    AdminConsoleParts& parts() { return parts_; }

    // The open event's default settings: the working values of its form and their operations.
    AdminEventSettings& eventSettings() { return *eventSettings_; }
    const AdminEventSettings& eventSettings() const { return *eventSettings_; }
    // The event's autosave and the save-all.
    AdminEventSaving& eventSaving() { return *eventSaving_; }
    // Co-editing of the open event with the other devices of the account.
    AdminEventCollaboration& eventCollaboration() { return *eventCollaboration_; }
    devices::BoothOperationRegistry& operationRegistry() const;
    // What the event form changes beside its own values: the event's language, the snapshot read
    // again after a write, the flag that keeps field listeners quiet while it rewrites them.
    void setLanguage(const QString& code);
    void replaceSnapshot(storage::BoothAdminSnapshot snapshot);
    void setApplyingLoadedData(bool on) { applyingLoadedData_ = on; }
    AdminSyncScope* syncScope() const { return environment_.syncScope; }
    l10n::BoothLocaleController* localeController() const { return environment_.localeController; }

  signals:
    // Any value above changed; the view re-lays itself out.
    void changed();
    // The area changed (after changed()).
    void areaChanged(AdminArea area);
    // An action wrote its outcome on the status line (before changed()); loads write silently.
    void statusWritten(const QString& text, AdminStatusTone tone);

  private:
    QCoro::Task<> loadAppLanguage();
    QCoro::Task<> maybeOfferFirstRunTutorial(storage::BoothAdminSnapshot snapshot);
    QCoro::Task<> runResumeThenOffer(storage::BoothAdminSnapshot snapshot);
    QCoro::Task<std::vector<storage::GalleryPhotoRecord>> readGalleryPhotos();
    void applyLoad(storage::BoothAdminSnapshot snapshot, design::PrintLayoutSet layoutSet,
                   QList<storage::PromptLibraryEntry> prompts, PromptReferenceDefaults defaults,
                   std::optional<std::vector<storage::GalleryPhotoRecord>> gallery,
                   bool cloudPending, const std::optional<QString>& status);
    void updatePromptFastSync();
    void cancelEventTimers();
    void clearUndoHistory();
    // The event detail after an open, a create or a duplicate, with its status line (written
    // anew unless it is the line already on show).
    void showOpenedEvent(const QString& status, bool written = true);
    void writeStatus(const QString& text, AdminStatusTone tone);
    QStringList dirtySections() const;
    void setArea(AdminArea area);
    void reportSaveInvariant(const QStringList& sections);
    tutorial::TutorialController& tour() const;
    void announce() { Q_EMIT changed(); }

    AdminConsoleInputs inputs_;
    AdminConsoleEnvironment environment_;
    AdminConsolePrompts& prompts_;
    std::shared_ptr<support::TimerFactory> timers_;
    std::shared_ptr<const support::Clock> clock_;
    QString realtimeUrl_;
    AdminConsoleParts parts_;

    const l10n::AppLocalizations* l10n_ = nullptr;
    std::optional<storage::BoothAdminSnapshot> snapshot_;
    std::vector<storage::GalleryPhotoRecord> galleryPhotos_;
    design::PrintLayoutSet layoutSet_;
    QString savedLayoutSetJson_;
    design::ScreenDesignConfig screenDesign_;
    QString savedScreenDesignJson_;
    QString language_ = QStringLiteral("cs");
    std::optional<QString> appLanguage_;
    QList<storage::PromptLibraryEntry> promptLibrary_;
    PromptReferenceDefaults promptReferenceDefaults_;
    bool pinEnabledDraft_ = false;
    bool unattendedDraft_ = false;
    bool firstRunTourChecked_ = false;
    AdminArea area_ = AdminArea::events;
    bool loadedOnce_ = false;
    bool loading_ = false;
    bool galleryLoading_ = false;
    bool busy_ = false;
    QString status_;
    AdminStatusTone statusTone_ = AdminStatusTone::info;
    std::optional<QString> openingEventId_;
    std::optional<QString> pendingPin_;
    std::unique_ptr<cloud::OfflineUploadSyncController> uploadSync_;
    QPointer<AdminSyncScope> syncResults_;
    QMetaObject::Connection syncConnection_;
    std::shared_ptr<const cloud::EventSyncResult> lastSyncResult_;
    cloud::OfflineUploadSyncSnapshot uploadSnapshot_;
    std::unique_ptr<support::RepeatingTimer> previewPumpTimer_;
    // The next store check after a local event write, and how many are left.
    std::unique_ptr<support::RepeatingTimer> pushCheckTimer_;
    int pushChecksLeft_ = 0;
    std::unique_ptr<support::RepeatingTimer> printerStatusTimer_;
    std::unique_ptr<support::RepeatingTimer> eventAutosaveTimer_;
    std::unique_ptr<support::RepeatingTimer> layoutDraftTimer_;
    std::unique_ptr<support::RepeatingTimer> layoutPublishTimer_;
    std::unique_ptr<support::RepeatingTimer> screenDraftTimer_;
    std::unique_ptr<support::RepeatingTimer> screenPublishTimer_;
    std::unique_ptr<support::RepeatingTimer> collaborationLockTimer_;
    std::unique_ptr<cloud::EventCollaborationService> collaboration_;
    QString collaborationEventId_;
    // Closed by dispose(), with the three below.
    support::TaskGuard shown_;
    support::TaskGuard eventContext_;
    support::TaskGuard loads_;
    support::TaskGuard collaborationStarts_;
    std::map<QString, qint64> realtimeSeenAt_;
    bool applyingLoadedData_ = false;
    bool layoutLockedByOther_ = false;
    bool screenLockedByOther_ = false;
    bool cloudSyncPending_ = false;
    std::optional<nlohmann::ordered_json> deferredRemoteState_;
    std::optional<design::PrintLayoutSet> layoutUndoAnchor_;
    std::optional<design::ScreenDesignConfig> screenUndoAnchor_;
    std::vector<design::PrintLayoutSet> layoutUndo_;
    std::vector<design::PrintLayoutSet> layoutRedo_;
    std::vector<design::ScreenDesignConfig> screenUndo_;
    std::vector<design::ScreenDesignConfig> screenRedo_;
    bool dependenciesReady_ = false;
    bool started_ = false;
    bool applyingRemoteState_ = false;
    // Last: they register their hooks in parts_ and read the fields above.
    std::unique_ptr<AdminEventSettings> eventSettings_;
    std::unique_ptr<AdminEventSaving> eventSaving_;
    std::unique_ptr<AdminEventCollaboration> eventCollaboration_;
};

} // namespace mivo::admin
