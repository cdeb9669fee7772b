/*
 * Moves events between the local database and the cloud sync: it lists rows for upload, records
 * what was uploaded, merges pulled events in and clears local data. Two columns carry the sync
 * state: sync_dirty marks local changes still to be sent, and remote_updated_at holds the last
 * known cloud time. An upload starts from the event list and ends with marking each sent version
 * as synced, which leaves the dirty mark alone if the row has changed since. Folder names come
 * from slugs, so those are checked before any folder is touched.
 */
#include "app/design/json.h"
#include "app/design/print_layout_set.h"
#include "app/storage/app_setting_keys.h"
#include "app/storage/event_slug.h"
#include "app/storage/event_store.h"
#include "app/storage/record_id.h"
#include "app/storage/sql.h"
#include "app/storage/store_connection.h"

#include <SQLiteCpp/Column.h>
#include <system_error>

namespace mivo::storage {
namespace {

// A null column gives an empty string, so callers need only one emptiness check.
QString textOf(const SQLite::Statement& row, const char* name) {
    const SQLite::Column column = row.getColumn(name);
    return column.isNull() ? QString() : QString::fromStdString(column.getString());
}

// Only the number 1 counts as set; null and other values read as false.
bool flagOf(const SQLite::Statement& row, const char* name) {
    const SQLite::Column column = row.getColumn(name);
    return !column.isNull() && column.getInt64() == 1;
}

std::string qrPaymentText(const BoothEventConfig& event) {
    return design::json::dump(event.qrPayment.toJson());
}

} // namespace

// Returns archived events too, as the query has no filter, with the oldest first.
QList<cloud::BoothEventSyncRecord> EventStore::listEventsForSync() {
    QList<cloud::BoothEventSyncRecord> list;
    {
        SQLite::Statement rows =
            sql::prepare(store_.db(), "select * from events order by created_at asc");
        while (rows.executeStep()) {
            cloud::BoothEventSyncRecord record;
            record.event = eventFromRow(rows);
            record.layoutJson = textOf(rows, "layout_json");
            record.screenDesignJson = textOf(rows, "screen_design_json");
            record.assetsJson = textOf(rows, "assets_json");
            record.createdAt = textOf(rows, "created_at");
            record.updatedAt = textOf(rows, "updated_at");
            record.syncDirty = flagOf(rows, "sync_dirty");
            record.remoteUpdatedAt = textOf(rows, "remote_updated_at");
            record.isCurrent = flagOf(rows, "is_current");
            list.append(std::move(record));
        }
    }
    // Slugs are put in the store's form in a second pass, after the block above has closed its
    // select, so no read of the events table is open while rows_ does its work.
    for (cloud::BoothEventSyncRecord& record : list) {
        record.event = rows_.withStoreSlug(std::move(record.event));
    }
    return list;
}

// Having no current event is a normal answer for the sync, given as an empty optional.
std::optional<BoothEventConfig> EventStore::currentEventForSync() {
    return rows_.currentEventOrNull();
}

// The second argument is the updated_at value of the version that was sent, not the time of the
// call.
void EventStore::markEventSynced(const QString& eventId, const QString& updatedAt) {
    sql::run(store_.db(), "update events set remote_updated_at = ? where id = ?", updatedAt,
             eventId);
    // The dirty mark is cleared only if the row still has the timestamp that was sent. If version
    // 10:00 was uploaded and an edit at 10:05 came in meanwhile, nothing matches here and the
    // event stays dirty for the next sync.
    sql::run(store_.db(), "update events set sync_dirty = 0 where id = ? and updated_at = ?",
             eventId, updatedAt);
}

// Updates the row if the id is known locally and inserts it otherwise. In both cases the layout
// first goes through a merge with the stored one, so that AI selections made on this booth can
// survive a pull.
void EventStore::upsertEventFromRemote(const cloud::BoothEventSyncRecord& record) {
    const BoothEventConfig& e = record.event;
    const std::optional<QString> stored =
        sql::firstText(store_.db(), "select layout_json from events where id = ? limit 1", e.id);
    std::string incoming = record.layoutJson.toStdString();
    // A blank layout from the cloud is replaced by the default set in the event's language before
    // the merge, so a blank text is never stored.
    if (record.layoutJson.trimmed().isEmpty()) {
        incoming = design::PrintLayoutSet::defaultSet(e.language).toJsonString();
    }
    // An event not stored yet is merged against an empty text. The changed flag matters for the
    // update below: the stored layout then differs from the pulled one, so the row gets a new
    // local timestamp and is marked dirty to be sent back.
    const auto [layoutJson, changed] = design::preserveLayoutAiSelections(
        stored ? stored->toStdString() : std::string(), incoming);
    // Stores the effective ids rather than the raw list: an event with an empty list and the
    // single id "single" ends up with a list holding that one id.
    const std::string aiPromptIds = storedStringListText(e.effectiveAiPromptIds());

    if (stored) {
        // The slug, the local background file, the current flag and the creation time are the
        // booth's own: the event keeps its folder, its file and its place.
        sql::run(store_.db(),
                 "update events set name = ?, print_enabled = ?, print_copies = ?, "
                 "auto_print_copies = ?, qr_enabled = ?, email_enabled = ?, "
                 "auto_print_enabled = ?, manual_print_enabled = ?, "
                 "manual_print_default_copies = ?, manual_print_max_copies = ?, "
                 "guest_countdown_enabled = ?, countdown_seconds = ?, "
                 "sharing_inactivity_seconds = ?, gallery_include_individual_photos = ?, "
                 "qr_payment_json = ?, background_enabled = ?, bw_enabled = ?, ai_enabled = ?, "
                 "ai_prompt = ?, ai_prompt_id = ?, ai_prompt_ids = ?, language = ?, "
                 "layout_json = ?, screen_design_json = ?, assets_json = ?, client_email = ?, "
                 "event_location = ?, event_date = ?, cover_image_url = ?, status = ?, "
                 "background_asset_id = ?, updated_at = ?, sync_dirty = ?, "
                 "remote_updated_at = ?, archived_at = ?, gdpr_enabled = ?, gdpr_text = ? "
                 "where id = ?",
                 e.name, e.printEnabled, e.autoPrintCopies, e.autoPrintCopies, e.qrEnabled,
                 e.emailEnabled, e.autoPrintEnabled, e.manualPrintEnabled,
                 e.manualPrintDefaultCopies, e.manualPrintMaxCopies, e.guestCountdownEnabled,
                 e.countdownSeconds, e.sharingInactivitySeconds, e.galleryIncludeIndividualPhotos,
                 qrPaymentText(e), e.backgroundEnabled, e.bwEnabled, e.aiEnabled, e.aiPrompt,
                 e.aiPromptId, aiPromptIds, e.language, layoutJson, record.screenDesignJson,
                 record.assetsJson, e.clientEmail, e.eventLocation, e.eventDate, e.coverImageUrl,
                 e.status, e.backgroundAssetId, changed ? storeTimestampNow() : record.updatedAt,
                 changed, record.remoteUpdatedAt, e.archivedAt, e.gdprEnabled, e.gdprText, e.id);
        // What follows is for ids this database has not seen.
        return;
    }

    // The cloud's slug is only a wish, and a blank one is first derived from the name. The result
    // goes through uniqueSlug because two events with one slug would share a folder, so the local
    // slug can differ from the cloud's.
    const QString remoteSlug = e.slug.trimmed();
    const QString slug =
        rows_.uniqueSlug(remoteSlug.isEmpty() ? stableEventSlug(e.name) : remoteSlug);
    // The event list is ordered by creation time, and an empty value would sort before the real
    // ones.
    const QString createdAt = record.createdAt.isEmpty() ? storeTimestampNow() : record.createdAt;
    // A pulled new event is never current, and it is clean: what the merge kept came from no
    // local layout.
    sql::run(store_.db(),
             "insert into events (id, name, slug, print_enabled, print_copies, auto_print_copies, "
             "qr_enabled, email_enabled, auto_print_enabled, manual_print_enabled, "
             "manual_print_default_copies, manual_print_max_copies, guest_countdown_enabled, "
             "countdown_seconds, sharing_inactivity_seconds, gallery_include_individual_photos, "
             "qr_payment_json, background_enabled, background_image_path, bw_enabled, ai_enabled, "
             "ai_prompt, ai_prompt_id, ai_prompt_ids, language, layout_json, screen_design_json, "
             "assets_json, client_email, event_location, event_date, cover_image_url, status, "
             "background_asset_id, is_current, created_at, updated_at, sync_dirty, "
             "remote_updated_at, archived_at, gdpr_enabled, gdpr_text) "
             "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
             "?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, 0, ?, ?, ?, ?)",
             e.id, e.name, slug, e.printEnabled, e.autoPrintCopies, e.autoPrintCopies, e.qrEnabled,
             e.emailEnabled, e.autoPrintEnabled, e.manualPrintEnabled, e.manualPrintDefaultCopies,
             e.manualPrintMaxCopies, e.guestCountdownEnabled, e.countdownSeconds,
             e.sharingInactivitySeconds, e.galleryIncludeIndividualPhotos, qrPaymentText(e),
             e.backgroundEnabled, e.backgroundImagePath, e.bwEnabled, e.aiEnabled, e.aiPrompt,
             e.aiPromptId, aiPromptIds, e.language, layoutJson, record.screenDesignJson,
             record.assetsJson, e.clientEmail, e.eventLocation, e.eventDate, e.coverImageUrl,
             e.status, e.backgroundAssetId, createdAt, record.updatedAt, record.remoteUpdatedAt,
             e.archivedAt, e.gdprEnabled, e.gdprText);
}

// Clears the dirty mark, so the archiving itself is not queued for upload. The current flag is
// left as it is, which means an archived event can remain the current one.
void EventStore::archiveEventLocally(const QString& eventId, const QString& archivedAt,
                                     const QString& remoteUpdatedAt) {
    sql::run(store_.db(),
             "update events set archived_at = ?, status = 'archived', sync_dirty = 0 where id = ?",
             archivedAt, eventId);
    // An empty time means the caller has no cloud time to record, and the stored one is kept.
    if (!remoteUpdatedAt.isEmpty()) {
        sql::run(store_.db(), "update events set remote_updated_at = ? where id = ?",
                 remoteUpdatedAt, eventId);
    }
}

// An empty optional leaves its column alone, while an optional holding an empty string overwrites
// it. Neither updated_at nor sync_dirty is touched, so this does not count as a local edit.
void EventStore::updateEventAssetState(const QString& eventId,
                                       const EventAssetStateUpdate& update) {
    // One statement with the given columns only; the column names are this program's own.
    struct Part {
        const char* column;
        // Refers to the caller's optional without copying it, which is fine because the parts live
        // no longer than this call.
        const std::optional<QString>& value;
    };
    const Part parts[] = {
        {"background_asset_id", update.backgroundAssetId},
        {"background_image_path", update.backgroundImagePath},
        {"layout_json", update.layoutJson},
        {"screen_design_json", update.screenDesignJson},
        {"assets_json", update.assetsJson},
    };
    // With only layoutJson and assetsJson given, the text becomes "update events set layout_json =
    // ?, assets_json = ? where id = ?", with the values bound at 1 and 2 and the id at 3.
    std::string text = "update events set ";
    bool any = false;
    for (const Part& part : parts) {
        if (part.value) {
            text += any ? ", " : "";
            text += part.column;
            text += " = ?";
            any = true;
        }
    }
    // Without a column the statement would have nothing after "set" and would not parse.
    if (!any) {
        return;
    }
    text += " where id = ?";
    SQLite::Statement statement(store_.db(), text);
    int index = 0;
    // Has to walk the same array with the same test as the loop that built the text, or values
    // would land in the wrong columns.
    for (const Part& part : parts) {
        if (part.value) {
            sql::bindOne(statement, ++index, *part.value);
        }
    }
    sql::bindOne(statement, ++index, eventId);
    statement.exec();
}

// An id that is not found falls back to the current event, so the returned folder may belong to a
// different event than the one asked for.
std::filesystem::path EventStore::ensureEventAssetsCacheDir(const QString& eventId) {
    const std::optional<BoothEventConfig> byId = rows_.eventById(eventId);
    const BoothEventConfig event = byId ? *byId : rows_.currentEvent();
    const std::filesystem::path folder = rows_.eventFolder(event) / "assets";
    // Creation goes through the store, which keeps it inside the events root even if part of the
    // path is a link.
    store_.createFolderInsideEventsRoot(folder);
    return folder;
}

// Removes the synced rows, the prompt reference settings and the event folders on disk. Other app
// settings stay.
void EventStore::clearSyncedData() {
    // The slugs are collected first because the rows are the only record used here of which
    // folders belong to events.
    QStringList slugs;
    {
        SQLite::Statement rows = sql::prepare(store_.db(), "select slug from events");
        while (rows.executeStep()) {
            const QString slug = textOf(rows, "slug");
            if (!slug.isEmpty()) {
                slugs.append(slug);
            }
        }
    }
    sql::run(store_.db(), "delete from photos");
    sql::run(store_.db(), "delete from sessions");
    sql::run(store_.db(), "delete from remote_photos");
    sql::run(store_.db(), "delete from events");
    sql::run(store_.db(), "delete from prompt_libraries");
    namespace keys = setting_keys;
    for (const std::string_view key :
         {keys::promptDefaultReferenceUrl, keys::promptDefaultReferenceObjectPath,
          keys::promptDefaultReferenceHash, keys::promptDefaultReferenceUpdatedAt,
          keys::promptDefaultReferenceRemoteUpdatedAt, keys::promptDefaultReferenceDirty,
          keys::promptLibraryRevision}) {
        sql::run(store_.db(), "delete from app_settings where key = ?", key);
    }
    for (const QString& slug : slugs) {
        // A slug that came from the cloud names a folder only when it has the store's own form:
        // nothing but an event folder directly under the root is ever removed.
        if (!isStoreSlug(slug)) {
            continue;
        }
        const std::filesystem::path folder = store_.eventsRoot() / slug.toStdString();
        std::error_code error;
        // The error code form does not throw, so an event that never got a folder is simply
        // skipped.
        if (!std::filesystem::is_directory(folder, error)) {
            continue;
        }
        try {
            // A well-formed slug can still name a link that leads elsewhere. Such a folder is left
            // alone, and the loop goes on with the next one.
            store_.requireInsideEventsRoot(folder);
        } catch (const std::exception&) {
            continue;
        }
        // The error is not looked at: a folder that cannot be deleted must not stop the removal of
        // the rest.
        std::filesystem::remove_all(folder, error);
    }
}

} // namespace mivo::storage
