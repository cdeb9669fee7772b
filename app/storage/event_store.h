#pragma once

#include "app/cloud/booth_event_sync_record.h"
#include "app/cloud/event_assets.h"
#include "app/design/print_layout_set.h"
#include "app/design/screen_design_config.h"
#include "app/storage/booth_admin_snapshot.h"
#include "app/storage/booth_event_config.h"
#include "app/storage/booth_repository_exception.h"
#include "app/storage/event_rows.h"
#include "app/storage/event_settings.h"
#include "platform/folder_opener.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mivo::storage {

class SettingsStore;
class StoreConnection;

// The events and their folders: creating, selecting and editing events, placing files into the
// current event's folder, duplicating an event, the admin snapshot with the current event's
// layout set and screen design, and what the cloud sync reads and writes of the events.
//
// Exactly one event is current at a time, or none. The operations on the current event throw
// design::StateError "No current event selected." without one.
class EventStore {
  public:
    EventStore(StoreConnection& store, SettingsStore& settings)
        : store_(store), settings_(settings), rows_(store) {}
    EventStore(const EventStore&) = delete;
    EventStore& operator=(const EventStore&) = delete;

    // The folder under which every event has its own folder; not created here.
    const std::filesystem::path& eventsRoot() const;

    // How openCurrentEventFolder shows a folder; the desktop's xdg-open by default.
    void setFolderOpener(std::shared_ptr<const platform::FolderOpener> opener);

    // Makes the event and makes it current; its folder is not created.
    void createAndSelectEvent(const NewEventRequest& request);
    // Only an existing event that is not archived becomes current; otherwise nothing changes.
    void selectCurrentEvent(const QString& id);
    void updateCurrentEvent(const EventSettingsUpdate& settings);
    void updateCurrentEventGdprEnabled(bool enabled);
    // Copies an existing file into the current event's "assets" folder as "asset-<micros><ext>"
    // (extension lower-cased, ".png" without one) and answers the copy's path. Throws
    // std::invalid_argument "Layout asset does not exist: <path>" when there is no file.
    std::filesystem::path copyLayoutAssetToCurrentEvent(const std::filesystem::path& source);
    // Creates the current event's folder and shows it through the folder opener.
    void openCurrentEventFolder();

    // Makes a copy of an existing event and makes it current: every image its background, layouts
    // and screens refer to is copied (or downloaded) into the copy's own "assets" folder first.
    // All or nothing: on any failure no row is added and nothing new stays on disk. Throws
    // BoothRepositoryException for a missing source, an unavailable image or a failed download.
    QCoro::Task<QString> duplicateAndSelectEvent(DuplicateEventRequest request);
    // The time one image download may take, from request to last byte.
    void setDuplicateDownloadTimeout(std::chrono::milliseconds timeout) {
        duplicateDownloadTimeout_ = timeout;
    }

    // What the cloud sync reads and writes of the events. Every event row, archived ones
    // included, oldest first.
    QList<cloud::BoothEventSyncRecord> listEventsForSync();
    std::optional<BoothEventConfig> currentEventForSync();
    // After a push of the version whose updated_at was updatedAt; an edit made during the push
    // keeps the row dirty.
    void markEventSynced(const QString& eventId, const QString& updatedAt);
    // Writes a pulled event. An existing row keeps its slug, background file, current state and
    // creation time, and keeps the AI choices of its layouts that the incoming layouts lack (then
    // stays dirty so that they are pushed back); a new row is neither current nor dirty.
    void upsertEventFromRemote(const cloud::BoothEventSyncRecord& record);
    // The event was archived or deleted in the cloud; an empty remoteUpdatedAt keeps the stored
    // one. The current event stays current.
    void archiveEventLocally(const QString& eventId, const QString& archivedAt,
                             const QString& remoteUpdatedAt);
    // Sets only the given columns, without marking the row changed.
    void updateEventAssetState(const QString& eventId, const EventAssetStateUpdate& update);
    // The event's "assets" folder, created; the current event's when no event has the id.
    std::filesystem::path ensureEventAssetsCacheDir(const QString& eventId);
    // For a sign-in of a different account: removes the events with their sessions, photos,
    // cloud-gallery rows and folders, the AI styles and the style settings. The booth's identity,
    // PIN and other settings stay.
    void clearSyncedData();

    // The snapshot that screens load. May store the booth language and, once per event, the
    // default screen design into an event that has none (without marking it changed).
    BoothAdminSnapshot loadAdminSnapshot();
    // The current event's layouts (older layouts given the event's AI choices on every read), or
    // the default set of the booth language without a current event.
    design::PrintLayoutSet loadCurrentLayoutSet();
    void updateCurrentLayoutSet(const design::PrintLayoutSet& set);
    // Stores the normalised form of the design. Throws design::FormatError for text that is no
    // JSON object, and stores nothing then.
    void updateScreenDesignJson(const QString& json);

  private:
    // Clears is_current everywhere and sets it on the row.
    void makeCurrent(const QString& eventId);

    design::ScreenDesignConfig screenDesign(const std::optional<BoothEventConfig>& event,
                                            const QString& boothLanguage);
    design::PrintLayoutSet layoutSet(const std::optional<BoothEventConfig>& event,
                                     const QString& boothLanguage);
    int sessionCount(const QString& eventId);
    QString lastPhotoPath(const QString& eventId);

    // Duplication: the copy of one image reference (its new path), the rewriting of one design's
    // references, and one download.
    using DuplicateCopyCache = std::map<QString, QString>;
    struct DuplicateTarget;
    QCoro::Task<QString> copyDuplicateAsset(DuplicateCopyCache& cache, QString assetId,
                                            const cloud::EventAssetManifest& assets, QString path,
                                            DuplicateTarget& target);
    QCoro::Task<std::string> copyDuplicateJsonAssets(std::string json, DuplicateCopyCache& cache,
                                                     const cloud::EventAssetManifest& assets,
                                                     DuplicateTarget& target);
    // A local file that duplication may read: a regular file under the events root, the pictures
    // folder or the data folder.
    bool isCopyableLocalFile(const std::filesystem::path& path) const;
    QString insertDuplicateRow(const QString& sourceId, const QString& name, const QString& slug,
                               const DuplicateEventRequest& request, const QString& background,
                               const std::string& layoutJson, const std::string& screenJson);

    StoreConnection& store_;
    SettingsStore& settings_;
    EventRows rows_;
    std::shared_ptr<const platform::FolderOpener> folderOpener_;
    std::chrono::milliseconds duplicateDownloadTimeout_{std::chrono::seconds(60)};
};

} // namespace mivo::storage
