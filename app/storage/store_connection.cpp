#include "app/storage/store_connection.h"

#include "app/design/errors.h"
#include "app/storage/sql.h"
#include "app/storage/store_folders.h"

namespace mivo::storage {

StoreConnection::StoreConnection(const std::filesystem::path& databasePath)
    : db_(databasePath.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE),
      databasePath_(databasePath) {
    configure();
}

void StoreConnection::configure() {
    // Another connection to the file (the session-code store) may hold the lock briefly; the
    // write-ahead log lets readers and the writer work side by side, and every commit is on disk
    // before the statement returns.
    db_.exec("PRAGMA busy_timeout = 5000");
    db_.exec("PRAGMA journal_mode = WAL");
    db_.exec("PRAGMA synchronous = FULL");
    // The store is a few megabytes read in small pieces, and the connection lives as long as the
    // booth: half a megabyte of page cache instead of SQLite's two, which a booth running for
    // weeks would otherwise come to hold in full.
    db_.exec("PRAGMA cache_size = -512");
}

QString StoreConnection::setting(std::string_view key) {
    return sql::firstText(db_, "select value from app_settings where key = ? limit 1", key)
        .value_or(QString());
}

void StoreConnection::setSetting(std::string_view key, const QString& value) {
    sql::run(db_,
             "insert into app_settings (key, value) values (?, ?) "
             "on conflict(key) do update set value = excluded.value",
             key, value);
}

bool StoreConnection::settingIsOn(std::string_view key) {
    return setting(key) == QStringLiteral("1");
}

void StoreConnection::requireInsideEventsRoot(const std::filesystem::path& path) const {
    if (!liesInsideFolder(path, eventsRoot_)) {
        throw design::StateError("Path lies outside the events folder: " + path.string());
    }
}

void StoreConnection::createFolderInsideEventsRoot(const std::filesystem::path& folder) const {
    requireInsideEventsRoot(folder);
    std::filesystem::create_directories(folder);
}

void StoreConnection::reportHandled(const std::exception& error, const QString& operation) const {
    if (handledErrorSink_) {
        handledErrorSink_(error, operation);
    }
}

} // namespace mivo::storage
