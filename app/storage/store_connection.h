#pragma once

#include <QString>
#include <SQLiteCpp/Database.h>
#include <exception>
#include <filesystem>
#include <functional>
#include <string_view>

namespace mivo::storage {

// The one connection to the local database (local_booth.sqlite) and what every area of the
// local store shares over it: the folders that open resolved, the key and value access to
// app_settings, the checks that keep every write inside the events root, and where handled
// errors go. Every statement runs synchronously on the calling (UI) thread; database errors
// propagate as SQLite::Exception.
class StoreConnection {
  public:
    // Opens or creates the database file and configures the connection.
    explicit StoreConnection(const std::filesystem::path& databasePath);
    StoreConnection(const StoreConnection&) = delete;
    StoreConnection& operator=(const StoreConnection&) = delete;

    SQLite::Database& db() { return db_; }
    const std::filesystem::path& databasePath() const { return databasePath_; }
    // The folder under which every event has its own folder; not created here.
    const std::filesystem::path& eventsRoot() const { return eventsRoot_; }
    const QString& systemLocaleName() const { return systemLocaleName_; }
    // Set once by the owner after the connection is open, before any area is used.
    void setResolvedFolders(std::filesystem::path eventsRoot, QString systemLocaleName) {
        eventsRoot_ = std::move(eventsRoot);
        systemLocaleName_ = std::move(systemLocaleName);
    }

    // A key without a row reads as the empty text.
    QString setting(std::string_view key);
    void setSetting(std::string_view key, const QString& value);
    bool settingIsOn(std::string_view key);

    // Throws design::StateError unless path lies inside the events root (symbolic links
    // resolved): every write and recursive delete under the root checks its target first.
    void requireInsideEventsRoot(const std::filesystem::path& path) const;
    // create_directories after the check.
    void createFolderInsideEventsRoot(const std::filesystem::path& folder) const;

    // Where a caught error that the store handles itself goes (a stored screen design that is no
    // JSON object, for one): the exception and a dotted operation name. Unset, such errors are
    // passed over silently.
    using HandledErrorSink = std::function<void(const std::exception&, const QString& operation)>;
    void setHandledErrorSink(HandledErrorSink sink) { handledErrorSink_ = std::move(sink); }
    void reportHandled(const std::exception& error, const QString& operation) const;

  private:
    void configure();

    SQLite::Database db_;
    std::filesystem::path databasePath_;
    std::filesystem::path eventsRoot_;
    QString systemLocaleName_;
    HandledErrorSink handledErrorSink_;
};

} // namespace mivo::storage
