/*
 * Holds the local database's layout as constant column lists and turns it into SQL text. A table
 * pairs the columns of its create statement with those, if any, that the migrations add by "alter
 * table"; callers reach both through the Table constants, whose spans point into the arrays here.
 * Table::createStatement works from the created list alone. The added list of events is also
 * handed out in three slices, cut by the group sizes, because migrateEvents runs one-off updates
 * after the first two groups. The final indexes need the added columns of photos to exist first.
 */
#include "app/storage/schema.h"

#include <array>

namespace mivo::storage::schema {
namespace {

// These constants go into eventsAdded, and many into eventsCreated as well, so a fresh table and
// an upgraded one share one definition. SQLite refuses to add a "not null" column without a
// non-null default, so each needs its default here. Existing rows take that value: an old event
// gets 45 for sharing_inactivity_seconds.
constexpr Column qrEnabled{"qr_enabled", "integer not null default 1"};
constexpr Column emailEnabled{"email_enabled", "integer not null default 0"};
constexpr Column autoPrintEnabled{"auto_print_enabled", "integer not null default 0"};
// For older events the default is just a start: when the column is added, migrateEvents copies
// print_copies over it where that is above 1, so 3 gives 3 and 0 leaves 1.
constexpr Column autoPrintCopies{"auto_print_copies", "integer not null default 1"};
constexpr Column manualPrintEnabled{"manual_print_enabled", "integer not null default 1"};
constexpr Column manualPrintDefaultCopies{"manual_print_default_copies",
                                          "integer not null default 1"};
// On adding, migrateEvents raises this to max(5, print_copies): an event with 8 copies gets 8, one
// with 2 keeps 5.
constexpr Column manualPrintMaxCopies{"manual_print_max_copies", "integer not null default 5"};
constexpr Column guestCountdownEnabled{"guest_countdown_enabled", "integer not null default 0"};
constexpr Column guestFilterEnabled{"guest_filter_enabled", "integer not null default 0"};
constexpr Column countdownSeconds{"countdown_seconds", "integer not null default 3"};
constexpr Column sharingInactivitySeconds{"sharing_inactivity_seconds",
                                          "integer not null default 45"};
constexpr Column galleryIncludeIndividualPhotos{"gallery_include_individual_photos",
                                                "integer not null default 0"};
constexpr Column qrPaymentJson{"qr_payment_json", "text not null default '{}'"};
constexpr Column gdprEnabled{"gdpr_enabled", "integer not null default 0"};
constexpr Column gdprText{"gdpr_text", "text not null default ''"};
constexpr Column backgroundEnabled{"background_enabled", "integer not null default 0"};
constexpr Column backgroundImagePath{"background_image_path", "text not null default ''"};
constexpr Column bwEnabled{"bw_enabled", "integer not null default 0"};
constexpr Column aiEnabled{"ai_enabled", "integer not null default 0"};
constexpr Column aiPrompt{"ai_prompt", "text not null default ''"};
constexpr Column aiPromptId{"ai_prompt_id", "text not null default ''"};
constexpr Column aiPromptIds{"ai_prompt_ids", "text not null default '[]'"};
constexpr Column language{"language", "text not null default 'cs'"};
constexpr Column layoutJson{"layout_json", "text not null default ''"};
constexpr Column clientEmail{"client_email", "text not null default ''"};
constexpr Column eventLocation{"event_location", "text not null default ''"};
constexpr Column eventDate{"event_date", "text not null default ''"};
constexpr Column coverImageUrl{"cover_image_url", "text not null default ''"};
constexpr Column status{"status", "text not null default 'active'"};
constexpr Column screenDesignJson{"screen_design_json", "text not null default ''"};
constexpr Column backgroundAssetId{"background_asset_id", "text not null default ''"};
constexpr Column assetsJson{"assets_json", "text not null default ''"};
// Events that predate the column start with 1, as does an insert that leaves it out.
constexpr Column syncDirty{"sync_dirty", "integer not null default 1"};
constexpr Column remoteUpdatedAt{"remote_updated_at", "text not null default ''"};
constexpr Column archivedAt{"archived_at", "text not null default ''"};

// Columns without a default, such as slug and is_current, must be given in an insert. Some added
// columns, such as qr_payment_json and archived_at, are not in this list, so even a new database
// receives them by "alter table" on its first opening; they then follow updated_at in the order of
// eventsAdded.
constexpr std::array eventsCreated{
    Column{"id", "text primary key"},
    Column{"name", "text not null"},
    Column{"slug", "text not null"},
    Column{"print_enabled", "integer not null"},
    Column{"print_copies", "integer not null"},
    qrEnabled,
    emailEnabled,
    autoPrintEnabled,
    autoPrintCopies,
    manualPrintEnabled,
    manualPrintDefaultCopies,
    manualPrintMaxCopies,
    guestCountdownEnabled,
    guestFilterEnabled,
    countdownSeconds,
    sharingInactivitySeconds,
    galleryIncludeIndividualPhotos,
    backgroundEnabled,
    backgroundImagePath,
    bwEnabled,
    aiEnabled,
    aiPrompt,
    aiPromptId,
    aiPromptIds,
    language,
    layoutJson,
    Column{"is_current", "integer not null"},
    Column{"created_at", "text not null"},
    Column{"updated_at", "text not null"},
};

// The three groups follow each other in eventsAdded.
constexpr std::array eventsAdded{
    // The print columns, with one-off copies of print_copies.
    qrEnabled,
    emailEnabled,
    autoPrintEnabled,
    autoPrintCopies,
    manualPrintEnabled,
    manualPrintDefaultCopies,
    manualPrintMaxCopies,
    // The settings and cloud columns.
    guestCountdownEnabled,
    guestFilterEnabled,
    countdownSeconds,
    sharingInactivitySeconds,
    galleryIncludeIndividualPhotos,
    qrPaymentJson,
    gdprEnabled,
    gdprText,
    backgroundEnabled,
    backgroundImagePath,
    bwEnabled,
    aiEnabled,
    aiPrompt,
    aiPromptId,
    aiPromptIds,
    language,
    layoutJson,
    clientEmail,
    eventLocation,
    eventDate,
    coverImageUrl,
    status,
    screenDesignJson,
    backgroundAssetId,
    assetsJson,
    syncDirty,
    remoteUpdatedAt,
    // Archiving.
    archivedAt,
};
// The number of columns in the first group of eventsAdded, qr_enabled to manual_print_max_copies.
// It must grow with that group: otherwise the group's last column slips into the settings slice,
// and migrateEvents, which looks for it right after the print slice, skips its one-off update.
constexpr std::size_t printGroupSize = 7;
// Counted from the end of eventsAdded. A settings column appended after archived_at would take its
// place in the archive slice, so new settings belong before it.
constexpr std::size_t archiveGroupSize = 1;

// No "on delete" action is declared, so with foreign keys on, as migrate sets them, an event
// cannot be deleted while a session refers to it.
constexpr std::array sessionsCreated{
    Column{"id", "text primary key"},
    Column{"event_id", "text not null references events(id)"},
    Column{"kind", "text not null"},
    Column{"status", "text not null"},
    Column{"created_at", "text not null"},
};

constexpr std::array photosCreated{
    Column{"id", "text primary key"},
    Column{"event_id", "text not null references events(id)"},
    Column{"session_id", "text not null references sessions(id)"},
    Column{"kind", "text not null"},
    Column{"path", "text not null"},
    Column{"mime_type", "text not null"},
    Column{"created_at", "text not null"},
};
// None of these is in photosCreated, so new and old databases alike get them by "alter table".
// Rows already present become 'pending' with zero attempts and an empty download code.
constexpr std::array photosAdded{
    Column{"upload_status", "text not null default 'pending'"},
    Column{"download_code", "text not null default ''"},
    Column{"download_url", "text not null default ''"},
    Column{"upload_path", "text not null default ''"},
    Column{"upload_kind", "text not null default ''"},
    Column{"upload_error", "text not null default ''"},
    Column{"upload_attempt_count", "integer not null default 0"},
    Column{"last_upload_attempt_at", "text not null default ''"},
    Column{"uploaded_at", "text not null default ''"},
    Column{"layout_id", "text not null default ''"},
};

constexpr std::array appSettingsCreated{
    Column{"key", "text primary key"},
    Column{"value", "text not null"},
};

// Unlike sessions and photos, event_id has no "references" clause, so a row can be stored for an
// event that has no local row.
constexpr std::array remotePhotosCreated{
    Column{"download_code", "text primary key"},
    Column{"event_id", "text not null"},
    Column{"photo_id", "text not null default ''"},
    Column{"session_id", "text not null default ''"},
    Column{"thumb_url", "text not null default ''"},
    Column{"thumb_path", "text not null default ''"},
    Column{"full_url", "text not null default ''"},
    Column{"content_type", "text not null default ''"},
    Column{"created_at", "text not null default ''"},
};
// Safe to run straight after the create statement, because event_id is among the created columns.
constexpr std::array<std::string_view, 1> remotePhotosIndexes{
    "create index if not exists idx_remote_photos_event_id on remote_photos(event_id)",
};

constexpr std::array promptLibrariesCreated{
    Column{"id", "text primary key"},
    Column{"name", "text not null"},
    Column{"prompt", "text not null"},
    Column{"position", "integer not null default 0"},
    Column{"deleted_at", "text not null default ''"},
    Column{"created_at", "text not null"},
    Column{"updated_at", "text not null"},
    Column{"sync_dirty", "integer not null default 1"},
    Column{"remote_updated_at", "text not null default ''"},
};
// Rows from before built_in_key get '' for it, which is the value rekeyBuiltInPrompts requires
// before it turns an old starter row into a marked built-in one.
constexpr std::array promptLibrariesAdded{
    Column{"use_simple_prompt", "integer not null default 1"},
    Column{"built_in_key", "text not null default ''"},
    Column{"reference_url", "text not null default ''"},
    Column{"reference_object_path", "text not null default ''"},
    Column{"reference_hash", "text not null default ''"},
    Column{"preview_status", "text not null default ''"},
    Column{"preview_url", "text not null default ''"},
    Column{"preview_prompt_hash", "text not null default ''"},
    Column{"preview_error", "text not null default ''"},
    Column{"source_public_prompt_id", "text not null default ''"},
    Column{"source_public_version", "integer not null default 0"},
    Column{"imported_at", "text not null default ''"},
    Column{"source_edited_at", "text not null default ''"},
};

// Adjacent literals join, so these seven lines form five statements and the commas matter. The
// retryable uploads and download code indexes name columns from photosAdded; on an older table
// they would fail if they ran before those columns were added.
constexpr std::array<std::string_view, 5> finalIndexList{
    "create index if not exists idx_sessions_event_id on sessions(event_id)",
    "create index if not exists idx_photos_event_kind_created_at on photos(event_id, kind, "
    "created_at desc)",
    "create index if not exists idx_photos_session_kind on photos(session_id, kind)",
    "create index if not exists idx_photos_retryable_uploads on photos(upload_status, "
    "download_code, upload_path)",
    "create index if not exists idx_photos_download_code on photos(download_code)",
};

} // namespace

// The "extern" declarations in the header give these constants external linkage; a const at
// namespace scope would otherwise be private to this source. The arrays they view live as long as
// the program.
const Table events{"events", eventsCreated, eventsAdded};
const Table sessions{"sessions", sessionsCreated, {}};
const Table photos{"photos", photosCreated, photosAdded};
const Table appSettings{"app_settings", appSettingsCreated, {}};
const Table remotePhotos{"remote_photos", remotePhotosCreated, {}, remotePhotosIndexes};
const Table promptLibraries{"prompt_libraries", promptLibrariesCreated, promptLibrariesAdded};

std::span<const Column> eventsPrintColumns() {
    return std::span<const Column>(eventsAdded).first(printGroupSize);
}

// Skips the 7 print columns and stops before the archive column: of 35 entries, 35 - 7 - 1 = 27
// remain, from guest_countdown_enabled to remote_updated_at.
std::span<const Column> eventsSettingsColumns() {
    return std::span<const Column>(eventsAdded)
        .subspan(printGroupSize, eventsAdded.size() - printGroupSize - archiveGroupSize);
}

std::span<const Column> eventsArchiveColumns() {
    return std::span<const Column>(eventsAdded).last(archiveGroupSize);
}

std::span<const std::string_view> finalIndexes() {
    return finalIndexList;
}

// Names and definitions are pasted in as they stand, with no quoting. For app_settings the result
// is "create table if not exists app_settings (key text primary key, value text not null)". On a
// table that already exists the statement changes nothing, which is why later columns need the
// added list.
std::string Table::createStatement() const {
    std::string text = "create table if not exists ";
    text += name;
    text += " (";
    bool first = true;
    for (const Column& column : created) {
        if (!first) {
            text += ", ";
        }
        first = false;
        text += column.name;
        text += ' ';
        text += column.definition;
    }
    text += ')';
    return text;
}

// Compares explicit ASCII ranges, so the result does not depend on the locale and the bytes of a
// non-ASCII letter are rejected. "print_copies" passes; "Events" fails at the capital and "a b" at
// the space. An empty name is refused because it would leave a gap in the statement.
bool isPlainIdentifier(std::string_view name) {
    if (name.empty()) {
        return false;
    }
    for (char c : name) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) {
            return false;
        }
    }
    return true;
}

} // namespace mivo::storage::schema
