/*
 * Puts a hand-written picture of the schema beside readers that extract the same facts from an
 * open database, so the two can be compared with ==. expectedTables matches what tableInfo returns
 * for each table, and expectedIndexes matches the whole result of indexes. The expected lists do
 * not use the constants of the schema module, so an accidental change there shows up as a
 * difference; an intended one has to be made in both places. dumpDatabase stands apart: it
 * flattens schema and rows into one text, for comparing a database with itself before and after a
 * step.
 */
#include "app/storage/schema_expectations.h"

#include <SQLiteCpp/Statement.h>
#include <algorithm>
#include <cctype>

namespace mivo::storage::testing {
namespace {

// notNull is false because SQLite reports the flag for a declared "not null" only, and the id
// columns say just "text primary key".
ColumnInfo key(const char* name) {
    return {name, "text", false, std::nullopt, true};
}
ColumnInfo required(const char* name, const char* type) {
    return {name, type, true, std::nullopt, false};
}
// The value is the default's SQL source text, as SQLite reports it, so a text default keeps its
// quotes: 'cs' is five characters here with the quotes, while a number such as 45 has none.
ColumnInfo withDefault(const char* name, const char* type, const char* value) {
    return {name, type, true, std::string(value), false};
}
// Serves integer columns with a default in general, counts and seconds included, not just on/off
// values.
ColumnInfo flag(const char* name, const char* value) {
    return withDefault(name, "integer", value);
}
// The default argument is two single quotes, the SQL literal for an empty text, and not an empty
// C++ string.
ColumnInfo text(const char* name, const char* value = "''") {
    return withDefault(name, "text", value);
}

} // namespace

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ColumnInfo. A failed comparison then shows, for example, "language text not null default 'cs'"
// or "id text pk" instead of raw bytes.
void PrintTo(const ColumnInfo& c, std::ostream* out) {
    *out << c.name << ' ' << c.type << (c.notNull ? " not null" : "")
         << (c.defaultValue ? " default " + *c.defaultValue : "") << (c.primaryKey ? " pk" : "");
}

// Vectors compare element by element, so the order counts as well as the content. In events the
// created columns come first, then those that only "alter table" brings, from qr_payment_json on.
// A database upgraded from an older version can hold the same columns in another order, as added
// columns go to the end. The map is built on the first call and lives until the program ends, so
// the reference stays valid.
const std::map<std::string, std::vector<ColumnInfo>>& expectedTables() {
    static const std::map<std::string, std::vector<ColumnInfo>> tables{
        {"events",
         {
             key("id"),
             required("name", "text"),
             required("slug", "text"),
             required("print_enabled", "integer"),
             required("print_copies", "integer"),
             flag("qr_enabled", "1"),
             flag("email_enabled", "0"),
             flag("auto_print_enabled", "0"),
             flag("auto_print_copies", "1"),
             flag("manual_print_enabled", "1"),
             flag("manual_print_default_copies", "1"),
             flag("manual_print_max_copies", "5"),
             flag("guest_countdown_enabled", "0"),
             flag("guest_filter_enabled", "0"),
             flag("countdown_seconds", "3"),
             flag("sharing_inactivity_seconds", "45"),
             flag("gallery_include_individual_photos", "0"),
             flag("background_enabled", "0"),
             text("background_image_path"),
             flag("bw_enabled", "0"),
             flag("ai_enabled", "0"),
             text("ai_prompt"),
             text("ai_prompt_id"),
             text("ai_prompt_ids", "'[]'"),
             text("language", "'cs'"),
             text("layout_json"),
             required("is_current", "integer"),
             required("created_at", "text"),
             required("updated_at", "text"),
             text("qr_payment_json", "'{}'"),
             flag("gdpr_enabled", "0"),
             text("gdpr_text"),
             text("client_email"),
             text("event_location"),
             text("event_date"),
             text("cover_image_url"),
             text("status", "'active'"),
             text("screen_design_json"),
             text("background_asset_id"),
             text("assets_json"),
             flag("sync_dirty", "1"),
             text("remote_updated_at"),
             text("archived_at"),
         }},
        {"sessions",
         {
             key("id"),
             required("event_id", "text"),
             required("kind", "text"),
             required("status", "text"),
             required("created_at", "text"),
         }},
        {"photos",
         {
             key("id"),
             required("event_id", "text"),
             required("session_id", "text"),
             required("kind", "text"),
             required("path", "text"),
             required("mime_type", "text"),
             required("created_at", "text"),
             text("upload_status", "'pending'"),
             text("download_code"),
             text("download_url"),
             text("upload_path"),
             text("upload_kind"),
             text("upload_error"),
             flag("upload_attempt_count", "0"),
             text("last_upload_attempt_at"),
             text("uploaded_at"),
             text("layout_id"),
         }},
        {"app_settings", {key("key"), required("value", "text")}},
        {"remote_photos",
         {
             key("download_code"),
             required("event_id", "text"),
             text("photo_id"),
             text("session_id"),
             text("thumb_url"),
             text("thumb_path"),
             text("full_url"),
             text("content_type"),
             text("created_at"),
         }},
        {"prompt_libraries",
         {
             key("id"),
             required("name", "text"),
             required("prompt", "text"),
             flag("position", "0"),
             text("deleted_at"),
             required("created_at", "text"),
             required("updated_at", "text"),
             flag("sync_dirty", "1"),
             text("remote_updated_at"),
             flag("use_simple_prompt", "1"),
             text("built_in_key"),
             text("reference_url"),
             text("reference_object_path"),
             text("reference_hash"),
             text("preview_status"),
             text("preview_url"),
             text("preview_prompt_hash"),
             text("preview_error"),
             text("source_public_prompt_id"),
             flag("source_public_version", "0"),
             text("imported_at"),
             text("source_edited_at"),
         }},
    };
    return tables;
}

// The right-hand texts must match the spelling that indexes builds, down to the ", " between
// columns and the " desc" suffix.
const std::map<std::string, std::string>& expectedIndexes() {
    static const std::map<std::string, std::string> list{
        {"idx_remote_photos_event_id", "remote_photos(event_id)"},
        {"idx_sessions_event_id", "sessions(event_id)"},
        {"idx_photos_event_kind_created_at", "photos(event_id, kind, created_at desc)"},
        {"idx_photos_session_kind", "photos(session_id, kind)"},
        {"idx_photos_retryable_uploads", "photos(upload_status, download_code, upload_path)"},
        {"idx_photos_download_code", "photos(download_code)"},
    };
    return list;
}

std::vector<ColumnInfo> tableInfo(SQLite::Database& db, const std::string& table) {
    // "notnull" is quoted because it is also an SQL keyword.
    SQLite::Statement query(db, "select name, type, \"notnull\", dflt_value, pk "
                                "from pragma_table_info(?) order by cid");
    query.bind(1, table);
    std::vector<ColumnInfo> columns;
    while (query.executeStep()) {
        // pk is the column's one-based position in the primary key and 0 outside it, hence the
        // test against zero.
        ColumnInfo column{query.getColumn(0).getString(), query.getColumn(1).getString(),
                          query.getColumn(2).getInt() != 0, std::nullopt,
                          query.getColumn(4).getInt() != 0};
        // SQLite reports the declared type in its own letter case.
        std::transform(column.type.begin(), column.type.end(), column.type.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // SQL null here means that no default was declared. A default of '' arrives as a
        // two-character text, so the two cases stay distinct.
        if (!query.getColumn(3).isNull()) {
            column.defaultValue = query.getColumn(3).getString();
        }
        columns.push_back(std::move(column));
    }
    return columns;
}

std::map<std::string, std::string> indexes(SQLite::Database& db) {
    std::map<std::string, std::string> found;
    // Indexes that SQLite makes by itself, such as those behind the text primary keys, have a null
    // sql and are left out.
    SQLite::Statement list(db, "select name, tbl_name from sqlite_master "
                               "where type = 'index' and sql is not null");
    while (list.executeStep()) {
        const std::string name = list.getColumn(0).getString();
        std::string columns;
        // index_xinfo is used because index_info does not report descending order. It also lists
        // the rowid that SQLite appends to an index; "key = 1" drops it.
        SQLite::Statement info(db, "select name, desc from pragma_index_xinfo(?) "
                                   "where key = 1 order by seqno");
        info.bind(1, name);
        while (info.executeStep()) {
            if (!columns.empty()) {
                columns += ", ";
            }
            columns += info.getColumn(0).getString();
            if (info.getColumn(1).getInt() != 0) {
                columns += " desc";
            }
        }
        // For idx_photos_event_kind_created_at this gives "photos(event_id, kind, created_at
        // desc)".
        found[name] = list.getColumn(1).getString() + "(" + columns + ")";
    }
    return found;
}

// Works in two passes: the first writes the catalogue and collects the table names, the second
// writes the rows of those tables. Both passes sort, so an unchanged database gives the same text
// each time.
std::string dumpDatabase(SQLite::Database& db) {
    std::string out;
    std::vector<std::string> tables;
    SQLite::Statement schema(db, "select type, name, sql from sqlite_master order by type, name");
    while (schema.executeStep()) {
        out += schema.getColumn(0).getString() + " " + schema.getColumn(2).getString() + "\n";
        if (schema.getColumn(0).getString() == "table") {
            tables.push_back(schema.getColumn(1).getString());
        }
    }
    // Sorting by rowid needs tables that have one, which holds for those the schema creates, as
    // none is declared "without rowid".
    for (const std::string& table : tables) {
        // Table names come from the database's own catalogue, not from outside.
        SQLite::Statement rows(db, "select * from \"" + table + "\" order by rowid");
        while (rows.executeStep()) {
            out += table + ":";
            for (int i = 0; i < rows.getColumnCount(); ++i) {
                // An empty text leaves a bare "|" while a null gives "|NULL", so a change from one
                // to the other shows in the dump.
                out += rows.getColumn(i).isNull() ? "|NULL" : "|" + rows.getColumn(i).getString();
            }
            out += "\n";
        }
    }
    return out;
}

} // namespace mivo::storage::testing
