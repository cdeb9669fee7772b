#pragma once

#include "app/storage/event_store.h"
#include "app/storage/gallery_store.h"
#include "app/storage/prompt_library_store.h"
#include "app/storage/schema.h"
#include "app/storage/session_photo_store.h"
#include "app/storage/settings_store.h"
#include "app/storage/store_connection.h"
#include "platform/known_folders.h"

#include <QString>
#include <filesystem>
#include <memory>
#include <string_view>

namespace mivo::storage {

// The owner of the local database (local_booth.sqlite): opens it once at start-up, brings its
// schema up to date and hands out the areas of the local store, which share its one connection.
// Opened once and kept for the life of the process; every area lives as long as it does.
class LocalBoothRepository {
  public:
    // Resolves the data folder under the per-user application-support folder (moving a folder of
    // the product's former name into place), opens or creates the database, configures the
    // connection and brings the schema up to date. The environment supplies the known folders,
    // the home folder and the system locale. Throws on any file-system or database error.
    static std::unique_ptr<LocalBoothRepository>
    open(const platform::EnvironmentLookup& environment = platform::processEnvironment());

    LocalBoothRepository(const LocalBoothRepository&) = delete;
    LocalBoothRepository& operator=(const LocalBoothRepository&) = delete;
    ~LocalBoothRepository();

    const std::filesystem::path& databasePath() const { return connection_.databasePath(); }
    // The folder under which every event has its own folder; not created by open.
    const std::filesystem::path& eventsRoot() const { return connection_.eventsRoot(); }
    const QString& systemLocaleName() const { return connection_.systemLocaleName(); }

    // Where a caught error that the store handles itself goes; the application points it at its
    // handled-error reporter.
    using HandledErrorSink = StoreConnection::HandledErrorSink;
    void setHandledErrorSink(HandledErrorSink sink) {
        connection_.setHandledErrorSink(std::move(sink));
    }

    SettingsStore& settings() { return settings_; }
    EventStore& events() { return events_; }
    PromptLibraryStore& promptLibrary() { return promptLibrary_; }
    SessionPhotoStore& sessionPhotos() { return sessionPhotos_; }
    GalleryStore& galleries() { return galleries_; }

