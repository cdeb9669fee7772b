/*
 * Reads and writes the photos shown in an event's gallery, the booth's own from photos and the
 * cloud's from remote_photos. Both gallery lists start from the current event, let one SQL
 * statement choose the rows, map them to the same record type and sort them again by parsed time.
 * The other methods maintain the remote_photos rows, whose key is the download code, and supply
 * the codes and the thumbnail folder that go with them. A cloud row leaves the remote list as soon
 * as a local photo has its code or id, so a photo is not listed on both sides.
 */
#include "app/storage/gallery_store.h"
#include "app/storage/sql.h"
#include "app/storage/store_connection.h"
#include "platform/timestamp.h"

#include <QDate>
#include <QTime>
#include <algorithm>

namespace mivo::storage {
namespace {

// Looks the column up by its name in the result, so it does not depend on column order; a name the
// statement does not return throws.
QString column(const SQLite::Statement& row, const char* name) {
    return QString::fromStdString(row.getColumn(name).getString());
}

// Unreadable times sort as the start of 1970, local time.
QDateTime galleryTime(const QString& text) {
    const auto time = platform::parseIsoTimestamp(text.toStdString());
    if (!time) {
        return QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::LocalTime);
    }
    // Qt counts from the epoch in milliseconds, so anything finer is dropped. Two times within the
    // same millisecond then compare equal and keep the statement's order.
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(time->time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(millis, Qt::LocalTime);
}

// Needs every column named here in the result, which is why its callers select the whole
// remote_photos row.
RemotePhotoRecord remoteFromRow(const SQLite::Statement& row) {
    return RemotePhotoRecord{
        .downloadCode = column(row, "download_code"),
        .eventId = column(row, "event_id"),
        .photoId = column(row, "photo_id"),
        .sessionId = column(row, "session_id"),
        .thumbUrl = column(row, "thumb_url"),
        .thumbPath = column(row, "thumb_path"),
        .fullUrl = column(row, "full_url"),
        .contentType = column(row, "content_type"),
        .createdAt = column(row, "created_at"),
    };
}

// Newest first by the parsed time, so a time that does not parse goes last (as 1970) rather than
// where its text would sort; rows of one time keep the statement's order.
void sortNewestFirst(std::vector<GalleryPhotoRecord>& gallery) {
    std::stable_sort(gallery.begin(), gallery.end(),
                     [](const GalleryPhotoRecord& a, const GalleryPhotoRecord& b) {
                         // Has to be a strict comparison: with >=, two equal times would each come
                         // before the other, which the sort does not allow.
                         return a.createdAt > b.createdAt;
                     });
}

} // namespace

std::vector<GalleryPhotoRecord> GalleryStore::loadCurrentEventGalleryPhotos() {
    const std::optional<BoothEventConfig> event = rows_.currentEventOrNull();
    if (!event) {
        return {};
    }
    // The print layout stands for its session; a session's finals appear when it has no print
    // layout, or beside it when individual photos are on and there is more than one.
    SQLite::Statement rows = sql::prepare(
        store_.db(),
        "select p.* from photos p where p.event_id = ? and (p.kind = 'print_layout' or "
        "(p.kind = 'final' and (not exists (select 1 from photos l where "
        "l.session_id = p.session_id and l.kind = 'print_layout') or (? = 1 and "
        "(select count(*) from photos f where f.session_id = p.session_id and "
        "f.kind = 'final') > 1)))) order by p.created_at desc",
        event->id, event->galleryIncludeIndividualPhotos);
    // For a session with a print layout and three finals, the statement gives one row when
    // individual photos are off and four when they are on. With a layout and a single final it
    // gives one row either way, and without a layout it gives all the finals. Photos of any other
    // kind are never listed.
    std::vector<GalleryPhotoRecord> gallery;
    while (rows.executeStep()) {
        gallery.push_back(GalleryPhotoRecord{
            .id = column(rows, "id"),
            .eventId = column(rows, "event_id"),
            .eventName = event->name,
            .sessionId = column(rows, "session_id"),
            .kind = column(rows, "kind"),
            .path = column(rows, "path"),
            .mimeType = column(rows, "mime_type"),
            .uploadStatus = column(rows, "upload_status"),
            .downloadCode = column(rows, "download_code"),
            .downloadUrl = column(rows, "download_url"),
            .uploadError = column(rows, "upload_error"),
            .createdAt = galleryTime(column(rows, "created_at")),
            .layoutId = column(rows, "layout_id"),
            .isRemote = false,
            .thumbUrl = QString(),
        });
    }
    // The statement ordered the rows by their text; this puts them in order of the parsed time.
    sortNewestFirst(gallery);
    return gallery;
}

std::vector<GalleryPhotoRecord> GalleryStore::loadCurrentEventRemoteGalleryPhotos() {
    const std::optional<BoothEventConfig> event = rows_.currentEventOrNull();
    if (!event) {
        return {};
    }
    // A cloud photo counts as local when some photos row has its download code or its photo id.
    // Neither subquery looks at the event, so a local photo of another event hides it too. A row
    // with an empty photo id is judged by its code alone.
    SQLite::Statement rows = sql::prepare(
        store_.db(),
        "select r.* from remote_photos r where r.event_id = ? and not exists (select 1 from "
        "photos p where p.download_code = r.download_code) and (r.photo_id = '' or not exists "
        "(select 1 from photos p where p.id = r.photo_id)) order by r.created_at desc",
        event->id);
    std::vector<GalleryPhotoRecord> gallery;
    while (rows.executeStep()) {
        const RemotePhotoRecord remote = remoteFromRow(rows);
        // The id is the cloud row's photo id and may be empty, so the download code is what
        // identifies such an entry.
        gallery.push_back(GalleryPhotoRecord{
            .id = remote.photoId,
            .eventId = remote.eventId,
            .eventName = event->name,
            .sessionId = remote.sessionId,
            .kind = QStringLiteral("remote"),
            .path = remote.thumbPath,
            .mimeType = remote.contentType,
            .uploadStatus = QStringLiteral("remote"),
            .downloadCode = remote.downloadCode,
            .downloadUrl = remote.fullUrl,
            .uploadError = QString(),
            .createdAt = galleryTime(remote.createdAt),
            .layoutId = QString(),
            .isRemote = true,
            .thumbUrl = remote.thumbUrl,
        });
    }
    sortNewestFirst(gallery);
    return gallery;
}

// On a known download code every column is overwritten except thumb_path, which is missing from
// the update list on purpose. A row with the path "/t/a.jpg" keeps it when the same code arrives
// again with an empty one, so the link to the local thumbnail is not lost. The path given here
// counts only for a new row.
void GalleryStore::upsertRemotePhoto(const RemotePhotoRecord& r) {
    sql::run(store_.db(),
             "insert into remote_photos (download_code, event_id, photo_id, session_id, "
             "thumb_url, thumb_path, full_url, content_type, created_at) "
             "values (?, ?, ?, ?, ?, ?, ?, ?, ?) on conflict(download_code) do update set "
             "event_id = excluded.event_id, photo_id = excluded.photo_id, "
             "session_id = excluded.session_id, thumb_url = excluded.thumb_url, "
             "full_url = excluded.full_url, content_type = excluded.content_type, "
             "created_at = excluded.created_at",
             r.downloadCode, r.eventId, r.photoId, r.sessionId, r.thumbUrl, r.thumbPath, r.fullUrl,
             r.contentType, r.createdAt);
}

// Removes only the row; a thumbnail file it points to stays on disk. An unknown code changes
// nothing.
void GalleryStore::deleteRemotePhoto(const QString& downloadCode) {
    sql::run(store_.db(), "delete from remote_photos where download_code = ?", downloadCode);
}

// Sets the one column that the upsert leaves alone on an existing row. It creates no row, so the
// photo has to be stored first.
void GalleryStore::updateRemotePhotoThumbPath(const QString& downloadCode,
                                              const QString& thumbPath) {
    sql::run(store_.db(), "update remote_photos set thumb_path = ? where download_code = ?",
             thumbPath, downloadCode);
}

// Returns the rows as stored, including those the gallery hides because a local photo exists. The
// order is that of the created_at text, not of the parsed time.
std::vector<RemotePhotoRecord> GalleryStore::listRemotePhotos(const QString& eventId) {
    SQLite::Statement rows = sql::prepare(
        store_.db(), "select * from remote_photos where event_id = ? order by created_at desc",
        eventId);
    std::vector<RemotePhotoRecord> list;
    while (rows.executeStep()) {
        list.push_back(remoteFromRow(rows));
    }
    return list;
}

// A photo without a code stores an empty text; leaving those out keeps the empty code from ever
// counting as a local one.
QSet<QString> GalleryStore::loadLocalDownloadCodes(const QString& eventId) {
    SQLite::Statement rows = sql::prepare(
        store_.db(),
        "select distinct download_code from photos where event_id = ? and download_code <> ''",
        eventId);
    QSet<QString> codes;
    while (rows.executeStep()) {
        codes.insert(QString::fromStdString(rows.getColumn(0).getString()));
    }
    return codes;
}

std::filesystem::path GalleryStore::ensureEventThumbsCacheDir(const QString& eventId) {
    const std::optional<BoothEventConfig> byId = rows_.eventById(eventId);
    // The current event is asked for only when the id is unknown, so a known id works without a
    // current event.
    const BoothEventConfig event = byId ? *byId : rows_.currentEvent();
    const std::filesystem::path folder = rows_.eventFolder(event) / "assets" / "thumbs";
    store_.createFolderInsideEventsRoot(folder);
    return folder;
}

} // namespace mivo::storage
