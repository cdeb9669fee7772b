/*
 * Plans where the photos of a guest session go, and stores them once they are taken.
 * createLayoutCapturePlan settles ids and paths, makes the folders and stores the session as
 * capturing; recordLayoutCapturedPhoto takes that same plan, marks the session completed and adds
 * its photo rows. The final rows among them are what nextPhotoSequence counts, so recording one
 * session moves the file numbers of the next. Test shots stand apart, with a folder of their own
 * and no rows.
 */
#include "app/storage/record_id.h"
#include "app/storage/session_photo_store.h"
#include "app/storage/sql.h"
#include "app/storage/store_connection.h"

#include <algorithm>
#include <set>

namespace mivo::storage {
namespace {

// The width is a minimum, not a limit: at width 3, 4 becomes 004 and 1000 stays 1000.
QString padded(std::int64_t number, int width) {
    return QStringLiteral("%1").arg(number, width, 10, QLatin1Char('0'));
}

QString pathText(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

} // namespace

// Three stored finals give 4. A plan that was not recorded doesn't count, so two plans in a row
// can share a number; their session folders keep the files apart.
int SessionPhotoStore::nextPhotoSequence(const QString& eventId) {
    SQLite::Statement count = sql::prepare(
        store_.db(), "select count(*) from photos where event_id = ? and kind = 'final'", eventId);
    // A count yields one row even when nothing matches, so the result of the step needs no check.
    count.executeStep();
    return count.getColumn(0).getInt() + 1;
}

std::filesystem::path SessionPhotoStore::sessionFolder(const BoothEventConfig& event,
                                                       const QString& sessionId) const {
    return rows_.eventFolder(event) / "sessions" / sessionId.toStdString();
}

void SessionPhotoStore::insertPhoto(const QString& id, const QString& eventId,
                                    const QString& sessionId, const char* kind, const QString& path,
                                    const QString& mimeType, const QString& createdAt,
                                    const QString& layoutId) {
    sql::run(store_.db(),
             "insert into photos (id, event_id, session_id, kind, path, mime_type, created_at, "
             "layout_id) values (?, ?, ?, ?, ?, ?, ?, ?)",
             id, eventId, sessionId, kind, path, mimeType, createdAt, layoutId);
}

LayoutCapturePlan
SessionPhotoStore::createLayoutCapturePlan(const std::vector<std::int64_t>& photoNumbers) {
    const BoothEventConfig event = rows_.currentEvent();
    const QString sessionId = newRecordId(u"session");
    const QString sequence = padded(nextPhotoSequence(event.id), 3);
    const std::filesystem::path folder = sessionFolder(event, sessionId);
    const std::filesystem::path originals = folder / "originals";
    const std::filesystem::path finals = folder / "finals";
    const std::filesystem::path package = folder / "package";

    // The set sorts the numbers and drops repeats, so 2, 1, 2 becomes 1, 2 and no two photos of a
    // plan share a file name.
    const std::set<std::int64_t> numbers(photoNumbers.begin(), photoNumbers.end());
    LayoutCapturePlan plan;
    plan.eventId = event.id;
    plan.sessionId = sessionId;
    for (const std::int64_t number : numbers) {
        // Sequence 004 and photo 5 give photo-004-05.jpg. The original and the final have the same
        // file name and differ by folder.
        const std::string file = (QStringLiteral("photo-") + sequence + QLatin1Char('-') +
                                  padded(number, 2) + QStringLiteral(".jpg"))
                                     .toStdString();
        store_.createFolderInsideEventsRoot(originals);
        store_.createFolderInsideEventsRoot(finals);
        LayoutPhotoCapturePlan photo;
        photo.photoNumber = number;
        photo.originalId = newRecordId(u"photo");
        photo.finalId = newRecordId(u"photo");
        photo.originalPath = pathText(originals / file);
        photo.finalPath = pathText(finals / file);
        plan.photos.push_back(std::move(photo));
    }
    plan.layoutPath =
        pathText(finals / (QStringLiteral("print-layout-") + sequence + ".png").toStdString());
    plan.packagePath =
        pathText(package / (QStringLiteral("download-") + sequence + ".zip").toStdString());
    // A plan without photos skips the loop above but still needs this folder for its layout.
    store_.createFolderInsideEventsRoot(finals);
    store_.createFolderInsideEventsRoot(package);
    // The row comes after the folders, so an exception while making them leaves no session behind.
    sql::run(store_.db(),
             "insert into sessions (id, event_id, kind, status, created_at) "
             "values (?, ?, 'guest', 'capturing', ?)",
             sessionId, event.id, storeTimestampNow());
    plan.layoutPhotoId = newRecordId(u"photo");
    return plan;
}

CapturedPhotoRecord SessionPhotoStore::recordLayoutCapturedPhoto(
    const LayoutCapturePlan& plan, const QMap<std::int64_t, QString>& finalPaths,
    const QString& layoutId, const QString& layoutMimeType) {
    // Read once, so that all photo rows of the session carry the same time.
    const QString now = storeTimestampNow();
    sql::run(store_.db(), "update sessions set status = 'completed' where id = ?", plan.sessionId);
    for (const LayoutPhotoCapturePlan& photo : plan.photos) {
        insertPhoto(photo.originalId, plan.eventId, plan.sessionId, "original", photo.originalPath,
                    QStringLiteral("image/jpeg"), now);
        // Only finals can be replaced. finalPaths is keyed by photo number, and a number missing
        // from it keeps the planned path.
        insertPhoto(photo.finalId, plan.eventId, plan.sessionId, "final",
                    finalPaths.value(photo.photoNumber, photo.finalPath),
                    QStringLiteral("image/jpeg"), now);
    }
    insertPhoto(plan.layoutPhotoId, plan.eventId, plan.sessionId, "print_layout", plan.layoutPath,
                layoutMimeType, now, layoutId);
    // Looked up by the plan's id, as another event may have become current since; the current
    // event's name only stands in when the row is gone.
    const std::optional<BoothEventConfig> event = rows_.eventById(plan.eventId);
    const QString eventName = event ? event->name : rows_.currentEvent().name;
    return CapturedPhotoRecord{
        .photoId = plan.layoutPhotoId,
        .eventId = plan.eventId,
        .eventName = eventName,
        .sessionId = plan.sessionId,
        .layoutPath = plan.layoutPath,
    };
}

TestCapturePaths SessionPhotoStore::createTestCapturePaths() {
    const std::filesystem::path folder = store_.eventsRoot() / "_camera-test";
    // Has to come before remove_all, which deletes the folder with everything in it.
    store_.requireInsideEventsRoot(folder);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string stem = "test-" + std::to_string(utcEpochMicrosNow());
    return TestCapturePaths{
        .finalPath = pathText(folder / (stem + "-final.jpg")),
        .originalPath = pathText(folder / (stem + "-original.jpg")),
    };
}

} // namespace mivo::storage
