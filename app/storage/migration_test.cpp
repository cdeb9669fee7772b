/*
 * Checks what opening the store does to databases of older schemas. Each test fills a database
 * file, opens the store so that the migration runs, and reads the outcome through a separate
 * connection. The two seeds stand for a first schema and a later one without consent columns; they
 * show which values are derived once, when a column is added, and which stay as they are. Further
 * tests open the store twice, to show that a repeated run changes nothing and that starter prompts
 * from older databases are recognised.
 */
#include "app/admin/default_prompt.h"
#include "app/l10n/localizations.h"
#include "app/storage/schema_expectations.h"
#include "app/storage/store_fixture.h"

#include <SQLiteCpp/Statement.h>
#include <algorithm>
#include <gtest/gtest.h>

namespace mivo::storage {
namespace {

using testing::ColumnInfo;
using testing::StoreFixture;

// The first released schema: events knew only their name, folder and one copy count; there were
// no remote photos and no AI styles.
const std::vector<std::string> firstVersion{
    "create table events (id text primary key, name text not null, slug text not null, "
    "print_enabled integer not null, print_copies integer not null, is_current integer not null, "
    "created_at text not null, updated_at text not null)",
    "create table sessions (id text primary key, event_id text not null references events(id), "
    "kind text not null, status text not null, created_at text not null)",
    "create table photos (id text primary key, event_id text not null references events(id), "
    "session_id text not null references sessions(id), kind text not null, path text not null, "
    "mime_type text not null, created_at text not null)",
    "create table app_settings (key text primary key, value text not null)",
};

// The values go by position, so they have to match the column order of the events table in
// `firstVersion`. For "e3" and 3 the row is 'e3', 'Event e3', 'e3', printing on, 3 copies, not
// current. The id is joined in without escaping, so it must not contain an apostrophe, and the
// statement has to follow the one that creates the table.
void insertFirstVersionEvent(std::vector<std::string>& statements, const char* id, int copies) {
    statements.push_back("insert into events values ('" + std::string(id) + "', 'Event " + id +
                         "', '" + id + "', 1, " + std::to_string(copies) +
                         ", 0, '2023-01-01T00:00:00.000Z', '2023-01-01T00:00:00.000Z')");
}

// A column added to an existing table lands at its end, so a migrated table can have the expected
// columns in another order. Sorting both sides by name leaves that difference out of the
// comparison.
std::vector<ColumnInfo> sortedByName(std::vector<ColumnInfo> columns) {
    std::sort(columns.begin(), columns.end(),
              [](const ColumnInfo& a, const ColumnInfo& b) { return a.name < b.name; });
    return columns;
}

// Returns the first column of the first row. The "(no row)" text keeps a missing row apart from a
// stored empty value.
std::string text(SQLite::Database& db, const std::string& query) {
    SQLite::Statement statement(db, query);
    return statement.executeStep() ? statement.getColumn(0).getString() : "(no row)";
}

// One old copy count and the values the migration has to derive from it. The count also serves to
// find the row again, so it has to differ between cases.
struct PrintCopiesCase {
    int printCopies;
    int autoPrintCopies;
    int manualEnabled;
    int manualDefault;
    int manualMax;
};

TEST(LocalStoreMigrationTest, FirstVersionReachesTheCurrentSchema) {
    // The automatic count and the manual default both take over the old count, and the manual
    // maximum is the larger of 5 and that count: 3 gives 5, 8 gives 8 and 1 gives 5. Without that,
    // an event with 8 copies would have a default above its own maximum.
    const PrintCopiesCase cases[] = {
        {3, 3, 1, 3, 5},
        {8, 8, 1, 8, 8},
        {1, 1, 1, 1, 5},
    };
    StoreFixture store;
    std::vector<std::string> statements = firstVersion;
    for (const auto& c : cases) {
        insertFirstVersionEvent(statements, ("e" + std::to_string(c.printCopies)).c_str(),
                                c.printCopies);
    }
    // The spaces around the JSON are there to show that the text is copied as it stands, without
    // trimming or rewriting.
    statements.push_back(
        "insert into app_settings values ('screen_design_json', ' {\"screens\":[]} ')");
    store.seedDatabase(statements);
    // The returned repository is dropped at once, which closes its connection; what is inspected
    // below is what the migration left in the file.
    store.open();

    SQLite::Database db = store.inspect();
    for (const auto& [table, columns] : testing::expectedTables()) {
        EXPECT_EQ(sortedByName(testing::tableInfo(db, table)), sortedByName(columns)) << table;
    }
    EXPECT_EQ(testing::indexes(db), testing::expectedIndexes());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.printCopies);
        SQLite::Statement row(db, "select auto_print_copies, manual_print_enabled, "
                                  "manual_print_default_copies, manual_print_max_copies, "
                                  "screen_design_json, remote_updated_at, language, "
                                  "qr_payment_json, ai_prompt_ids, sync_dirty, status "
                                  "from events where print_copies = ?");
        // print_copies keeps its value through the migration, so it still identifies the event.
        row.bind(1, c.printCopies);
        ASSERT_TRUE(row.executeStep());
        EXPECT_EQ(row.getColumn(0).getInt(), c.autoPrintCopies);
        EXPECT_EQ(row.getColumn(1).getInt(), c.manualEnabled);
        EXPECT_EQ(row.getColumn(2).getInt(), c.manualDefault);
        EXPECT_EQ(row.getColumn(3).getInt(), c.manualMax);
        // The booth-wide design of that time reaches every event as it was stored.
        EXPECT_EQ(row.getColumn(4).getString(), " {\"screens\":[]} ");
        // From here on the values belong to columns the first schema lacked, and the rows get
        // their defaults. The dirty flag of 1 marks the migrated events as still to be sent to the
        // cloud.
        EXPECT_EQ(row.getColumn(5).getString(), "");
        EXPECT_EQ(row.getColumn(6).getString(), "cs");
        EXPECT_EQ(row.getColumn(7).getString(), "{}");
        EXPECT_EQ(row.getColumn(8).getString(), "[]");
        EXPECT_EQ(row.getColumn(9).getInt(), 1);
        EXPECT_EQ(row.getColumn(10).getString(), "active");
    }
    // The design is copied to the events, not moved: the setting itself stays.
    EXPECT_EQ(text(db, "select value from app_settings where key = 'screen_design_json'"),
              " {\"screens\":[]} ");
}

