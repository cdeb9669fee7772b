/*
 * Brings the stored gallery rows of one event in line with what a cloud query returns. A pass
 * takes a snapshot of the local codes and the existing rows, writes a row for each wanted photo
 * while noting its key, fetches thumbnails one at a time in between, and at the end deletes the
 * rows whose keys were not noted. The snapshot is not updated during the pass, so it also tells
 * which rows are new. Between passes, state lives only in the stores and the thumbnail files.
 */
#include "app/cloud/gallery_sync.h"

#include "app/cloud/document_fields.h"
#include "app/cloud/event_assets.h"
#include "app/cloud/firestore_rest_client.h"
#include "app/cloud/sync_diagnostics.h"
#include "app/cloud/sync_index_queries.h"
#include "app/storage/asset_download.h"
#include "app/storage/event_store.h"
#include "app/storage/gallery_store.h"

#include <QSet>
#include <map>
#include <set>
#include <system_error>

namespace mivo::cloud {
namespace {

namespace fs = std::filesystem;
using design::Json;

// Paths go through UTF-16 here and in fileExists, so names with non-ASCII characters don't depend
// on the system's narrow encoding.
QString pathText(const fs::path& path) {
    return QString::fromStdU16String(path.u16string());
}

// The error_code form doesn't throw: a path that can't be examined counts as missing, and its
// thumbnail is fetched again.
bool fileExists(const QString& path) {
    std::error_code error;
    return fs::exists(fs::path(path.toStdU16String()), error);
}

// A file of a download that shows as an individual photo: kind "photo" with a url and an
// objectPath.
const PlainMap* photoFile(const PlainValue& element) {
    // The result points into the element, so it is usable only while the list it came from lives.
    const PlainMap* file = element.get<PlainMap>();
    if (file == nullptr || textOr(*file, QStringLiteral("kind")) != u"photo" ||
        textOr(*file, QStringLiteral("url")).isEmpty() ||
        textOr(*file, QStringLiteral("objectPath")).isEmpty()) {
        return nullptr;
    }
    return file;
}

} // namespace

bool hasMultipleGallerySourcePhotos(const PlainList& files) {
    std::set<QString> keys;
    for (const PlainValue& element : files) {
        const PlainMap* file = photoFile(element);
        if (file == nullptr) {
            continue;
        }
        const auto number = integerField(*file, QStringLiteral("photoNumber"));
        // The prefixes keep the two kinds of key apart, so photo number 1 never equals a path "1".
        // Files "a" and "b" both numbered 1 give one key and thus false; without numbers they give
        // two keys and true.
        keys.insert(number && *number > 0
                        ? QStringLiteral("number:") + QString::number(*number)
                        : QStringLiteral("path:") + textOr(*file, QStringLiteral("objectPath")));
    }
    return keys.size() > 1;
}

Json galleryDownloadsQuery(const QString& accountId, const QString& eventId) {
    // Both filters must match. The collection is wrapped in an array because "from" is a list even
    // with a single entry.
    return {
        {"from", Json::array({{{"collectionId", "photoDownloads"}}})},
        {"where",
         {{"compositeFilter",
           {{"op", "AND"},
            {"filters", Json::array({stringEqualFilter("ownerUid", accountId),
                                     stringEqualFilter("eventId", eventId)})}}}}},
    };
}

GallerySync::GallerySync(storage::EventStore& events, storage::GalleryStore& galleries,
                         std::shared_ptr<FirestoreRestClient> documents)
    : events_(events), galleries_(galleries), documents_(std::move(documents)) {}

// The account id is taken by value because the coroutine can be suspended, and a reference might
// outlive the caller's string. The object itself must also live until the task ends, as its
// members are used after each wait.
QCoro::Task<bool> GallerySync::syncGalleryManifest(QString accountId) {
    // This copy serves the whole pass, so every row gets the same event id even if another event
    // is selected during a wait.
    const std::optional<storage::BoothEventConfig> event = events_.currentEventForSync();
    if (!event) {
        co_return false;
    }
    // Nothing has been written yet, so a failing query leaves the rows as they were.
    const std::vector<FirestoreQueryDocument> found =
        co_await documents_->runQuery(galleryDownloadsQuery(accountId, event->id));

    const QSet<QString> localCodes = galleries_.loadLocalDownloadCodes(event->id);
    std::map<QString, storage::RemotePhotoRecord> existing;
    for (storage::RemotePhotoRecord& row : galleries_.listRemotePhotos(event->id)) {
        // The key is copied out first because the row is moved in the same call.
        const QString code = row.downloadCode;
        existing.emplace(code, std::move(row));
    }
    const fs::path thumbs = galleries_.ensureEventThumbsCacheDir(event->id);
    // Each upsert passes a complete record, thumbnail path included, so the known path has to be
    // handed in again; it is empty for a new row.
    const auto existingThumbPath = [&](const QString& key) {
        const auto row = existing.find(key);
        return row == existing.end() ? QString() : row->second.thumbPath;
    };

    // Keys that should have a row after this pass. Whatever is skipped without being added here
    // loses any row it had.
    QSet<QString> seen;
    bool changed = false;
    for (const FirestoreQueryDocument& download : found) {
        const QString& code = download.id;
        // The code names the thumbnail file; one that could point elsewhere is no code of ours.
        if (!isSafeAssetId(code)) {
            // Printed as JSON text, the code is in quotes and its control characters are escaped,
            // so it can't break up the console line.
            printSyncDiagnostic(
                QStringLiteral("Gallery sync skipped a download with the code ") +
                QString::fromStdString(design::json::dump(design::json::text(code))));
            continue;
        }
        const PlainMap& fields = download.fields;
        const QString photoId = textOr(fields, QStringLiteral("photoId"));
        const QString sessionId = textOr(fields, QStringLiteral("sessionId"));
        const QString createdAt = textOr(fields, QStringLiteral("createdAt"));

        const PlainList* files = listField(fields, QStringLiteral("files"));
        // Independent of the step further down: an image document with several source photos gets
        // these rows and one of its own.
        if (event->galleryIncludeIndividualPhotos && !localCodes.contains(code) &&
            files != nullptr && hasMultipleGallerySourcePhotos(*files)) {
            // Counts every element, including those skipped, to stand in for a missing
            // photoNumber. The files print, photo without a number, photo numbered 7 give the
            // suffixes 2 and 7.
            std::int64_t position = 0;
            for (const PlainValue& element : *files) {
                ++position;
                const PlainMap* file = photoFile(element);
                if (file == nullptr) {
                    continue;
                }
                const QString number = QString::number(
                    integerField(*file, QStringLiteral("photoNumber")).value_or(position));
                const QString key = code + QStringLiteral("-photo-") + number;
                const QString url = textOr(*file, QStringLiteral("url"));
                seen.insert(key);
                // The file's url serves as both thumbnail and full address, and no thumbnail is
                // downloaded for these rows.
                galleries_.upsertRemotePhoto(
                    {key, event->id, photoId + QStringLiteral("-photo-") + number, sessionId, url,
                     existingThumbPath(key), url,
                     textOr(*file, QStringLiteral("contentType"), QStringLiteral("image/jpeg")),
                     createdAt});
                // Only a key absent from the snapshot is a change; new values in a known row are
                // written silently.
                changed = changed || !existing.contains(key);
            }
        }

        // The booth's own package and its photos are shown from local files.
        const QString contentType = textOr(fields, QStringLiteral("contentType"));
        const QString packageCode = textOr(fields, QStringLiteral("packageDownloadCode"));
        // Packages such as zip files get no row of their own. The emptiness test keeps a document
        // without a package from being looked up under an empty code.
        if (!contentType.startsWith(QStringLiteral("image/")) || localCodes.contains(code) ||
            (!packageCode.isEmpty() && localCodes.contains(packageCode))) {
            continue;
        }
        // Noted before the download, so a failed thumbnail doesn't cost the row its place.
        seen.insert(code);
        const QString thumbUrl = textOr(fields, QStringLiteral("thumbUrl"));
        const QString thumbPath = existingThumbPath(code);
        galleries_.upsertRemotePhoto({code, event->id, photoId, sessionId, thumbUrl, thumbPath,
                                      textOr(fields, QStringLiteral("downloadUrl")), contentType,
                                      createdAt});
        changed = changed || !existing.contains(code);

        // Fetches when no path is stored or the stored file has vanished, so a failed download is
        // tried again on each later pass.
        if (thumbUrl.isEmpty() || (!thumbPath.isEmpty() && fileExists(thumbPath))) {
            continue;
        }
        // The code becomes part of the path here, which is why isSafeAssetId has to come first.
        const fs::path file = thumbs / (code.toStdU16String() + u".jpg");
        if (const auto saved = co_await downloadThumb(file, thumbUrl)) {
            // The path is stored only after the download has succeeded; until then the row keeps
            // its former one.
            galleries_.updateRemotePhotoThumbPath(code, pathText(*saved));
            changed = true;
        }
    }

    // Their thumbnail files stay on disk.
    for (const auto& [key, row] : existing) {
        if (!seen.contains(key)) {
            galleries_.deleteRemotePhoto(key);
            changed = true;
        }
    }
    co_return changed;
}

QCoro::Task<std::optional<fs::path>> GallerySync::downloadThumb(fs::path file, QString address) {
    // An error in the awaited download surfaces at co_await, so this block covers it as well as a
    // folder that can't be made. One bad thumbnail therefore doesn't end the pass.
    try {
        fs::create_directories(file.parent_path());
        co_await storage::downloadToFile(QUrl(address), file, kGalleryThumbTimeout);
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
    co_return file;
}

} // namespace mivo::cloud
