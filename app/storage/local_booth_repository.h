#pragma once

#include "app/admin/default_prompt.h"
#include "app/admin/prompt_reference_defaults.h"
#include "app/cloud/booth_event_sync_record.h"
#include "app/cloud/event_assets.h"
#include "app/cloud/prompt_library_sync_record.h"
#include "app/cloud/queued_photo_upload.h"
#include "app/design/print_layout_set.h"
#include "app/design/screen_design_config.h"
#include "app/payments/booth_qr_payment.h"
#include "app/storage/booth_admin_snapshot.h"
#include "app/storage/booth_event_config.h"
#include "app/storage/booth_repository_exception.h"
#include "app/storage/event_settings.h"
#include "app/storage/gallery_records.h"
#include "app/storage/layout_capture_plan.h"
#include "app/storage/prompt_library_entry.h"
#include "app/storage/schema.h"
#include "platform/folder_opener.h"
#include "platform/known_folders.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringView>
#include <SQLiteCpp/Database.h>
#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace mivo::storage {

// The booth's only gateway to its local database (local_booth.sqlite) and to the tree of event
// folders. Opened once at start-up and kept for the life of the process. Every statement runs
// synchronously on the calling (UI) thread; database errors propagate as SQLite::Exception.
//
// The class is one interface over several areas, each in its own source file: opening and
// folders (local_booth_repository.cpp), the schema and its migrations (schema_migrations.cpp),
// the settings (app_settings.cpp, admin_pin.cpp, booth_language.cpp), the events and their
// folders (event_store.cpp, event_folders.cpp), the admin snapshot and the event's design
// (admin_snapshot.cpp), capture plans (capture_plans.cpp), upload states and the retry queue
// (photo_uploads.cpp), the galleries (galleries.cpp) and the AI style library
// (prompt_library.cpp). Areas that come later add their members here and their definitions in
// files of their own.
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

    const std::filesystem::path& databasePath() const { return databasePath_; }
    // The folder under which every event has its own folder; not created by open.
    const std::filesystem::path& eventsRoot() const { return eventsRoot_; }
    const QString& systemLocaleName() const { return systemLocaleName_; }

    // Settings: key and value texts; a key without a row reads as the empty text.
    QString getAppSetting(const QString& key);
    void setAppSetting(const QString& key, const QString& value);

    // The admin PIN. Switching off, or saving without a new (non-blank) PIN, keeps the stored
    // verifier, so switching on again reuses the old PIN.
    void updateAdminPin(bool enabled, const std::optional<QString>& pin);
    // True without looking at the pin while the PIN is off; else whether the trimmed pin matches
    // the stored verifier. A verifier of older versions that matches is replaced by the current
    // form.
    bool verifyAdminPin(const QString& pin);

    void updateTechnicalPauseActive(bool active);
    // Switching off also forgets the unattended event.
    void updateUnattendedMode(bool enabled);
    // Only while 24/7 mode is on: the event to start again after a restart (none: empty).
    void setActiveUnattendedEvent(const std::optional<QString>& eventId);

    void updateBoothQrPayment(const payments::BoothQrPayment& payment);
    // The stored booth QR payment, as the admin snapshot reads it; the default when absent or
    // unreadable.
    payments::BoothQrPayment boothQrPayment();

    // The guest screens' language; follows the current event.
    QString loadBoothLanguage();
    // The operator's language; the booth language, stored, on the first read.
    QString loadAppLanguage();
    void saveAppLanguage(const QString& code);
    // A language code for a system locale name: its language part when the booth supports it,
    // "cs" for no language, "C" and "POSIX", else "en".
    static QString boothLanguageForSystemLocale(QStringView localeName);

    bool isFirstRunTutorialOffered();
    void markFirstRunTutorialOffered();

    // The AI style library (prompt_libraries). Deletions are soft so that they reach the cloud;
    // operations on a deleted style or an unknown id change nothing.
    // The live styles by position, then creation.
    QList<PromptLibraryEntry> loadPromptLibrary();
    // None for an empty id or no live style with it.
    std::optional<PromptLibraryEntry> loadPromptById(const QString& id);
    PromptLibraryEntry createPrompt(const QString& name, const QString& prompt,
                                    bool useSimplePrompt);
    void updatePrompt(const QString& id, const QString& name, const QString& prompt,
                      bool useSimplePrompt);
    void deletePrompt(const QString& id);
    void regeneratePromptPreview(const QString& id);
    void setPromptReference(const QString& id, const QString& url, const QString& objectPath,
                            const QString& hash);
    void restorePromptReference(const QString& id);
    admin::PromptReferenceDefaults loadPromptReferenceDefaults();
    void setPromptReferenceDefaults(const admin::PromptReferenceDefaults& defaults);
    PromptLibraryEntry importPublicPrompt(const QString& id, const QString& name,
                                          const QString& prompt, bool useSimplePrompt,
                                          const QString& referenceUrl, const QString& previewUrl,
                                          const QString& previewPromptHash,
                                          std::int64_t sourcePublicVersion);
    // Inserts the starter styles the account has no row of, and converts marked built-in rows
    // into editable ones; answers how many rows it inserted or converted.
    int seedDefaultPrompts(std::span<const admin::DefaultPrompt> list);
    // Every row, deleted ones included, by position, then creation.
    QList<cloud::PromptLibrarySyncRecord> listPromptsForSync();
    void upsertPromptFromRemote(const cloud::PromptLibrarySyncRecord& record);
    // Clean only when the row has not changed since updatedAt (an edit during the push keeps it
    // dirty).
    void markPromptSynced(const QString& id, const QString& updatedAt);

    // Where a caught error that the store handles itself goes (a stored screen design that is no
    // JSON object, for one): the exception and a dotted operation name. The application points it
    // at its handled-error reporter; unset, such errors are passed over silently.
    using HandledErrorSink = std::function<void(const std::exception&, const QString& operation)>;
    void setHandledErrorSink(HandledErrorSink sink) { handledErrorSink_ = std::move(sink); }
    // How openCurrentEventFolder shows a folder; the desktop's xdg-open by default.
    void setFolderOpener(std::shared_ptr<const platform::FolderOpener> opener);

    // Events. Exactly one event is current at a time, or none. The operations on the current
    // event throw design::StateError "No current event selected." without one.
    //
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

    // Guest sessions. photoNumbers: the layout's required photo numbers (repeats and order do not
    // matter). Creates the session's folders and writes its row last.
    LayoutCapturePlan createLayoutCapturePlan(const std::vector<std::int64_t>& photoNumbers);
    // Records the session's photos once its final print is written; finalPaths maps a photo
    // number to the final actually used (the planned one when absent).
    CapturedPhotoRecord recordLayoutCapturedPhoto(const LayoutCapturePlan& plan,
                                                  const QMap<std::int64_t, QString>& finalPaths,
                                                  const QString& layoutId,
                                                  const QString& layoutMimeType);
    // Empties the camera-test folder and names the next test shot's files in it.
    TestCapturePaths createTestCapturePaths();

    // Upload states of photos rows. None fails when no row matches.
    void queuePhotoUpload(const QString& photoId, const QString& downloadCode,
                          const QString& uploadPath, const QString& uploadKind);
    void markPhotoUploading(const QString& photoId);
    void markPhotoUploaded(const QString& photoId, const QString& downloadUrl);
    void markPhotoUploadFailed(const QString& photoId, const QString& error);
    void markPhotoUploadMissing(const QString& photoId);
    // Returns rows left "uploading" by an interrupted attempt to "queued"; rows this store is
    // uploading right now (marked uploading and not yet finished) are spared, so no file is sent
    // twice at once.
    void resetInterruptedUploads();
    // Every sender (the guest screen's upload, each offline upload pass) claims a row here before
    // it marks the row uploading, and releases it when its attempt has ended, so that one file is
    // never sent twice at once. The claim is refused when another sender holds the row or the row
    // no longer waits for upload (state other than "queued", "pending" or "failed"): a pass walks
    // a list it loaded earlier, and another sender may have finished the row meanwhile.
    bool claimPhotoUpload(const QString& photoId);
    // Ends the claim; nothing when the row holds none.
    void releasePhotoUpload(const QString& photoId);
    // At most 20 retryable rows of existing events, fewest attempts first, then oldest.
    std::vector<cloud::QueuedPhotoUpload> loadRetryablePhotoUploads();
    // Every retryable or uploading row, whatever its event.
    int countRetryablePhotoUploads();

    // The current event's galleries, newest first; empty without a current event.
    std::vector<GalleryPhotoRecord> loadCurrentEventGalleryPhotos();
    // Its cloud photos that have no local counterpart.
    std::vector<GalleryPhotoRecord> loadCurrentEventRemoteGalleryPhotos();

    // Cloud-gallery rows. An upsert keeps the stored thumbnail path.
    void upsertRemotePhoto(const RemotePhotoRecord& record);
    void deleteRemotePhoto(const QString& downloadCode);
    void updateRemotePhotoThumbPath(const QString& downloadCode, const QString& thumbPath);
    std::vector<RemotePhotoRecord> listRemotePhotos(const QString& eventId);
    QSet<QString> loadLocalDownloadCodes(const QString& eventId);
    // The event's "assets/thumbs" folder, created; the current event's when no event has the id.
    std::filesystem::path ensureEventThumbsCacheDir(const QString& eventId);

  private:
    // Opens and configures the connection; open fills in the rest.
    explicit LocalBoothRepository(const std::filesystem::path& databasePath);

    // The store's own synchronous setting access.
    QString setting(std::string_view key);
    void setSetting(std::string_view key, const QString& value);
    bool settingIsOn(std::string_view key);

    // The stored booth language; with an event language that differs, that language, which is
    // then stored. eventLanguage is the current event's (normalised) language.
    QString rememberBoothLanguage(const std::optional<QString>& eventLanguage);
    // The normalised language of the current event, or none without one.
    std::optional<QString> currentEventLanguage();

    std::int64_t nextPromptPosition();
    // Queues a new preview of the live style and marks it changed.
    void queuePromptPreview(const QString& id, const QString& now);

    // Event rows. The readers hand out events whose slug has the store's form: a row whose slug
    // came from elsewhere and does not fit gets a new unique slug from its name (stored, without
    // marking the row changed).
    std::optional<BoothEventConfig> currentEventOrNull();
    BoothEventConfig currentEvent();
    std::optional<BoothEventConfig> eventById(const QString& id);
    // Live events (not archived, or current), newest first.
    std::vector<BoothEventConfig> events();
    // The events root joined with the event's slug; not created.
    std::filesystem::path eventFolder(const BoothEventConfig& event) const;
    // The slug itself, else with "-2", "-3", ...: the first that no events row has.
    QString uniqueSlug(const QString& slug);
    BoothEventConfig withStoreSlug(BoothEventConfig event);
    // Clears is_current everywhere and sets it on the row.
    void makeCurrent(const QString& eventId);
    // Throws design::StateError unless path lies inside the events root (symbolic links
    // resolved): every write and recursive delete under the root checks its target first.
    void requireInsideEventsRoot(const std::filesystem::path& path) const;
    // create_directories after the check.
    void createFolderInsideEventsRoot(const std::filesystem::path& folder) const;

    design::ScreenDesignConfig screenDesign(const std::optional<BoothEventConfig>& event,
                                            const QString& boothLanguage);
    design::PrintLayoutSet layoutSet(const std::optional<BoothEventConfig>& event,
                                     const QString& boothLanguage);
    int sessionCount(const QString& eventId);
    QString lastPhotoPath(const QString& eventId);

    int nextPhotoSequence(const QString& eventId);
    std::filesystem::path sessionFolder(const BoothEventConfig& event,
                                        const QString& sessionId) const;
    void insertPhoto(const QString& id, const QString& eventId, const QString& sessionId,
                     const char* kind, const QString& path, const QString& mimeType,
                     const QString& createdAt, const QString& layoutId = QString());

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

    void reportHandled(const std::exception& error, const QString& operation) const;

    void configureDatabase();
    void migrate();
    void migrateEvents(bool& gdprAdded, bool& screenDesignAdded);
    void rekeyBuiltInPrompts();
    // Adds the column when the table lacks it; true when it was added.
    bool addColumnIfMissing(std::string_view table, const schema::Column& column);
    void createTable(const schema::Table& table);

    SQLite::Database db_;
    std::filesystem::path databasePath_;
    // Fixed once open has resolved them.
    std::filesystem::path eventsRoot_;
    QString systemLocaleName_;
    HandledErrorSink handledErrorSink_;
    std::shared_ptr<const platform::FolderOpener> folderOpener_;
    // Photo rows a sender has claimed or this store marked uploading, and not yet seen finish.
    // The store is opened once per process, so this is the process's one set of uploads in
    // flight.
    QSet<QString> uploadsInFlight_;
    std::chrono::milliseconds duplicateDownloadTimeout_{std::chrono::seconds(60)};
};

} // namespace mivo::storage