TEST(LocalStoreMigrationTest, BlankBoothDesignLeavesEventsWithoutOne) {
    StoreFixture store;
    std::vector<std::string> statements = firstVersion;
    insertFirstVersionEvent(statements, "a", 1);
    // A space, a line break and a space. The line break matters because SQLite's trim() removes
    // only spaces by default, so a check built on that alone would take this value for a design.
    statements.push_back("insert into app_settings values ('screen_design_json', ' \n ')");
    store.seedDatabase(statements);
    store.open();
    SQLite::Database db = store.inspect();
    EXPECT_EQ(text(db, "select screen_design_json from events"), "");
}

// A later schema: the print and settings columns exist, the consent columns do not yet, and the
// upload columns of photos are only partly there.
const std::vector<std::string> beforeConsent{
    "create table events (id text primary key, name text not null, slug text not null, "
    "print_enabled integer not null, print_copies integer not null, "
    "qr_enabled integer not null default 1, email_enabled integer not null default 0, "
    "auto_print_enabled integer not null default 0, auto_print_copies integer not null default 1, "
    "manual_print_enabled integer not null default 1, "
    "manual_print_default_copies integer not null default 1, "
    "manual_print_max_copies integer not null default 5, language text not null default 'cs', "
    "screen_design_json text not null default '', sync_dirty integer not null default 1, "
    "remote_updated_at text not null default '', is_current integer not null, "
    "created_at text not null, updated_at text not null)",
    "create table photos (id text primary key, event_id text not null references events(id), "
    "session_id text not null references sessions(id), kind text not null, path text not null, "
    "mime_type text not null, upload_status text not null default 'pending', "
    "download_code text not null default '', created_at text not null)",
    "create table prompt_libraries (id text primary key, name text not null, prompt text not null, "
    "position integer not null default 0, deleted_at text not null default '', "
    "created_at text not null, updated_at text not null, sync_dirty integer not null default 1, "
    "remote_updated_at text not null default '')",
    "create table app_settings (key text primary key, value text not null)",
    "insert into app_settings values ('screen_design_json', '{\"booth\":true}')",
    "insert into events (id, name, slug, print_enabled, print_copies, auto_print_copies, "
    "manual_print_enabled, manual_print_default_copies, manual_print_max_copies, language, "
    "screen_design_json, sync_dirty, remote_updated_at, is_current, created_at, updated_at) "
    "values ('a', 'A', 'a', 1, 3, 2, 0, 2, 4, 'de', '{\"own\":true}', 0, "
    "'2024-05-01T10:00:00.000Z', 1, '2024-01-01T00:00:00.000Z', '2024-01-01T00:00:00.000Z')",
};

