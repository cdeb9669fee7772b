// The console's loader: the store's snapshot and the open event's values read into the working
// state, with the counter that drops a load a newer one overtook; leaving the event context; the
// first-run tour offer that follows a load.
#include "app/admin/admin_console_state.h"
#include "app/cloud/event_collaboration_service.h"
#include "app/devices/handled_error_reporter.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/booth_locale_controller.h"
#include "app/storage/event_store.h"
#include "app/storage/gallery_store.h"
#include "app/storage/prompt_library_store.h"
#include "app/storage/settings_store.h"
#include "app/tutorial/tutorial_controller.h"

#include <algorithm>

namespace mivo::admin {

QCoro::Task<> AdminConsoleState::refreshAll() {
    // Nobody awaits the first load: its failure goes to the error reporter.
    try {
        QCoro::Task<> loading = loadAdminData();
        co_await loading;
    } catch (const std::exception& error) {
        devices::reportHandledError(error, QString(), QStringLiteral("admin.load"));
    }
}

// A loadGalleryPhotos part replaces both store reads, and its list is returned in the order it
// gives. Without the part, the event's local and remote photos are joined and sorted newest first.
QCoro::Task<std::vector<storage::GalleryPhotoRecord>> AdminConsoleState::readGalleryPhotos() {
    if (parts_.loadGalleryPhotos) {
        const auto load = parts_.loadGalleryPhotos;
        QCoro::Task<std::vector<storage::GalleryPhotoRecord>> reading = load();
        std::vector<storage::GalleryPhotoRecord> photos = co_await reading;
        co_return photos;
    }
    std::vector<storage::GalleryPhotoRecord> photos =
        inputs_.galleries.loadCurrentEventGalleryPhotos();
    const std::vector<storage::GalleryPhotoRecord> remote =
        inputs_.galleries.loadCurrentEventRemoteGalleryPhotos();
    photos.insert(photos.end(), remote.begin(), remote.end());
    // Stable, so photos with equal createdAt keep the order they were joined in, local before
    // remote: local 10:00 and 10:05 with a remote 10:05 gives local 10:05, remote 10:05, local
    // 10:00.
    std::stable_sort(photos.begin(), photos.end(),
                     [](const auto& a, const auto& b) { return a.createdAt > b.createdAt; });
    co_return photos;
}

// The newest load wins: each takes a ticket and checks it after every wait, and an overtaken one
// returns without writing its values. A failure is rethrown to the caller whether or not the load
// is still the newest. An empty `status` means the standard "loaded" text.
QCoro::Task<> AdminConsoleState::loadSelectedEventData(bool loadGallery, bool refreshHardware,
                                                       std::optional<QString> status) {
    if (!shown()) {
        co_return;
    }
    // Makes the tickets of earlier loads stale. If load A waits for its gallery while B starts, A
    // resumes, finds its ticket spent and leaves the loading flags alone, as they now belong to B.
    const support::TaskTicket load = loads_.next();
    loading_ = true;
    if (loadGallery) {
        galleryLoading_ = true;
        // Emptied before the announcement, so that the photos of the event shown before do not
        // stand in for the new ones while they are read.
        galleryPhotos_.clear();
    }
    announce();
    if (refreshHardware && parts_.startHardwareRead) {
        // Started with this load's ticket and not awaited, so the store's values do not wait for
        // the devices.
        parts_.startHardwareRead(load);
    }
    std::optional<storage::BoothAdminSnapshot> snapshot;
    try {
        snapshot = inputs_.events.loadAdminSnapshot();
        design::PrintLayoutSet layoutSet = inputs_.events.loadCurrentLayoutSet();
        QList<storage::PromptLibraryEntry> prompts = inputs_.promptLibrary.loadPromptLibrary();
        PromptReferenceDefaults defaults = inputs_.promptLibrary.loadPromptReferenceDefaults();
        // Stays empty when no gallery was asked for; applyLoad then keeps the photos already on
        // show.
        std::optional<std::vector<storage::GalleryPhotoRecord>> gallery;
        if (loadGallery) {
            QCoro::Task<std::vector<storage::GalleryPhotoRecord>> reading = readGalleryPhotos();
            gallery = co_await reading;
            if (!load) {
                co_return;
            }
        }
        QCoro::Task<bool> asking = hasPendingCloudSync();
        const bool cloudPending = co_await asking;
        // Checked again because the question above may suspend too; without it an overtaken load
        // could write its older values over a newer load's.
        if (!load) {
            co_return;
        }
        // The snapshot is copied here, not moved, since the resume and the tour offer below still
        // need it.
        applyLoad(*snapshot, std::move(layoutSet), std::move(prompts), std::move(defaults),
                  std::move(gallery), cloudPending, status);
    } catch (...) {
        // Only the newest load may clear the flags; an older one's failure is its own.
        if (load) {
            loading_ = false;
            galleryLoading_ = false;
            announce();
        }
        throw;
    }
    // Comes after applyLoad, which sets language_ from the new snapshot.
    if (environment_.localeController) {
        environment_.localeController->applyEventLanguage(language_);
    }
    if (parts_.startCollaboration) {
        parts_.startCollaboration();
    }
    // Not awaited, so the caller's load ends without waiting for the resume. A QCoro task starts
    // at once and runs on after its task object is gone, which is why the snapshot is passed by
    // value.
    QCoro::Task<> after = runResumeThenOffer(*snapshot);
}

// Runs without suspending and announces once near the end, so no other coroutine on this thread
// sees a mix of old and new values.
void AdminConsoleState::applyLoad(storage::BoothAdminSnapshot snapshot,
                                  design::PrintLayoutSet layoutSet,
                                  QList<storage::PromptLibraryEntry> prompts,
                                  PromptReferenceDefaults defaults,
                                  std::optional<std::vector<storage::GalleryPhotoRecord>> gallery,
                                  bool cloudPending, const std::optional<QString>& status) {
    // The field listeners see the flag and schedule no autosave for what a load writes.
    struct Applying {
        bool& flag;
        explicit Applying(bool& f) : flag(f) { flag = true; }
        // Clears the flag on an exception too, for instance from one of the applyLoadedValues
        // hooks. On the normal path it runs after the closing announce(), so listeners called from
        // there still see the flag set.
        ~Applying() { flag = false; }
    } applying(applyingLoadedData_);

    snapshot_ = std::move(snapshot);
    loadedOnce_ = true;
    loading_ = false;
    if (gallery) {
        galleryPhotos_ = std::move(*gallery);
        galleryLoading_ = false;
    }
    layoutSet_ =
        parts_.normalizeLayoutSet ? parts_.normalizeLayoutSet(std::move(layoutSet)) : layoutSet;
    // Taken from the normalized set, so that what normalizing changed does not look like an edit
    // by the operator.
    savedLayoutSetJson_ = QString::fromStdString(layoutSet_.toJsonString());
    screenDesign_ = snapshot_->screenDesign;
    savedScreenDesignJson_ = QString::fromStdString(screenDesign_.toPrettyJson());
    promptLibrary_ = std::move(prompts);
    promptReferenceDefaults_ = std::move(defaults);
    // A load never clears the pending push: only a sync result that pushed does.
    if (cloudPending) {
        cloudSyncPending_ = true;
    }
    // The open event's language goes before the booth's: a Czech event on an English booth gives
    // Czech, no open event gives English.
    language_ = snapshot_->currentEvent ? snapshot_->currentEvent->language
                                        : snapshot_->settings.boothLanguage;
    // The hooks run once the snapshot, designs, prompts and language are in place, so they can
    // read them from the state they are given.
    for (const auto& apply : parts_.applyLoadedValues) {
        apply(*this);
    }
    // The security drafts go back to the stored settings and a PIN not yet saved is dropped.
    // Discarding in confirmDiscardIfDirty relies on this.
    pinEnabledDraft_ = snapshot_->settings.pinEnabled;
    unattendedDraft_ = snapshot_->settings.unattendedModeEnabled;
    pendingPin_.reset();
    status_ = status.value_or(texts().adminStatusAdminLoaded());
    announce();
}

// The resume goes first and the offer waits for it. A failed resume is reported and the offer
// still considered; a console closed meanwhile ends it. The ticket is the console's, not the
// load's, so a newer load does not stop this.
QCoro::Task<> AdminConsoleState::runResumeThenOffer(storage::BoothAdminSnapshot snapshot) {
    const support::TaskTicket alive = shown_.current();
    if (parts_.resumeUnattendedEvent) {
        const auto resume = parts_.resumeUnattendedEvent;
        try {
            QCoro::Task<> resuming = resume();
            co_await resuming;
        } catch (const std::exception& error) {
            devices::reportHandledError(error, QString(), QStringLiteral("admin.resume_event"));
        }
        if (!alive) {
            co_return;
        }
    }
    QCoro::Task<> offer = maybeOfferFirstRunTutorial(std::move(snapshot));
}

QCoro::Task<> AdminConsoleState::maybeOfferFirstRunTutorial(storage::BoothAdminSnapshot snapshot) {
    // Set before anything else, so that a second load finds the offer considered.
    if (firstRunTourChecked_) {
        co_return;
    }
    firstRunTourChecked_ = true;
    const storage::BoothSettings& settings = snapshot.settings;
    // The booth is about to resume its 24/7 event.
    if (settings.unattendedModeEnabled && !settings.unattendedEventId.isEmpty()) {
        co_return;
    }
    try {
        if (inputs_.settings.isFirstRunTutorialOffered()) {
            co_return;
        }
        // Marked before the checks below: a booth that already has events counts as offered too,
        // and deleting them later brings no offer. If marking fails there is no offer, as it could
        // otherwise come again at the next start.
        inputs_.settings.markFirstRunTutorialOffered();
    } catch (const std::exception& error) {
        devices::reportHandledError(error, QString(), QStringLiteral("admin.first_run_tutorial"));
        co_return;
    }
    if (!snapshot.events.empty() || !shown() || tour().active()) {
        co_return;
    }
    prompts_.offerFirstRunTutorial();
}

// Closes what belongs to the open event but leaves snapshot_ and the current event in the store
// alone. An overtaken load does not clear its loading flags, so callers follow this with a load of
// their own, which does.
QCoro::Task<> AdminConsoleState::leaveCurrentEventContext() {
    // The counters go first, so that every save, co-editing callback and lock timer of the
    // event being left sees the change and drops its work.
    eventContext_.invalidate();
    loads_.invalidate();
    collaborationStarts_.invalidate();
    cancelEventTimers();
    deferredRemoteState_.reset();
    realtimeSeenAt_.clear();
    clearUndoHistory();
    layoutLockedByOther_ = false;
    screenLockedByOther_ = false;
    // Moved out of the member first, so that code reached during close() finds collaboration_
    // already empty. The service itself lives until this coroutine ends.
    std::unique_ptr<cloud::EventCollaborationService> detached = std::move(collaboration_);
    collaborationEventId_.clear();
    if (detached) {
        detached->close();
    }
    announce();
    co_return;
}

} // namespace mivo::admin
