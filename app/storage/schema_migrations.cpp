#include "app/admin/default_prompt.h"
#include "app/design/errors.h"
#include "app/l10n/localizations.h"
#include "app/storage/app_setting_keys.h"
#include "app/storage/local_booth_repository.h"
#include "app/storage/sql.h"

#include <algorithm>
#include <string>
#include <vector>

// The migrations bring a database of any earlier version up to the current schema. There is no
// version number: every step is safe to repeat, and all of them run on every opening, each
// statement on its own.
namespace mivo::storage {
namespace {

bool addedIn(const std::vector<std::string_view>& added, std::string_view column) {
    return std::find(added.begin(), added.end(), column) != added.end();
}

} // namespace

std::vector<std::string> LocalBoothRepository::tableColumns(std::string_view table) {
    SQLite::Statement statement =
        sql::prepare(connection_.db(), "select name from pragma_table_info(?)", table);
    std::vector<std::string> columns;
    while (statement.executeStep()) {
        columns.push_back(statement.getColumn(0).getString());
    }
    return columns;
}

bool LocalBoothRepository::addColumnIfMissing(std::string_view table, const schema::Column& column,
                                              std::vector<std::string>& columns) {
    // Table and column names cannot be parameters of "alter table"; they come from the schema's
    // constants, and this guard keeps anything else out of the statement.
    if (!schema::isPlainIdentifier(table) || !schema::isPlainIdentifier(column.name)) {
        throw design::StateError("not a plain SQL name: " + std::string(table) + "." +
                                 std::string(column.name));
    }
    if (std::find(columns.begin(), columns.end(), column.name) != columns.end()) {
        return false;
    }
    std::string statement = "alter table ";
    statement += table;
    statement += " add column ";
    statement += column.name;
    statement += ' ';
    statement += column.definition;
    connection_.db().exec(statement);
    columns.emplace_back(column.name);
    return true;
}

void LocalBoothRepository::createTable(const schema::Table& table) {
    connection_.db().exec(table.createStatement());
    for (std::string_view extra : table.extra) {
        connection_.db().exec(std::string(extra));
    }
}

void LocalBoothRepository::migrateEvents(bool& gdprAdded, bool& screenDesignAdded) {
    createTable(schema::events);

    std::vector<std::string> columns = tableColumns(schema::events.name);
    std::vector<std::string_view> added;
    for (const schema::Column& column : schema::eventsPrintColumns()) {
        if (addColumnIfMissing(schema::events.name, column, columns)) {
            added.push_back(column.name);
        }
    }
    // Databases from before the automatic and manual print settings carried one copy count;
    // the new columns start from it.
    if (addedIn(added, "auto_print_copies")) {
        connection_.db().exec(
            "update events set auto_print_copies = print_copies where print_copies > 1");
    }
    if (addedIn(added, "manual_print_enabled")) {
        connection_.db().exec("update events set manual_print_enabled = 1");
    }
    if (addedIn(added, "manual_print_default_copies")) {
        connection_.db().exec("update events set manual_print_default_copies = print_copies "
                              "where print_copies > 1");
    }
    if (addedIn(added, "manual_print_max_copies")) {
        connection_.db().exec("update events set manual_print_max_copies = max(5, print_copies)");
    }

    added.clear();
    for (const schema::Column& column : schema::eventsSettingsColumns()) {
        if (addColumnIfMissing(schema::events.name, column, columns)) {
            added.push_back(column.name);
        }
    }
    gdprAdded = addedIn(added, "gdpr_enabled");
    screenDesignAdded = addedIn(added, "screen_design_json");
    if (gdprAdded) {
        // Events of that age were never pulled under the cloud's current rules.
        connection_.db().exec("update events set remote_updated_at = ''");
    }
    for (const schema::Column& column : schema::eventsArchiveColumns()) {
        addColumnIfMissing(schema::events.name, column, columns);
    }
}

void LocalBoothRepository::rekeyBuiltInPrompts() {
    // A starter row of an older version becomes a marked built-in row again only while it still
    // holds a text this system wrote for its id; a prompt the account changed is left alone.
    const l10n::AppLocalizations& names = l10n::boothLocalizations();
    for (const admin::DefaultPrompt& starter : admin::defaultPrompts()) {
        const QString name = admin::defaultPromptName(names, starter.style);
        if (starter.previousPrompt.isEmpty()) {
            sql::run(connection_.db(),
                     "update prompt_libraries set name = ?, prompt = ?, built_in_key = ?, "
                     "preview_status = 'done', sync_dirty = 1 "
                     "where id = ? and built_in_key = '' and prompt in (?)",
                     name, starter.prompt, starter.id, starter.id, starter.prompt);
        } else {
            sql::run(connection_.db(),
                     "update prompt_libraries set name = ?, prompt = ?, built_in_key = ?, "
                     "preview_status = 'done', sync_dirty = 1 "
                     "where id = ? and built_in_key = '' and prompt in (?, ?)",
                     name, starter.prompt, starter.id, starter.id, starter.prompt,
                     starter.previousPrompt);
        }
    }
}

void LocalBoothRepository::migrate() {
    connection_.db().exec("pragma foreign_keys = on");

    bool gdprAdded = false;
    bool screenDesignAdded = false;
    migrateEvents(gdprAdded, screenDesignAdded);

    createTable(schema::sessions);
    createTable(schema::photos);
    std::vector<std::string> photoColumns = tableColumns(schema::photos.name);
    for (const schema::Column& column : schema::photos.added) {
        addColumnIfMissing(schema::photos.name, column, photoColumns);
    }
    createTable(schema::appSettings);

    if (screenDesignAdded) {
        // Older versions kept one guest-screen design for the whole booth; every event starts
        // from it. The setting stays for anything that still reads it.
        const QString design = connection_.setting(setting_keys::screenDesignJson);
        if (!design.trimmed().isEmpty()) {
            sql::run(connection_.db(), "update events set screen_design_json = ?", design);
        }
    }

    createTable(schema::remotePhotos);
    createTable(schema::promptLibraries);
    std::vector<std::string> promptColumns = tableColumns(schema::promptLibraries.name);
    for (const schema::Column& column : schema::promptLibraries.added) {
        addColumnIfMissing(schema::promptLibraries.name, column, promptColumns);
    }
    rekeyBuiltInPrompts();

    for (std::string_view index : schema::finalIndexes()) {
        connection_.db().exec(std::string(index));
    }
}

} // namespace mivo::storage