// The seeded event has print_copies 3 but its own print settings 2, 0, 2 and 4. Its print and
// design columns exist already, so their one-off fixes must not run again, while the missing
// consent columns do trigger theirs.
TEST(LocalStoreMigrationTest, OnlyColumnsAddedInThisRunGetTheirOneOffFixes) {
    StoreFixture store;
    store.seedDatabase(beforeConsent);
    store.open();
    SQLite::Database db = store.inspect();
    for (const auto& [table, columns] : testing::expectedTables()) {
        EXPECT_EQ(sortedByName(testing::tableInfo(db, table)), sortedByName(columns)) << table;
    }
    SQLite::Statement row(db, "select auto_print_copies, manual_print_enabled, "
                              "manual_print_default_copies, manual_print_max_copies, "
                              "screen_design_json, remote_updated_at, gdpr_enabled, sync_dirty "
                              "from events where id = 'a'");
    ASSERT_TRUE(row.executeStep());
    // Deriving the values again from 3 copies would give 3, 1, 3 and 5 here and overwrite the
    // operator's settings.
    EXPECT_EQ(row.getColumn(0).getInt(), 2);
    EXPECT_EQ(row.getColumn(1).getInt(), 0);
    EXPECT_EQ(row.getColumn(2).getInt(), 2);
    EXPECT_EQ(row.getColumn(3).getInt(), 4);
    // The booth-wide design is stored as well, but it must not replace a design the event already
    // has.
    EXPECT_EQ(row.getColumn(4).getString(), "{\"own\":true}");
    // Events from before consent count as never pulled by the cloud sync.
    EXPECT_EQ(row.getColumn(5).getString(), "");
    EXPECT_EQ(row.getColumn(6).getInt(), 0);
    // Emptying the remote time does not mark the event as edited, so the stored 0 stays.
    EXPECT_EQ(row.getColumn(7).getInt(), 0);
}

// Compares full dumps, so a one-off fix that ran a second time would show up as well as a schema
// change. `firstVersion` has no rows and tests the schema alone; `beforeConsent` adds an event and
// a setting.
TEST(LocalStoreMigrationTest, SecondOpeningChangesNothing) {
    for (const auto* fixture : {&firstVersion, &beforeConsent}) {
        StoreFixture store;
        store.seedDatabase(*fixture);
        store.open();
        // The lambda limits the life of the inspecting connection, so it is closed before the
        // store opens the file again.
        const std::string afterFirst = [&] {
            SQLite::Database db = store.inspect();
            return testing::dumpDatabase(db);
        }();
        store.open();
        SQLite::Database db = store.inspect();
        EXPECT_EQ(testing::dumpDatabase(db), afterFirst);
    }
}

// Turns an unknown id into an exception that names it, so a renamed starter fails the test with a
// clear message instead of dereferencing a null pointer.
const admin::DefaultPrompt& starter(const char* id) {
    const admin::DefaultPrompt* prompt = admin::defaultPromptById(QString::fromLatin1(id));
    if (prompt == nullptr) {
        throw std::logic_error(id);
    }
    return *prompt;
}

// The columns that marking may change, plus the id and the deletion time, which have to stay.
// updated_at is checked on its own while the rows are read.
struct PromptRow {
    std::string id;
    std::string name;
    std::string prompt;
    std::string builtInKey;
    std::string previewStatus;
    int syncDirty;
    std::string deletedAt;

    bool operator==(const PromptRow&) const = default;
};

// GoogleTest finds this function by its name and argument type and uses it to print rows in a
// failure message. The prompt is cut to 30 bytes to keep a row on one line.
void PrintTo(const PromptRow& r, std::ostream* out) {
    *out << r.id << " | " << r.name << " | " << r.prompt.substr(0, 30) << " | " << r.builtInKey
         << " | " << r.previewStatus << " | " << r.syncDirty << " | " << r.deletedAt;
}

