/*
 * Opens the SQLite database, or creates it, and makes sure that its tables are there before anyone
 * can use the connection. An empty path gives a database in memory, whose contents are gone when
 * this object is destroyed.
 */
#include "devcloud/database.h"

namespace devcloud {

Database::Database(const std::filesystem::path& file)
    : db_(std::make_unique<SQLite::Database>(file.empty() ? std::string(":memory:") : file.string(),
                                             SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE)) {
    // Write-ahead logging needs a file, so an in-memory database keeps its own journal mode.
    if (!file.empty()) {
        db_->exec("PRAGMA journal_mode=WAL");
    }
    // Runs at each start: IF NOT EXISTS leaves the tables and rows of an existing file alone. A
    // table that is already there also keeps its old columns, so a column added here does not
    // reach it.
    db_->exec(R"(
        CREATE TABLE IF NOT EXISTS accounts(
            uid TEXT PRIMARY KEY, email TEXT NOT NULL UNIQUE, salt TEXT NOT NULL,
            password_hash TEXT NOT NULL, iterations INTEGER NOT NULL, display_name TEXT NOT NULL,
            email_verified INTEGER NOT NULL, disabled INTEGER NOT NULL, created_at TEXT NOT NULL);
        CREATE TABLE IF NOT EXISTS refresh_tokens(
            token_hash TEXT PRIMARY KEY, uid TEXT NOT NULL);
        CREATE TABLE IF NOT EXISTS documents(
            path TEXT PRIMARY KEY, parent TEXT NOT NULL, collection_id TEXT NOT NULL,
            fields TEXT NOT NULL, create_time TEXT NOT NULL, update_time TEXT NOT NULL);
        CREATE INDEX IF NOT EXISTS documents_parent ON documents(parent, collection_id);
        CREATE TABLE IF NOT EXISTS objects(
            bucket TEXT NOT NULL, name TEXT NOT NULL, owner_uid TEXT NOT NULL,
            content_type TEXT NOT NULL, size INTEGER NOT NULL, md5 TEXT NOT NULL,
            tokens TEXT NOT NULL, generation INTEGER NOT NULL, created TEXT NOT NULL,
            updated TEXT NOT NULL, PRIMARY KEY(bucket, name));
        CREATE TABLE IF NOT EXISTS outbox(
            id INTEGER PRIMARY KEY AUTOINCREMENT, kind TEXT NOT NULL, email TEXT NOT NULL,
            payload TEXT NOT NULL, at TEXT NOT NULL);
        CREATE TABLE IF NOT EXISTS referrals(
            uid TEXT PRIMARY KEY, code TEXT NOT NULL, at TEXT NOT NULL);
    )");
}

} // namespace devcloud
