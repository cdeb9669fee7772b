// The console's state: construction with the fields' initial values, start-up, attaching to the
// environment, the values the bars read, and the tear-down.
#include "app/admin/admin_console_state.h"

#include "app/admin/admin_areas.h"
#include "app/admin/admin_event_collaboration.h"
#include "app/admin/admin_event_saving.h"
#include "app/admin/admin_event_settings.h"
#include "app/admin/admin_sync_scope.h"
#include "app/cloud/event_collaboration_service.h"
#include "app/devices/booth_operation_registry.h"
#include "app/devices/handled_error_reporter.h"
#include "app/l10n/booth_locale_controller.h"
#include "app/l10n/localizations.h"
#include "app/storage/session_photo_store.h"
#include "app/storage/settings_store.h"
#include "app/tutorial/tutorial_controller.h"

namespace mivo::admin {

namespace {

QString compactJson(const design::PrintLayoutSet& set) {
    return QString::fromStdString(set.toJsonString());
}

// The saved text must come from the same pretty form; a compact one would make an untouched design
// read as unsaved.
QString prettyJson(const design::ScreenDesignConfig& design) {
    return QString::fromStdString(design.toPrettyJson());
}

} // namespace

// The saved texts are made from the default values just built, so a new console counts as clean.
// This relies on the header declaring layoutSet_ and screenDesign_ before their saved texts, since
// members initialise in declaration order.
AdminConsoleState::AdminConsoleState(AdminConsoleInputs inputs, AdminConsoleEnvironment environment,
                                     AdminConsolePrompts& prompts, QObject* parent)
    : QObject(parent), inputs_(std::move(inputs)), environment_(environment), prompts_(prompts),
      timers_(environment.timers ? environment.timers
                                 : std::make_shared<support::QtTimerFactory>()),
      clock_(environment.clock ? environment.clock : std::make_shared<support::SystemClock>()),
      realtimeUrl_(environment.realtimeUrl), layoutSet_(design::PrintLayoutSet::defaultSet()),
      savedLayoutSetJson_(compactJson(layoutSet_)),
      screenDesign_(design::ScreenDesignConfig::defaults()),
      savedScreenDesignJson_(prettyJson(screenDesign_)), eventContext_(this), loads_(this),
      collaborationStarts_(this) {
    // The layout set and the screen design are compared here; their areas write them. The
    // event's drafts are the event form's, which fills its step.
    parts_.layoutDraft.needsPersist = [this] {
        // An undo anchor marks a burst of edits still open and asks for a write even when the text
        // matches. Moving an element and back again inside one burst therefore gives needsPersist
        // true but no unsaved section.
        return layoutSetUnsaved() || layoutUndoAnchor_.has_value();
    };
    parts_.layoutDraft.unsavedSections = [this] {
        return layoutSetUnsaved() ? QStringList{QStringLiteral("layout")} : QStringList();
    };
    parts_.screenDraft.needsPersist = [this] {
        return screenDesignUnsaved() || screenUndoAnchor_.has_value();
    };
    parts_.screenDraft.unsavedSections = [this] {
        return screenDesignUnsaved() ? QStringList{QStringLiteral("screen_design")} : QStringList();
    };
    // The New event button of the top bar opens the new-event dialog.
    parts_.createEvent = [this] { QCoro::Task<> creating = createNewEvent(); };
    // The order matters: saving takes the settings object, and co-editing takes both. All three
    // also receive this state, so the fields and the hooks above must be ready by now.
    eventSettings_ = std::make_unique<AdminEventSettings>(*this);
    eventSaving_ = std::make_unique<AdminEventSaving>(*this, *eventSettings_);
    eventCollaboration_ =
        std::make_unique<AdminEventCollaboration>(*this, *eventSettings_, *eventSaving_);
}

AdminConsoleState::~AdminConsoleState() {
    dispose();
}

devices::BoothOperationRegistry& AdminConsoleState::operationRegistry() const {
    return environment_.operations ? *environment_.operations
                                   : devices::BoothOperationRegistry::instance();
}

tutorial::TutorialController& AdminConsoleState::tour() const {
    return environment_.tutorial ? *environment_.tutorial : tutorial::boothTutorial();
}

void AdminConsoleState::start() {
    // A second call, or one after dispose(), does nothing; otherwise the tour hook and the upload
    // controller would be set up again.
    if (started_ || !shown()) {
        return;
    }
    started_ = true;
    // The hook is registered under this object as its key, and dispose() removes it by the same
    // key. Dropping the task handle does not stop the area switch, which runs on by itself.
    tour().installGoToArea(this, [this](AdminArea target) { QCoro::Task<> go = goToArea(target); });
    area_ = inputs_.initialView == AdminInitialView::eventDetail ? AdminArea::eventDetail
                                                                 : AdminArea::events;
    // The upload queue's snapshots reach the banner while the console is shown; the controller
    // publishes nothing once disposed.
    uploadSync_ = std::make_unique<cloud::OfflineUploadSyncController>(
        [this](const cloud::OfflineUploadSyncSnapshot& snapshot) {
            if (!shown()) {
                return;
            }
            uploadSnapshot_ = snapshot;
            announce();
        },
        inputs_.sessionPhotos, inputs_.uploadClient, inputs_.cloudAuth, timers_);
    uploadSync_->start();
    attach();
}

void AdminConsoleState::attach() {
    if (!shown()) {
        return;
    }
    const QString language = environment_.localeController
                                 ? environment_.localeController->appLocale()
                                 : QStringLiteral("cs");
    l10n_ = &l10n::lookupAppLocalizations(l10n::isSupportedLocale(language) ? QStringView(language)
                                                                            : u"cs");
    // Filled in just while the snapshot is still blank, so attaching again, for example after a
    // language change, does not overwrite a message the queue has reported.
    if (uploadSnapshot_.message.isEmpty() && !uploadSnapshot_.syncing &&
        uploadSnapshot_.pendingCount == 0) {
        uploadSnapshot_.message = l10n_->syncReady();
    }
    if (status_.isEmpty()) {
        status_ = l10n_->adminStatusLoadingAdmin();
    }
    // Reconnecting is limited to a changed scope: a second connection to the same one would run
    // onSyncResult() twice per result. The old connection goes first, and a null scope leaves the
    // console without a listener.
    if (syncResults_ != environment_.syncScope) {
        QObject::disconnect(syncConnection_);
        syncResults_ = environment_.syncScope;
        if (syncResults_) {
            syncConnection_ = connect(syncResults_, &AdminSyncScope::resultChanged, this,
                                      &AdminConsoleState::onSyncResult);
        }
    }
    // A newly attached scope does not know which area is open, so it is told here rather than at
    // the next area change.
    updatePromptFastSync();
    announce();
    // The first load belongs to the first attachment alone; later ones renew the texts and the
    // sync scope without reading the store again.
    if (!dependenciesReady_) {
        dependenciesReady_ = true;
        QCoro::Task<> first = refreshAll();
        QCoro::Task<> language = loadAppLanguage();
    }
}

void AdminConsoleState::setSyncScope(AdminSyncScope* scope) {
    // The scope is stored before attaching because attach() compares it with the one in use. After
    // dispose() the value is kept but nothing connects.
    environment_.syncScope = scope;
    attach();
}

QCoro::Task<> AdminConsoleState::loadAppLanguage() {
    // The store answers at once; a failure leaves the language unknown, as before the read.
    try {
        const QString code = inputs_.settings.loadAppLanguage();
        if (shown()) {
            appLanguage_ = code;
            announce();
        }
    } catch (const std::exception& error) {
        // Reported here instead of thrown on, because attach() drops the task and nobody would
        // receive the exception.
        devices::reportHandledError(error, QString(), QStringLiteral("admin.load_app_language"));
    }
    co_return;
}

void AdminConsoleState::dispose() {
    if (shown_.isClosed()) {
        return;
    }
    // Closed before the rest is torn down, so that whatever the following steps call back into
    // finds shown() false and stale tickets. It also makes a later dispose(), such as the
    // destructor's, return at once.
    shown_.close();
    tour().removeGoToArea(this);
    if (syncResults_) {
        // Fast sync is switched off while the pointer is still held; the scope belongs to the
        // environment and may go on running after this console.
        syncResults_->setPromptFastSync(false);
    }
    QObject::disconnect(syncConnection_);
    syncResults_ = nullptr;
    if (uploadSync_) {
        uploadSync_->dispose();
    }
    previewPumpTimer_.reset();
    printerStatusTimer_.reset();
    cancelEventTimers();
    // The pending callback holds a bare pointer to this state, so the timer must not outlive it.
    pushCheckTimer_.reset();
    if (collaboration_) {
        collaboration_->close();
    }
    eventContext_.close();
    loads_.close();
    collaborationStarts_.close();
}

// Covers the timers bound to the open event. The preview, printer and push-check timers are not
// among them and are reset separately in dispose().
void AdminConsoleState::cancelEventTimers() {
    eventAutosaveTimer_.reset();
    layoutDraftTimer_.reset();
    layoutPublishTimer_.reset();
    screenDraftTimer_.reset();
    screenPublishTimer_.reset();
    collaborationLockTimer_.reset();
}

void AdminConsoleState::updatePromptFastSync() {
    if (!syncResults_) {
        return;
    }
    syncResults_->setPromptFastSync(area_ == AdminArea::events || area_ == AdminArea::eventDetail ||
                                    area_ == AdminArea::prompts);
}

// Falls back to the "cs" texts until attach() has chosen a language, so callers need no null
// check.
const l10n::AppLocalizations& AdminConsoleState::texts() const {
    return l10n_ ? *l10n_ : l10n::lookupAppLocalizations(u"cs");
}

// The message plays no part: a snapshot saying "sync ready" with nothing pending and no sync
// running shows no banner.
bool AdminConsoleState::showsUploadBanner() const {
    return uploadSnapshot_.pendingCount > 0 || uploadSnapshot_.syncing;
}

bool AdminConsoleState::securityDraftsDiffer() const {
    // Before the first load there are no stored values to compare with, so the drafts count as
    // unchanged.
    if (!snapshot_) {
        return false;
    }
    const storage::BoothSettings& stored = snapshot_->settings;
    // A pending PIN counts by its presence and is not compared with the stored one, so entering
    // the same PIN again is still a change.
    return pinEnabledDraft_ != stored.pinEnabled || pendingPin_.has_value() ||
           unattendedDraft_ != stored.unattendedModeEnabled;
}

// The event form's sections count just while an event is open; the layout, design and security
// drafts count regardless. Open undo anchors are left out, so a burst that ended at the saved
// values does not raise the unsaved-changes question.
bool AdminConsoleState::hasUnsavedChanges() const {
    const bool eventUnsaved =
        snapshot_ && snapshot_->currentEvent && !parts_.eventDraft.sections().isEmpty();
    return eventUnsaved || layoutSetUnsaved() || screenDesignUnsaved() || securityDraftsDiffer();
}

bool AdminConsoleState::canSignOut() const {
    return bool(inputs_.onSignOut) && !busy_;
}

bool AdminConsoleState::canStartEvent() const {
    return !busy_ && snapshot_ && snapshot_->currentEvent.has_value();
}

bool AdminConsoleState::canCreateEvent() const {
    return area_ == AdminArea::events && !busy_;
}

QString AdminConsoleState::title() const {
    return adminTitle(area_, texts());
}

QString AdminConsoleState::subtitle() const {
    return adminSubtitle(area_, texts());
}

QString AdminConsoleState::headline() const {
    return adminHeadline(area_, texts());
}

// The saved text is left as it was, which is what makes the new set read as unsaved. Whoever
// stores it must then call setSavedLayoutSetJson().
void AdminConsoleState::setLayoutSet(design::PrintLayoutSet set) {
    layoutSet_ = std::move(set);
    announce();
}

bool AdminConsoleState::layoutSetUnsaved() const {
    return compactJson(layoutSet_) != savedLayoutSetJson_;
}

void AdminConsoleState::setScreenDesign(design::ScreenDesignConfig design) {
    screenDesign_ = std::move(design);
    announce();
}

bool AdminConsoleState::screenDesignUnsaved() const {
    return prettyJson(screenDesign_) != savedScreenDesignJson_;
}

void AdminConsoleState::setLanguage(const QString& code) {
    language_ = code;
    announce();
}

// The drafts are not touched, but securityDraftsDiffer() measures them against the new settings
// from here on. If the store now has PIN protection on and the draft is still off, the console
// becomes unsaved.
void AdminConsoleState::replaceSnapshot(storage::BoothAdminSnapshot snapshot) {
    snapshot_ = std::move(snapshot);
    announce();
}

void AdminConsoleState::setPinEnabledDraft(bool on) {
    pinEnabledDraft_ = on;
    announce();
}

void AdminConsoleState::setUnattendedDraft(bool on) {
    unattendedDraft_ = on;
    announce();
}

void AdminConsoleState::setPendingPin(std::optional<QString> pin) {
    pendingPin_ = std::move(pin);
    announce();
}

void AdminConsoleState::setStatus(const QString& text, AdminStatusTone tone) {
    writeStatus(text, tone);
    announce();
}

void AdminConsoleState::writeStatus(const QString& text, AdminStatusTone tone) {
    // Text and tone are set before the signal, so a directly connected listener reads the new
    // values. The signal is sent even for an unchanged text, which lets the same outcome be shown
    // twice in a row.
    status_ = text;
    statusTone_ = tone;
    Q_EMIT statusWritten(text, tone);
}

// Both values change before the single announcement, so the view does not lay out a new library
// with old defaults.
void AdminConsoleState::setPromptLibrary(QList<storage::PromptLibraryEntry> library,
                                         PromptReferenceDefaults defaults) {
    promptLibrary_ = std::move(library);
    promptReferenceDefaults_ = std::move(defaults);
    announce();
}

void AdminConsoleState::setGalleryPhotos(std::vector<storage::GalleryPhotoRecord> photos) {
    galleryPhotos_ = std::move(photos);
    announce();
}

void AdminConsoleState::setGalleryLoading(bool loading) {
    galleryLoading_ = loading;
    announce();
}

void AdminConsoleState::setCloudSyncPending(bool pending) {
    cloudSyncPending_ = pending;
    announce();
}

void AdminConsoleState::setArea(AdminArea area) {
    // Switches without asking about unsaved drafts, so that question must be settled before the
    // call. The view hears changed() first, then areaChanged().
    area_ = area;
    announce();
    Q_EMIT areaChanged(area);
}

void AdminConsoleState::createEvent() {
    // The condition is tested again at the moment of the call: a press that arrives after an
    // action has set busy_, or outside the event list, has no effect.
    if (canCreateEvent() && parts_.createEvent) {
        parts_.createEvent();
    }
}

void AdminConsoleState::startEvent() {
    // Needs a loaded snapshot with a current event, and a filled hook; without either the call is
    // silently ignored.
    if (canStartEvent() && parts_.startEvent) {
        parts_.startEvent();
    }
}

} // namespace mivo::admin