// A row counts as a starter when it has no built-in key, its id is a starter's id and its prompt
// is that starter's current or previous text. It then gets the current text, the Czech name, the
// key and the status "done", and becomes dirty. The name plays no part in the decision.
TEST(LocalStoreMigrationTest, StarterStylesOfOlderVersionsAreMarkedAgain) {
    const std::string anime = starter("prompt-default-anime").prompt.toStdString();
    const std::string olderAnime = starter("prompt-default-anime").previousPrompt.toStdString();
    const std::string noir = starter("prompt-default-noir").prompt.toStdString();
    const std::string party = starter("prompt-default-party").prompt.toStdString();
    const std::string cartoon = starter("prompt-default-cartoon").prompt.toStdString();
    const auto& czech = l10n::lookupAppLocalizations(u"cs");
    const std::string animeName = czech.svcPromptNameAnime().toStdString();

    // Anime has its previous text and noir its current one under another name, so both are marked.
    // Oil has a text of its own, "prompt-abc" has a starter's text under a foreign id, and winter
    // already has its key, so these three stay. Party is deleted and failed but still matches.
    // Cartoon holds the previous text of anime, which is not its own.
    const std::vector<PromptRow> before{
        {"prompt-default-anime", "Moje anime", olderAnime, "", "", 0, ""},
        {"prompt-default-oil", "Olej", "my own oil painting", "", "", 0, ""},
        {"prompt-default-noir", "Renamed", noir, "", "", 0, ""},
        {"prompt-abc", "Kopie", cartoon, "", "", 0, ""},
        {"prompt-default-winter", "Custom", "something", "prompt-default-winter", "", 0, ""},
        {"prompt-default-party", "Party", party, "", "failed", 0, "2024-02-02T00:00:00.000Z"},
        {"prompt-default-cartoon", "Cartoon", olderAnime, "", "", 0, ""},
    };
    // An entry taken from `before` says that the row must come through unchanged. Party keeps its
    // deletion time: marking a deleted style does not bring it back.
    const std::vector<PromptRow> after{
        {"prompt-default-anime", animeName, anime, "prompt-default-anime", "done", 1, ""},
        before[1],
        {"prompt-default-noir", czech.svcPromptNameNoir().toStdString(), noir,
         "prompt-default-noir", "done", 1, ""},
        before[3],
        before[4],
        {"prompt-default-party", czech.svcPromptNameParty().toStdString(), party,
         "prompt-default-party", "done", 1, "2024-02-02T00:00:00.000Z"},
        // An older text of another starter does not identify this one.
        before[6],
    };

    StoreFixture store;
    // The first opening creates the tables in their current form, including the built_in_key
    // column; the rows are added afterwards, so the second opening is the one that finds them.
    store.open();
    {
        // Lives only in this block, so the connection is closed before the store opens again.
        SQLite::Database db = store.inspect();
        for (const PromptRow& r : before) {
            SQLite::Statement insert(
                db, "insert into prompt_libraries (id, name, prompt, built_in_key, "
                    "preview_status, sync_dirty, deleted_at, created_at, updated_at) "
                    "values (?, ?, ?, ?, ?, ?, ?, '2024-01-01T00:00:00.000Z', "
                    "'2024-01-01T00:00:00.000Z')");
            insert.bind(1, r.id);
            insert.bind(2, r.name);
            insert.bind(3, r.prompt);
            insert.bind(4, r.builtInKey);
            insert.bind(5, r.previewStatus);
            insert.bind(6, r.syncDirty);
            insert.bind(7, r.deletedAt);
            insert.exec();
        }
    }
    // Here the schema is already up to date, so the marking has to run at every opening and not
    // only when a column is added.
    store.open();
    SQLite::Database db = store.inspect();
    std::vector<PromptRow> rows;
    // The rowid order is the order of insertion, which lines the rows up with `before` and
    // `after`.
    SQLite::Statement query(db, "select id, name, prompt, built_in_key, preview_status, "
                                "sync_dirty, deleted_at, updated_at from prompt_libraries "
                                "order by rowid");
    while (query.executeStep()) {
        rows.push_back({query.getColumn(0).getString(), query.getColumn(1).getString(),
                        query.getColumn(2).getString(), query.getColumn(3).getString(),
                        query.getColumn(4).getString(), query.getColumn(5).getInt(),
                        query.getColumn(6).getString()});
        // Marking a row again is no local edit of it.
        EXPECT_EQ(query.getColumn(7).getString(), "2024-01-01T00:00:00.000Z");
    }
    EXPECT_EQ(rows, after);
}

} // namespace
} // namespace mivo::storage
