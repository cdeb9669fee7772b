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
#include <string>
#include <string_view>
#include <vector>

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

  private:
    // Opens and configures the connection; open fills in the rest.
    explicit LocalBoothRepository(const std::filesystem::path& databasePath);

    void migrate();
    void migrateEvents(bool& gdprAdded, bool& screenDesignAdded);
    void rekeyBuiltInPrompts();
    // The names of the table's columns, as "pragma table_info" gives them.
    std::vector<std::string> tableColumns(std::string_view table);
    // Adds the column when the table lacks it; true when it was added. `columns` is the table's
    // column list, read once per table and kept up to date here: a migration adds up to 27
    // columns to one table, and each read of the list would parse the whole schema again.
    bool addColumnIfMissing(std::string_view table, const schema::Column& column,
                            std::vector<std::string>& columns);
    void createTable(const schema::Table& table);

    StoreConnection connection_;
    SettingsStore settings_{connection_};
    EventStore events_{connection_, settings_};
    PromptLibraryStore promptLibrary_{connection_};
    SessionPhotoStore sessionPhotos_{connection_};
    GalleryStore galleries_{connection_};
};

} // namespace mivo::storage
