/*
 * Moves photo rows through their upload states in SQL and keeps an in-memory set,
 * uploadsInFlight_, of the photos this store is sending. A sender loads the retryable rows, claims
 * one, marks it uploading and then records uploaded, failed or missing_file, and each of those
 * results also drops the id from the set. The reset compares both sides: a row that says
 * 'uploading' but is not in the set has lost its sender and is queued again. The set starts empty
 * with a new store, which is how rows left by an earlier run are recovered.
 */
#include "app/storage/record_id.h"
#include "app/storage/session_photo_store.h"
#include "app/storage/sql.h"
#include "app/storage/store_connection.h"

namespace mivo::storage {
namespace {

constexpr const char* missingFileError = "Soubor pro upload už na disku neexistuje.";
constexpr int retryBatchLimit = 20;

QString textAt(const SQLite::Statement& row, int index) {
    return QString::fromStdString(row.getColumn(index).getString());
}

} // namespace

// Leaves upload_attempt_count alone, so a photo queued again keeps its place in the retry order.
// An empty code or path is stored as given, but such a row is not handed out for retry.
void SessionPhotoStore::queuePhotoUpload(const QString& photoId, const QString& downloadCode,
                                         const QString& uploadPath, const QString& uploadKind) {
    sql::run(store_.db(),
             "update photos set upload_status = 'queued', download_code = ?, upload_path = ?, "
             "upload_kind = ?, upload_error = '' where id = ?",
             downloadCode, uploadPath, uploadKind, photoId);
}

void SessionPhotoStore::markPhotoUploading(const QString& photoId) {
    sql::run(store_.db(),
             "update photos set upload_status = 'uploading', upload_error = '', uploaded_at = '', "
             "upload_attempt_count = upload_attempt_count + 1, last_upload_attempt_at = ? "
             "where id = ?",
             storeTimestampNow(), photoId);
    // Changes nothing when claimPhotoUpload already added the id.
    uploadsInFlight_.insert(photoId);
}

void SessionPhotoStore::markPhotoUploaded(const QString& photoId, const QString& downloadUrl) {
    // Dropped before the write, so if the result is not recorded, the row stays 'uploading'
    // without an owner and the next reset queues it.
    uploadsInFlight_.remove(photoId);
    sql::run(store_.db(),
             "update photos set upload_status = 'uploaded', download_url = ?, upload_error = '', "
             "uploaded_at = ? where id = ?",
             downloadUrl, storeTimestampNow(), photoId);
}

void SessionPhotoStore::markPhotoUploadFailed(const QString& photoId, const QString& error) {
    uploadsInFlight_.remove(photoId);
    sql::run(store_.db(),
             "update photos set upload_status = 'failed', upload_error = ?, uploaded_at = '' "
             "where id = ?",
             error, photoId);
}

// Unlike 'failed', this status is outside the retry query, the count and the claim, so the photo
// rests until it is queued again.
void SessionPhotoStore::markPhotoUploadMissing(const QString& photoId) {
    uploadsInFlight_.remove(photoId);
    sql::run(store_.db(),
             "update photos set upload_status = 'missing_file', upload_error = ?, "
             "uploaded_at = '' where id = ?",
             missingFileError, photoId);
}

void SessionPhotoStore::resetInterruptedUploads() {
    // Collected first: a row this store is uploading right now stays "uploading", so the offline
    // pass cannot send the same file a second time beside the running attempt.
    std::vector<QString> interrupted;
    {
        // The inner block ends this statement before the updates below write to the same table.
        SQLite::Statement rows =
            sql::prepare(store_.db(), "select id from photos where upload_status = 'uploading' and "
                                      "download_code <> '' and upload_path <> ''");
        while (rows.executeStep()) {
            QString id = textAt(rows, 0);
            if (!uploadsInFlight_.contains(id)) {
                interrupted.push_back(std::move(id));
            }
        }
    }
    for (const QString& id : interrupted) {
        // The status is tested again so that a row that has moved on since the select is not
        // pulled back.
        sql::run(store_.db(),
                 "update photos set upload_status = 'queued' where id = ? and "
                 "upload_status = 'uploading'",
                 id);
    }
}

// The claim lives only in memory and leaves the row's status as it was. Whoever gets true must end
// it with a recorded result or releasePhotoUpload, or later claims of this photo are refused.
bool SessionPhotoStore::claimPhotoUpload(const QString& photoId) {
    if (uploadsInFlight_.contains(photoId)) {
        return false;
    }
    const std::optional<QString> state =
        sql::firstText(store_.db(), "select upload_status from photos where id = ?", photoId);
    if (!state || (*state != u"queued" && *state != u"pending" && *state != u"failed")) {
        return false;
    }
    uploadsInFlight_.insert(photoId);
    return true;
}

void SessionPhotoStore::releasePhotoUpload(const QString& photoId) {
    uploadsInFlight_.remove(photoId);
}

std::vector<cloud::QueuedPhotoUpload> SessionPhotoStore::loadRetryablePhotoUploads() {
    // Fewest attempts come first, so photos that keep failing cannot fill the batch ahead of fresh
    // ones. The inner join drops photos whose event row is gone.
    SQLite::Statement rows = sql::prepare(
        store_.db(),
        "select p.id, p.event_id, e.name, p.session_id, p.download_code, p.upload_path, "
        "p.upload_kind from photos p join events e on e.id = p.event_id "
        "where p.download_code <> '' and p.upload_path <> '' "
        "and p.upload_status in ('queued', 'pending', 'failed') "
        "order by p.upload_attempt_count asc, p.created_at asc limit ?",
        retryBatchLimit);
    std::vector<cloud::QueuedPhotoUpload> queue;
    while (rows.executeStep()) {
        queue.push_back(cloud::QueuedPhotoUpload{
            .photoId = textAt(rows, 0),
            .eventId = textAt(rows, 1),
            .eventName = textAt(rows, 2),
            .sessionId = textAt(rows, 3),
            .downloadCode = textAt(rows, 4),
            .uploadPath = textAt(rows, 5),
            .uploadKind = textAt(rows, 6),
        });
    }
    return queue;
}

// Can exceed what the loader returns: it has no batch limit or event join, and it includes rows
// being uploaded.
int SessionPhotoStore::countRetryablePhotoUploads() {
    SQLite::Statement count =
        sql::prepare(store_.db(), "select count(*) from photos where download_code <> '' and "
                                  "upload_path <> '' and "
                                  "upload_status in ('queued', 'pending', 'failed', 'uploading')");
    count.executeStep();
    return count.getColumn(0).getInt();
}

} // namespace mivo::storage
