/*
 * Keeps the style library in prompt_libraries, with hand-written SQL over the connection that
 * StoreConnection owns. Each local change stamps updated_at and sets sync_dirty to 1;
 * listPromptsForSync then hands out the rows, markPromptSynced clears the flag after a push, and
 * upsertPromptFromRemote writes pulled rows with the flag at 0. A deletion only fills deleted_at:
 * loads and edits skip such a row, while position numbering, seeding and the sync listing still
 * count it. Previews are not made here; a change that needs one sets preview_status to 'queued'
 * and clears the hash and error of the last one.
 */
#include "app/l10n/localizations.h"
#include "app/storage/app_setting_keys.h"
#include "app/storage/prompt_library_store.h"
#include "app/storage/record_id.h"
#include "app/storage/sql.h"
#include "app/storage/store_connection.h"

#include <SQLiteCpp/Transaction.h>

namespace mivo::storage {

namespace {

// Columns are read back by their place in this list: entryOf takes 0 to 16 and listPromptsForSync
// 17 to 21. A column added or moved in the middle shifts every later index, so both readers must
// change with it.
constexpr char kColumns[] =
    "id, name, prompt, use_simple_prompt, position, built_in_key, reference_url, "
    "reference_object_path, reference_hash, preview_status, preview_url, preview_prompt_hash, "
    "preview_error, source_public_prompt_id, source_public_version, imported_at, "
    "source_edited_at, deleted_at, created_at, updated_at, sync_dirty, remote_updated_at";

// The column is the zero-based place in kColumns, and the stored bytes are taken as UTF-8.
QString text(SQLite::Statement& row, int column) {
    return QString::fromStdString(row.getColumn(column).getString());
}

// Reads the row the statement stands on, so executeStep must have answered true before, and the
// query must select kColumns first and in that order.
PromptLibraryEntry entryOf(SQLite::Statement& row) {
    PromptLibraryEntry entry;
    entry.id = text(row, 0);
    entry.name = text(row, 1);
    entry.prompt = text(row, 2);
    // Only a stored 1 reads as true; any other number reads as false.
    entry.useSimplePrompt = row.getColumn(3).getInt64() == 1;
    entry.position = row.getColumn(4).getInt64();
    entry.builtInKey = text(row, 5);
    entry.referenceUrl = text(row, 6);
    entry.referenceObjectPath = text(row, 7);
    entry.referenceHash = text(row, 8);
    entry.previewStatus = text(row, 9);
    entry.previewUrl = text(row, 10);
    entry.previewPromptHash = text(row, 11);
    entry.previewError = text(row, 12);
    entry.sourcePublicPromptId = text(row, 13);
    entry.sourcePublicVersion = row.getColumn(14).getInt64();
    entry.importedAt = text(row, 15);
    entry.sourceEditedAt = text(row, 16);
    return entry;
}

} // namespace

// Deleted rows count too, so a position is not handed out again while its deleted row exists: with
// a single deleted style at 0 the next one gets 1. Gaps among the live styles are therefore
// normal.
std::int64_t PromptLibraryStore::nextPromptPosition() {
    SQLite::Statement statement(store_.db(), "select max(position) from prompt_libraries");
    // max() over an empty table still yields one row, holding null, so the null test is what lets
    // the first style start at 0.
    if (!statement.executeStep() || statement.getColumn(0).isNull()) {
        return 0;
    }
    return statement.getColumn(0).getInt64() + 1;
}

QList<PromptLibraryEntry> PromptLibraryStore::loadPromptLibrary() {
    QList<PromptLibraryEntry> entries;
    // Two rows may share a position, because seeding writes list indexes and a pull writes
    // whatever position the record carries; created_at then settles their order.
    SQLite::Statement rows(store_.db(), std::string("select ") + kColumns +
                                            " from prompt_libraries where deleted_at = '' "
                                            "order by position asc, created_at asc");
    while (rows.executeStep()) {
        entries.push_back(entryOf(rows));
    }
    return entries;
}

std::optional<PromptLibraryEntry> PromptLibraryStore::loadPromptById(const QString& id) {
    if (id.isEmpty()) {
        return std::nullopt;
    }
    // The filter on deleted_at makes a deleted style look the same to the caller as an id that
    // never existed.
    const std::string query = std::string("select ") + kColumns +
                              " from prompt_libraries where id = ? and deleted_at = '' limit 1";
    SQLite::Statement row = sql::prepare(store_.db(), query.c_str(), id);
    if (!row.executeStep()) {
        return std::nullopt;
    }
    return entryOf(row);
}

// The returned entry is put together in memory and not read back, so its fields must mirror the
// literals and parameters of the insert, 'queued' included.
PromptLibraryEntry PromptLibraryStore::createPrompt(const QString& name, const QString& prompt,
                                                    bool useSimplePrompt) {
    // The default reference is copied into the row, so the style keeps it when the defaults change
    // later.
    const admin::PromptReferenceDefaults reference = loadPromptReferenceDefaults();
    PromptLibraryEntry entry;
    entry.id = newRecordId(u"prompt");
    entry.name = name.trimmed();
    entry.prompt = prompt.trimmed();
    entry.useSimplePrompt = useSimplePrompt;
    entry.position = nextPromptPosition();
    entry.referenceUrl = reference.url;
    entry.referenceObjectPath = reference.objectPath;
    entry.referenceHash = reference.hash;
    entry.previewStatus = QStringLiteral("queued");
    // Taken once so that created_at and updated_at of a new row are equal.
    const QString now = storeTimestampNow();
    // The source columns, imported_at and source_edited_at are not named and take the table's
    // defaults, which have to agree with the empty and zero fields of the returned entry. An empty
    // remote_updated_at stands for a row with no sync time yet.
    sql::run(store_.db(),
             "insert into prompt_libraries (id, name, prompt, position, use_simple_prompt, "
             "built_in_key, reference_url, reference_object_path, reference_hash, preview_status, "
             "preview_url, preview_prompt_hash, preview_error, deleted_at, created_at, updated_at, "
             "sync_dirty, remote_updated_at) "
             "values (?, ?, ?, ?, ?, '', ?, ?, ?, 'queued', '', '', '', '', ?, ?, 1, '')",
             entry.id, entry.name, entry.prompt, entry.position, useSimplePrompt,
             entry.referenceUrl, entry.referenceObjectPath, entry.referenceHash, now, now);
    return entry;
}

// In an SQL update the right-hand sides see the old row, so the case tests still compare with the
// old prompt although prompt is assigned in the same statement. With 'p' and flag 1 stored, a
// rename alone keeps the preview fields, while flag 0 queues a preview and clears hash and error.
// The prompt is trimmed first, so spaces around 'p' queue nothing. preview_url is not touched, so
// the row keeps its last picture while it waits.
void PromptLibraryStore::updatePrompt(const QString& id, const QString& name, const QString& prompt,
                                      bool useSimplePrompt) {
    // One statement, compared against the values stored before it.
    sql::run(store_.db(),
             "update prompt_libraries set name = ?1, "
             "preview_status = case when prompt <> ?2 or use_simple_prompt <> ?3 "
             "  then 'queued' else preview_status end, "
             "preview_prompt_hash = case when prompt <> ?2 or use_simple_prompt <> ?3 "
             "  then '' else preview_prompt_hash end, "
             "preview_error = case when prompt <> ?2 or use_simple_prompt <> ?3 "
             "  then '' else preview_error end, "
             "source_edited_at = case when source_public_prompt_id <> '' and "
             "  (prompt <> ?2 or use_simple_prompt <> ?3) then ?4 else source_edited_at end, "
             "prompt = ?2, use_simple_prompt = ?3, updated_at = ?4, sync_dirty = 1 "
             "where id = ?5 and deleted_at = ''",
             name.trimmed(), prompt.trimmed(), useSimplePrompt, storeTimestampNow(), id);
}

// The row stays, marked dirty, so that the deletion can be pushed and seeding still finds the id.
// A second deletion matches no row and leaves the first deletion time as it was.
void PromptLibraryStore::deletePrompt(const QString& id) {
    const QString now = storeTimestampNow();
    sql::run(store_.db(),
             "update prompt_libraries set deleted_at = ?, updated_at = ?, sync_dirty = 1 "
             "where id = ? and deleted_at = ''",
             now, now, id);
}

// Stamping updated_at matters as much as the dirty flag: markPromptSynced compares it, and so
// notices a preview queued while a push was under way. It opens no transaction of its own, which
// lets setPromptReference run it inside one.
void PromptLibraryStore::queuePromptPreview(const QString& id, const QString& now) {
    sql::run(store_.db(),
             "update prompt_libraries set preview_status = 'queued', preview_prompt_hash = '', "
             "preview_error = '', updated_at = ?, sync_dirty = 1 where id = ? and deleted_at = ''",
             now, id);
}

// Queues unconditionally, unlike updatePrompt, which does so only for a changed prompt or flag.
void PromptLibraryStore::regeneratePromptPreview(const QString& id) {
    queuePromptPreview(id, storeTimestampNow());
}

// The first update writes only the reference; the time stamp, the dirty flag and the queued
// preview come from queuePromptPreview.
void PromptLibraryStore::setPromptReference(const QString& id, const QString& url,
                                            const QString& objectPath, const QString& hash) {
    // Holds both updates together, since a new reference without the second one would be neither
    // pushed nor drawn. If either throws, the transaction rolls back as it goes out of scope.
    SQLite::Transaction transaction(store_.db());
    sql::run(store_.db(),
             "update prompt_libraries set reference_url = ?, reference_object_path = ?, "
             "reference_hash = ? where id = ? and deleted_at = ''",
             url, objectPath, hash, id);
    queuePromptPreview(id, storeTimestampNow());
    transaction.commit();
}

// Empties the style's own three reference fields and queues a preview; the account's default
// reference is not copied into the row here.
void PromptLibraryStore::restorePromptReference(const QString& id) {
    setPromptReference(id, QString(), QString(), QString());
}

// The values are matched to the struct's members by position, so their order must stay url, object
// path, hash.
admin::PromptReferenceDefaults PromptLibraryStore::loadPromptReferenceDefaults() {
    return {store_.setting(setting_keys::promptDefaultReferenceUrl),
            store_.setting(setting_keys::promptDefaultReferenceObjectPath),
            store_.setting(setting_keys::promptDefaultReferenceHash)};
}

// Writes settings only, so existing styles keep the reference they were created with. The dirty
// setting marks the defaults as changed and is separate from the sync_dirty of the rows.
void PromptLibraryStore::setPromptReferenceDefaults(
    const admin::PromptReferenceDefaults& defaults) {
    store_.setSetting(setting_keys::promptDefaultReferenceUrl, defaults.url);
    store_.setSetting(setting_keys::promptDefaultReferenceObjectPath, defaults.objectPath);
    store_.setSetting(setting_keys::promptDefaultReferenceHash, defaults.hash);
    store_.setSetting(setting_keys::promptDefaultReferenceUpdatedAt, storeTimestampNow());
    store_.setSetting(setting_keys::promptDefaultReferenceDirty, QStringLiteral("1"));
}

// The public id serves as row id and as source id (?1 is used twice), so importing the same style
// again meets the conflict branch and overwrites the row, local edits included. The preview comes
// with the import, hence 'done' at once and no queueing. remote_updated_at is not in the update
// list, so an existing row keeps it along with created_at.
PromptLibraryEntry PromptLibraryStore::importPublicPrompt(
    const QString& id, const QString& name, const QString& prompt, bool useSimplePrompt,
    const QString& referenceUrl, const QString& previewUrl, const QString& previewPromptHash,
    std::int64_t sourcePublicVersion) {
    PromptLibraryEntry entry;
    entry.id = id;
    entry.name = name.trimmed();
    entry.prompt = prompt.trimmed();
    entry.useSimplePrompt = useSimplePrompt;
    // Computed before the upsert, so a row being imported again counts its own old position: with
    // rows at 0 and 1, importing the one at 0 again moves it to 2.
    entry.position = nextPromptPosition();
    entry.referenceUrl = referenceUrl;
    entry.previewStatus = QStringLiteral("done");
    entry.previewUrl = previewUrl;
    entry.previewPromptHash = previewPromptHash;
    entry.sourcePublicPromptId = id;
    entry.sourcePublicVersion = sourcePublicVersion;
    const QString now = storeTimestampNow();
    entry.importedAt = now;
    // A row of that id, deleted or not, is brought back at the end; created_at stays.
    sql::run(store_.db(),
             "insert into prompt_libraries (id, name, prompt, position, use_simple_prompt, "
             "built_in_key, reference_url, reference_object_path, reference_hash, preview_status, "
             "preview_url, preview_prompt_hash, preview_error, source_public_prompt_id, "
             "source_public_version, imported_at, source_edited_at, deleted_at, created_at, "
             "updated_at, sync_dirty, remote_updated_at) "
             "values (?1, ?2, ?3, ?4, ?5, '', ?6, '', '', 'done', ?7, ?8, '', ?1, ?9, ?10, '', '', "
             "?10, ?10, 1, '') "
             "on conflict (id) do update set name = excluded.name, prompt = excluded.prompt, "
             "position = excluded.position, use_simple_prompt = excluded.use_simple_prompt, "
             "built_in_key = '', reference_url = excluded.reference_url, "
             "reference_object_path = '', reference_hash = '', preview_status = 'done', "
             "preview_url = excluded.preview_url, "
             "preview_prompt_hash = excluded.preview_prompt_hash, preview_error = '', "
             "source_public_prompt_id = excluded.source_public_prompt_id, "
             "source_public_version = excluded.source_public_version, "
             "imported_at = excluded.imported_at, source_edited_at = '', deleted_at = '', "
             "updated_at = excluded.updated_at, sync_dirty = 1",
             id, entry.name, entry.prompt, entry.position, useSimplePrompt, referenceUrl,
             previewUrl, previewPromptHash, sourcePublicVersion, now);
    return entry;
}

// The stored built_in_key decides between three cases: no row inserts the starter, a filled key
// converts the row, and an empty key leaves it alone. Both writes leave the key empty, so a second
// run over the same list changes nothing and answers 0.
int PromptLibraryStore::seedDefaultPrompts(std::span<const admin::DefaultPrompt> list) {
    int changed = 0;
    // One transaction for the whole list, so a failure halfway leaves no partly seeded library.
    SQLite::Transaction transaction(store_.db());
    for (std::size_t index = 0; index < list.size(); ++index) {
        const admin::DefaultPrompt& style = list[index];
        // The query does not filter on deleted_at; a starter the account deleted is found here and
        // so is not inserted again.
        const std::optional<QString> builtInKey = sql::firstText(
            store_.db(), "select built_in_key from prompt_libraries where id = ?", style.id);
        const QString now = storeTimestampNow();
        const QString preview = admin::starterPromptPreviewUrl(style.id);
        const QString hash = admin::starterPromptPreviewHash(style.id);
        // Absent and empty mean different things here: no value stands for no row, an empty one
        // for a row that is already editable.
        if (!builtInKey) {
            // The position is the index in the list, not the next free one, so the fourth starter
            // gets 3 even if another style holds 3. use_simple_prompt is not named and takes the
            // column's default.
            sql::run(store_.db(),
                     "insert into prompt_libraries (id, name, prompt, position, built_in_key, "
                     "reference_url, preview_status, preview_url, preview_prompt_hash, "
                     "preview_error, deleted_at, created_at, updated_at, sync_dirty, "
                     "remote_updated_at) "
                     "values (?, ?, ?, ?, '', ?, 'done', ?, ?, '', '', ?, ?, 1, '')",
                     style.id, admin::defaultPromptName(l10n::boothLocalizations(), style.style),
                     style.prompt, static_cast<std::int64_t>(index),
                     admin::starterPromptReferenceUrl(), preview, hash, now, now);
            ++changed;
        } else if (!builtInKey->isEmpty()) {
            // A marked built-in row becomes an editable starter row; the account's own choices
            // (name, position, deletion) stay.
            sql::run(
                store_.db(),
                "update prompt_libraries set built_in_key = '', prompt = ?1, "
                "use_simple_prompt = 1, "
                "preview_status = case when preview_url = '' then 'done' else preview_status end, "
                "reference_url = case when reference_url = '' then ?2 else reference_url end, "
                "preview_url = case when preview_url = '' then ?3 else preview_url end, "
                "preview_prompt_hash = case when preview_prompt_hash = '' then ?4 "
                "  else preview_prompt_hash end, "
                "updated_at = ?5, sync_dirty = 1 where id = ?6",
                style.prompt, admin::starterPromptReferenceUrl(), preview, hash, now, style.id);
            // A deleted row that still carries the mark is converted and counted too, and its
            // deleted_at stays.
            ++changed;
        }
    }
    transaction.commit();
    return changed;
}

// Clean rows are listed as well; syncDirty tells the caller which ones hold local changes.
QList<cloud::PromptLibrarySyncRecord> PromptLibraryStore::listPromptsForSync() {
    QList<cloud::PromptLibrarySyncRecord> records;
    SQLite::Statement rows(store_.db(),
                           std::string("select ") + kColumns +
                               " from prompt_libraries order by position asc, created_at asc");
    while (rows.executeStep()) {
        cloud::PromptLibrarySyncRecord record;
        record.entry = entryOf(rows);
        // These indexes carry on in kColumns where entryOf stops, at 16.
        record.deletedAt = text(rows, 17);
        record.createdAt = text(rows, 18);
        record.updatedAt = text(rows, 19);
        record.syncDirty = rows.getColumn(20).getInt64() == 1;
        record.remoteUpdatedAt = text(rows, 21);
        records.push_back(std::move(record));
    }
    return records;
}

// The record overwrites the row without a look at sync_dirty or the time stamps, so which side
// wins must be settled before the call. Texts are stored as they come, untrimmed, and updated_at
// is the record's own and not the present time, so a pulled row does not look locally edited.
void PromptLibraryStore::upsertPromptFromRemote(const cloud::PromptLibrarySyncRecord& record) {
    const PromptLibraryEntry& e = record.entry;
    // Used only when the row is new; on a conflict created_at is not in the update list and the
    // stored time remains.
    const QString createdAt = record.createdAt.isEmpty() ? storeTimestampNow() : record.createdAt;
    // The parameters are bound by position and follow this column list, which puts position before
    // use_simple_prompt, the reverse of kColumns. sync_dirty is the literal 0 between the last two
    // and takes no argument.
    sql::run(store_.db(),
             "insert into prompt_libraries (id, name, prompt, position, use_simple_prompt, "
             "built_in_key, reference_url, reference_object_path, reference_hash, preview_status, "
             "preview_url, preview_prompt_hash, preview_error, source_public_prompt_id, "
             "source_public_version, imported_at, source_edited_at, deleted_at, created_at, "
             "updated_at, sync_dirty, remote_updated_at) "
             "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?) "
             "on conflict (id) do update set name = excluded.name, prompt = excluded.prompt, "
             "position = excluded.position, use_simple_prompt = excluded.use_simple_prompt, "
             "built_in_key = excluded.built_in_key, reference_url = excluded.reference_url, "
             "reference_object_path = excluded.reference_object_path, "
             "reference_hash = excluded.reference_hash, preview_status = excluded.preview_status, "
             "preview_url = excluded.preview_url, "
             "preview_prompt_hash = excluded.preview_prompt_hash, "
             "preview_error = excluded.preview_error, "
             "source_public_prompt_id = excluded.source_public_prompt_id, "
             "source_public_version = excluded.source_public_version, "
             "imported_at = excluded.imported_at, source_edited_at = excluded.source_edited_at, "
             "deleted_at = excluded.deleted_at, updated_at = excluded.updated_at, sync_dirty = 0, "
             "remote_updated_at = excluded.remote_updated_at",
             e.id, e.name, e.prompt, e.position, e.useSimplePrompt, e.builtInKey, e.referenceUrl,
             e.referenceObjectPath, e.referenceHash, e.previewStatus, e.previewUrl,
             e.previewPromptHash, e.previewError, e.sourcePublicPromptId, e.sourcePublicVersion,
             e.importedAt, e.sourceEditedAt, record.deletedAt, createdAt, record.updatedAt,
             record.remoteUpdatedAt);
}

// The remote time is recorded in any case, but the flag is cleared only if updated_at still equals
// the pushed value. A row pushed at T1 and edited at T2 ends with remote_updated_at T1 and stays
// dirty for the next push. Neither statement filters on deleted_at, so a pushed deletion becomes
// clean too.
void PromptLibraryStore::markPromptSynced(const QString& id, const QString& updatedAt) {
    SQLite::Transaction transaction(store_.db());
    sql::run(store_.db(), "update prompt_libraries set remote_updated_at = ? where id = ?",
             updatedAt, id);
    sql::run(store_.db(),
             "update prompt_libraries set sync_dirty = 0 where id = ? and updated_at = ?", id,
             updatedAt);
    transaction.commit();
}

} // namespace mivo::storage
