#pragma once

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <filesystem>
#include <memory>
#include <mutex>

// devcloud's state: one SQLite connection shared behind one lock, because every ":memory:"
// connection would be a database of its own.
namespace devcloud {

class Database {
  public:
    // An empty file path gives an in-memory database.
    explicit Database(const std::filesystem::path& file);

    // Holds the lock for as long as the guard lives; use db() only while holding it.
    [[nodiscard]] std::unique_lock<std::mutex> lock() { return std::unique_lock(mutex_); }
    SQLite::Database& db() { return *db_; }

  private:
    std::mutex mutex_;
    std::unique_ptr<SQLite::Database> db_;
};

} // namespace devcloud
