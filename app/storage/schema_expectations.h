#pragma once

#include <SQLiteCpp/Database.h>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// The schema a current database must have, written out column by column as table_info reports
// it, and the readers that take the same facts from a database file.
namespace mivo::storage::testing {

struct ColumnInfo {
    std::string name;
    std::string type;
    bool notNull = false;
    std::optional<std::string> defaultValue;
    bool primaryKey = false;

    bool operator==(const ColumnInfo&) const = default;
};
void PrintTo(const ColumnInfo& column, std::ostream* out);

// Table name to its columns in the order a new database declares them.
const std::map<std::string, std::vector<ColumnInfo>>& expectedTables();
// Index name to "table(columns)" with " desc" after a descending column.
const std::map<std::string, std::string>& expectedIndexes();

std::vector<ColumnInfo> tableInfo(SQLite::Database& db, const std::string& table);
std::map<std::string, std::string> indexes(SQLite::Database& db);
// Every table's schema text and rows, in a stable order, to see whether an opening changed
// anything.
std::string dumpDatabase(SQLite::Database& db);

} // namespace mivo::storage::testing
