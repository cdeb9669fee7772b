#pragma once

#include "app/admin/default_prompt.h"
#include "app/admin/prompt_reference_defaults.h"
#include "app/cloud/prompt_library_sync_record.h"
#include "app/payments/booth_qr_payment.h"
#include "app/storage/prompt_library_entry.h"
#include "app/storage/schema.h"
#include "platform/known_folders.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <SQLiteCpp/Database.h>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

namespace mivo::storage {

// The booth's only gateway to its local database (local_booth.sqlite) and to the tree of event
// folders. Opened once at start-up and kept for the life of the process. Every statement runs
// synchronously on the calling (UI) thread; database errors propagate as SQLite::Exception.
//
// The class is one interface over several areas, each in its own source file: opening and
// folders (local_booth_repository.cpp), the schema and its migrations (schema_migrations.cpp),
// the settings (app_settings.cpp, admin_pin.cpp, booth_language.cpp), the AI style library
// (prompt_library.cpp). Areas that come later add
// their members here and their definitions in files of their own.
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
};

} // namespace mivo::storage