    // clang-format off
    // FORWARDERS-BEGIN (while the callers move to the areas)
    QString getAppSetting(const QString& key) { return settings().getAppSetting(key); }
    void setAppSetting(const QString& key, const QString& value) { settings().setAppSetting(key, value); }
    void updateAdminPin(bool enabled, const std::optional<QString>& pin) { settings().updateAdminPin(enabled, pin); }
    bool verifyAdminPin(const QString& pin) { return settings().verifyAdminPin(pin); }
    void updateTechnicalPauseActive(bool active) { settings().updateTechnicalPauseActive(active); }
    void updateUnattendedMode(bool enabled) { settings().updateUnattendedMode(enabled); }
    void setActiveUnattendedEvent(const std::optional<QString>& eventId) { settings().setActiveUnattendedEvent(eventId); }
    void updateBoothQrPayment(const payments::BoothQrPayment& payment) { settings().updateBoothQrPayment(payment); }
    payments::BoothQrPayment boothQrPayment() { return settings().boothQrPayment(); }
    QString loadBoothLanguage() { return settings().loadBoothLanguage(); }
    QString loadAppLanguage() { return settings().loadAppLanguage(); }
    void saveAppLanguage(const QString& code) { settings().saveAppLanguage(code); }
    static QString boothLanguageForSystemLocale(QStringView localeName) { return SettingsStore::boothLanguageForSystemLocale(localeName); }
    QString rememberBoothLanguage(const std::optional<QString>& eventLanguage) { return settings().rememberBoothLanguage(eventLanguage); }
    bool isFirstRunTutorialOffered() { return settings().isFirstRunTutorialOffered(); }
    void markFirstRunTutorialOffered() { settings().markFirstRunTutorialOffered(); }
    void setFolderOpener(std::shared_ptr<const platform::FolderOpener> opener) { events().setFolderOpener(opener); }
    void createAndSelectEvent(const NewEventRequest& request) { events().createAndSelectEvent(request); }
    void selectCurrentEvent(const QString& id) { events().selectCurrentEvent(id); }
    void updateCurrentEvent(const EventSettingsUpdate& settings) { events().updateCurrentEvent(settings); }
    void updateCurrentEventGdprEnabled(bool enabled) { events().updateCurrentEventGdprEnabled(enabled); }
    std::filesystem::path copyLayoutAssetToCurrentEvent(const std::filesystem::path& source) { return events().copyLayoutAssetToCurrentEvent(source); }
    void openCurrentEventFolder() { events().openCurrentEventFolder(); }
    QCoro::Task<QString> duplicateAndSelectEvent(DuplicateEventRequest request) { return events().duplicateAndSelectEvent(std::move(request)); }
    void setDuplicateDownloadTimeout(std::chrono::milliseconds timeout) { events().setDuplicateDownloadTimeout(timeout); }
    QList<cloud::BoothEventSyncRecord> listEventsForSync() { return events().listEventsForSync(); }
    std::optional<BoothEventConfig> currentEventForSync() { return events().currentEventForSync(); }
    void markEventSynced(const QString& eventId, const QString& updatedAt) { events().markEventSynced(eventId, updatedAt); }
    void upsertEventFromRemote(const cloud::BoothEventSyncRecord& record) { events().upsertEventFromRemote(record); }
    void archiveEventLocally(const QString& eventId, const QString& archivedAt, const QString& remoteUpdatedAt) { events().archiveEventLocally(eventId, archivedAt, remoteUpdatedAt); }
    void updateEventAssetState(const QString& eventId, const EventAssetStateUpdate& update) { events().updateEventAssetState(eventId, update); }
    std::filesystem::path ensureEventAssetsCacheDir(const QString& eventId) { return events().ensureEventAssetsCacheDir(eventId); }
    void clearSyncedData() { events().clearSyncedData(); }
    BoothAdminSnapshot loadAdminSnapshot() { return events().loadAdminSnapshot(); }
    design::PrintLayoutSet loadCurrentLayoutSet() { return events().loadCurrentLayoutSet(); }
    void updateCurrentLayoutSet(const design::PrintLayoutSet& set) { events().updateCurrentLayoutSet(set); }
    void updateScreenDesignJson(const QString& json) { events().updateScreenDesignJson(json); }
    QList<PromptLibraryEntry> loadPromptLibrary() { return promptLibrary().loadPromptLibrary(); }
    std::optional<PromptLibraryEntry> loadPromptById(const QString& id) { return promptLibrary().loadPromptById(id); }
    PromptLibraryEntry createPrompt(const QString& name, const QString& prompt, bool useSimplePrompt) { return promptLibrary().createPrompt(name, prompt, useSimplePrompt); }
    void updatePrompt(const QString& id, const QString& name, const QString& prompt, bool useSimplePrompt) { promptLibrary().updatePrompt(id, name, prompt, useSimplePrompt); }
    void deletePrompt(const QString& id) { promptLibrary().deletePrompt(id); }
    void regeneratePromptPreview(const QString& id) { promptLibrary().regeneratePromptPreview(id); }
    void setPromptReference(const QString& id, const QString& url, const QString& objectPath, const QString& hash) { promptLibrary().setPromptReference(id, url, objectPath, hash); }
    void restorePromptReference(const QString& id) { promptLibrary().restorePromptReference(id); }
    admin::PromptReferenceDefaults loadPromptReferenceDefaults() { return promptLibrary().loadPromptReferenceDefaults(); }
    void setPromptReferenceDefaults(const admin::PromptReferenceDefaults& defaults) { promptLibrary().setPromptReferenceDefaults(defaults); }
    PromptLibraryEntry importPublicPrompt(const QString& id, const QString& name, const QString& prompt, bool useSimplePrompt, const QString& referenceUrl, const QString& previewUrl, const QString& previewPromptHash, std::int64_t sourcePublicVersion) { return promptLibrary().importPublicPrompt(id, name, prompt, useSimplePrompt, referenceUrl, previewUrl, previewPromptHash, sourcePublicVersion); }
    int seedDefaultPrompts(std::span<const admin::DefaultPrompt> list) { return promptLibrary().seedDefaultPrompts(list); }
    QList<cloud::PromptLibrarySyncRecord> listPromptsForSync() { return promptLibrary().listPromptsForSync(); }
    void upsertPromptFromRemote(const cloud::PromptLibrarySyncRecord& record) { promptLibrary().upsertPromptFromRemote(record); }
    void markPromptSynced(const QString& id, const QString& updatedAt) { promptLibrary().markPromptSynced(id, updatedAt); }
    LayoutCapturePlan createLayoutCapturePlan(const std::vector<std::int64_t>& photoNumbers) { return sessionPhotos().createLayoutCapturePlan(photoNumbers); }
    CapturedPhotoRecord recordLayoutCapturedPhoto(const LayoutCapturePlan& plan, const QMap<std::int64_t, QString>& finalPaths, const QString& layoutId, const QString& layoutMimeType) { return sessionPhotos().recordLayoutCapturedPhoto(plan, finalPaths, layoutId, layoutMimeType); }
    TestCapturePaths createTestCapturePaths() { return sessionPhotos().createTestCapturePaths(); }
    void queuePhotoUpload(const QString& photoId, const QString& downloadCode, const QString& uploadPath, const QString& uploadKind) { sessionPhotos().queuePhotoUpload(photoId, downloadCode, uploadPath, uploadKind); }
    void markPhotoUploading(const QString& photoId) { sessionPhotos().markPhotoUploading(photoId); }
    void markPhotoUploaded(const QString& photoId, const QString& downloadUrl) { sessionPhotos().markPhotoUploaded(photoId, downloadUrl); }
    void markPhotoUploadFailed(const QString& photoId, const QString& error) { sessionPhotos().markPhotoUploadFailed(photoId, error); }
    void markPhotoUploadMissing(const QString& photoId) { sessionPhotos().markPhotoUploadMissing(photoId); }
    void resetInterruptedUploads() { sessionPhotos().resetInterruptedUploads(); }
    bool claimPhotoUpload(const QString& photoId) { return sessionPhotos().claimPhotoUpload(photoId); }
    void releasePhotoUpload(const QString& photoId) { sessionPhotos().releasePhotoUpload(photoId); }
    std::vector<cloud::QueuedPhotoUpload> loadRetryablePhotoUploads() { return sessionPhotos().loadRetryablePhotoUploads(); }
    int countRetryablePhotoUploads() { return sessionPhotos().countRetryablePhotoUploads(); }
    std::vector<GalleryPhotoRecord> loadCurrentEventGalleryPhotos() { return galleries().loadCurrentEventGalleryPhotos(); }
    std::vector<GalleryPhotoRecord> loadCurrentEventRemoteGalleryPhotos() { return galleries().loadCurrentEventRemoteGalleryPhotos(); }
    void upsertRemotePhoto(const RemotePhotoRecord& record) { galleries().upsertRemotePhoto(record); }
    void deleteRemotePhoto(const QString& downloadCode) { galleries().deleteRemotePhoto(downloadCode); }
    void updateRemotePhotoThumbPath(const QString& downloadCode, const QString& thumbPath) { galleries().updateRemotePhotoThumbPath(downloadCode, thumbPath); }
    std::vector<RemotePhotoRecord> listRemotePhotos(const QString& eventId) { return galleries().listRemotePhotos(eventId); }
    QSet<QString> loadLocalDownloadCodes(const QString& eventId) { return galleries().loadLocalDownloadCodes(eventId); }
    std::filesystem::path ensureEventThumbsCacheDir(const QString& eventId) { return galleries().ensureEventThumbsCacheDir(eventId); }
    // FORWARDERS-END
    // clang-format on

  private:
    // Opens and configures the connection; open fills in the rest.
    explicit LocalBoothRepository(const std::filesystem::path& databasePath);

    void migrate();
    void migrateEvents(bool& gdprAdded, bool& screenDesignAdded);
    void rekeyBuiltInPrompts();
    // Adds the column when the table lacks it; true when it was added.
    bool addColumnIfMissing(std::string_view table, const schema::Column& column);
    void createTable(const schema::Table& table);

    StoreConnection connection_;
    SettingsStore settings_{connection_};
    EventStore events_{connection_, settings_};
    PromptLibraryStore promptLibrary_{connection_};
    SessionPhotoStore sessionPhotos_{connection_};
    GalleryStore galleries_{connection_};
};

} // namespace mivo::storage
