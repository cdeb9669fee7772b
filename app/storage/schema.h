#pragma once

#include <span>
#include <string>
#include <string_view>

// The local database's tables as constants: which columns each create statement declares and
// which ones the migrations bring into older databases. The migrations (schema_migrations.cpp)
// run these in a fixed order on every opening.
namespace mivo::storage::schema {

struct Column {
    std::string_view name;
    std::string_view definition;
};

struct Table {
    std::string_view name;
    // The columns of the create statement, in order.
    std::span<const Column> created;
    // The columns a table of an older version may lack, in the order they are added; the
    // definition is the one used for adding.
    std::span<const Column> added;
    // Statements after the create statement (indexes that belong to the table from the start).
    std::span<const std::string_view> extra = {};

    // "create table if not exists <name> (<created columns>)".
    std::string createStatement() const;
};

// events: created columns, then added in three groups, each with its own one-off fixes.
extern const Table events;
// Added columns of events in their groups; all appear in events.added too.
std::span<const Column> eventsPrintColumns();
std::span<const Column> eventsSettingsColumns();
std::span<const Column> eventsArchiveColumns();

extern const Table sessions;
extern const Table photos;
extern const Table appSettings;
extern const Table remotePhotos;
extern const Table promptLibraries;

// The indexes made last, after the starter styles are re-keyed.
std::span<const std::string_view> finalIndexes();

// Guards statements that name a table or column: only lower-case letters, digits and "_".
bool isPlainIdentifier(std::string_view name);

} // namespace mivo::storage::schema
