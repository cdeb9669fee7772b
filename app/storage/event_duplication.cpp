/*
 * Copies an event with its images into a new event and makes that one current.
 * duplicateAndSelectEvent reads the source row, copies the background, then the images named in
 * the layout and screen design JSON, and inserts the new row last. One cache runs through all
 * three copying steps, so an image used in several places becomes one file. The transaction covers
 * only the row, so a failure is undone in two places: insertDuplicateRow rolls back the database,
 * and DuplicateTarget removes the files.
 */
#include "app/design/editor_seed_strings.h"
#include "app/storage/asset_download.h"
#include "app/storage/booth_repository_exception.h"
#include "app/storage/event_slug.h"
#include "app/storage/event_store.h"
#include "app/storage/record_id.h"
#include "app/storage/sql.h"
#include "app/storage/store_connection.h"
#include "app/storage/store_folders.h"

#include <SQLiteCpp/Column.h>
#include <system_error>
#include <utility>
#include <vector>

namespace mivo::storage {

// Where one duplication puts its copies, and what it made there, so that a failure can take back
// exactly that and nothing else.
struct EventStore::DuplicateTarget {
    std::filesystem::path eventFolder;
    std::filesystem::path assetsFolder;
    // A folder of that name may be left from an event removed earlier; its content is not ours.
    bool eventFolderExisted = false;
    bool assetsFolderExisted = false;
    // A path is entered before its file is written, so that a half-written copy is removed as
    // well.
    std::vector<std::filesystem::path> copies;

    // Takes back what a failed duplication made; errors are passed over, the first failure is
    // what the caller hears of.
    void removeLeftovers() const {
        std::error_code ignored;
        // A folder that this duplication made goes as a whole, with the copies in it.
        if (!eventFolderExisted) {
            std::filesystem::remove_all(eventFolder, ignored);
            return;
        }
        for (const std::filesystem::path& copy : copies) {
            std::filesystem::remove(copy, ignored);
        }
        // remove deletes a folder only when it is empty, so a file that someone else put there
        // keeps it in place.
        if (!assetsFolderExisted) {
            std::filesystem::remove(assetsFolder, ignored);
        }
    }
};

namespace {

// The columns needed to name the event and copy its images. insertDuplicateRow carries the
// settings over inside the database, so they are not read here.
struct SourceEvent {
    QString language;
    QString backgroundAssetId;
    QString backgroundImagePath;
    std::string layoutJson;
    std::string screenDesignJson;
    std::string assetsJson;
};

// Returns nothing when no row has the id. The values are copied out and the statement ends with
// this function, so no open read is held while downloads are awaited.
std::optional<SourceEvent> readSource(SQLite::Database& db, const QString& id) {
    SQLite::Statement row =
        sql::prepare(db,
                     "select language, background_asset_id, background_image_path, layout_json, "
                     "screen_design_json, assets_json from events where id = ? limit 1",
                     id);
    if (!row.executeStep()) {
        return std::nullopt;
    }
    // A null column reads as empty text, so the copying code has no separate null case.
    const auto text = [&row](int index) {
        const SQLite::Column column = row.getColumn(index);
        return column.isNull() ? std::string() : column.getString();
    };
    return SourceEvent{QString::fromStdString(text(0)),
                       QString::fromStdString(text(1)),
                       QString::fromStdString(text(2)),
                       text(3),
                       text(4),
                       text(5)};
}

// An image referred to several times is copied once: by its asset id when it has one, else by
// its path.
QString duplicateAssetKey(const QString& path, const QString& assetId) {
    // The prefixes keep an id and a path with the same text from sharing one cache entry.
    return assetId.isEmpty() ? QStringLiteral("path:") + path : QStringLiteral("id:") + assetId;
}

// Goes through UTF-16, so that letters outside ASCII don't depend on the platform's narrow
// encoding; fromPath is the way back.
std::filesystem::path toPath(const QString& text) {
    return std::filesystem::path(text.toStdU16String());
}

QString fromPath(const std::filesystem::path& path) {
    return QString::fromStdU16String(path.u16string());
}

} // namespace

bool EventStore::isCopyableLocalFile(const std::filesystem::path& path) const {
    std::error_code error;
    // With an error code, a missing or unreadable path gives false here instead of an exception.
    if (!std::filesystem::is_regular_file(path, error)) {
        return false;
    }
    // Synced JSON may name any path; only the booth's own folders are read from.
    const std::filesystem::path picturesFolder = store_.eventsRoot().parent_path();
    const std::filesystem::path dataFolder = store_.databasePath().parent_path();
    try {
        // A file system error during the check counts as outside, so the image must then come from
        // its download or is reported as unavailable.
        return liesInsideFolder(path, picturesFolder) || liesInsideFolder(path, dataFolder);
    } catch (const std::filesystem::filesystem_error&) {
        return false;
    }
}

// Returns the path that the copy should use for one reference. No path and no id give an empty
// text, a web address without an id comes back unchanged, and a key seen before gives the earlier
// copy; otherwise a new file is made or the call throws. The id and the path are taken by value,
// so they live as long as the coroutine. The cache, the manifest and the target are references,
// which the caller has to keep alive until the task is done.
QCoro::Task<QString> EventStore::copyDuplicateAsset(DuplicateCopyCache& cache, QString assetId,
                                                    const cloud::EventAssetManifest& assets,
                                                    QString path, DuplicateTarget& target) {
    if (path.isEmpty() && assetId.isEmpty()) {
        co_return QString();
    }
    const bool localPath = cloud::isLocalAssetPath(path);
    if (assetId.isEmpty() && !localPath) {
        // Addresses and data URIs stay as they are.
        QString unchanged = path;
        co_return unchanged;
    }
    const QString key = duplicateAssetKey(path, assetId);
    // With an id the path plays no part: once a1 is copied, a later a1 with a different path gets
    // the same file.
    if (const auto cached = cache.find(key); cached != cache.end()) {
        QString copied = cached->second;
        co_return copied;
    }
    const std::filesystem::path localFile = localPath ? toPath(path) : std::filesystem::path();
    const bool hasLocalFile = localPath && isCopyableLocalFile(localFile);
    // Without an id there is nothing to look up in the manifest, so only a local file will do.
    const cloud::EventAssetEntry* entry =
        assetId.isEmpty() ? nullptr : cloud::findAsset(assets, assetId);
    const bool downloadable = entry != nullptr && !entry->downloadUrl.isEmpty();
    if (!hasLocalFile && !downloadable) {
        // The detail is the path, which is empty when the reference had only an id.
        throw BoothRepositoryException(BoothRepositoryErrorCode::eventAssetUnavailable, path);
    }
    // Made only when there is something to copy, so an event without such images gets no folder
    // from here.
    store_.createFolderInsideEventsRoot(target.assetsFolder);
    // A local file is preferred to the cloud copy even when the reference has an asset id.
    const std::filesystem::path extension =
        hasLocalFile ? localFile.extension()
                     : toPath(cloud::extensionForContentType(entry->contentType));
    // The fresh id keeps the copy clear of files left in an older folder. Only the extension comes
    // from the source, so logo.JPG keeps its .JPG.
    const std::filesystem::path copy =
        target.assetsFolder / (toPath(newRecordId(u"asset")).native() + extension.native());
    if (hasLocalFile) {
        target.copies.push_back(copy);
        std::filesystem::copy_file(localFile, copy);
    } else {
        target.copies.push_back(copy);
        QCoro::Task<> download =
            downloadToFile(QUrl(entry->downloadUrl), copy, duplicateDownloadTimeout_);
        co_await download;
    }
    QString copied = fromPath(copy);
    cache.emplace(key, copied);
    co_return copied;
}

QCoro::Task<std::string>
EventStore::copyDuplicateJsonAssets(std::string json, DuplicateCopyCache& cache,
                                    const cloud::EventAssetManifest& assets,
                                    DuplicateTarget& target) {
    // First every reference, in the order met; then the copies one after another; then the
    // references rewritten to the copies.
    std::vector<std::pair<QString, QString>> references;
    // This pass only takes notes: returning nothing replaces nothing, and the result of the
    // rewrite is dropped. The callback is a plain function and can't await a copy itself.
    const cloud::AssetRewriter collect =
        [&references](const cloud::AssetKeyPair&, const QString& path,
                      const QString& id) -> std::optional<cloud::AssetReplacement> {
        references.emplace_back(id, path);
        return std::nullopt;
    };
    cloud::rewriteAssetReferencesInJson(json, collect);
    // The returned paths are not needed, as the second pass finds them in the cache. Going one at
    // a time lets a repeated reference find the copy made for the first.
    for (const auto& [id, path] : references) {
        QCoro::Task<QString> copying = copyDuplicateAsset(cache, id, assets, path, target);
        co_await copying;
    }
    const cloud::AssetRewriter point =
        [&cache](const cloud::AssetKeyPair&, const QString& path,
                 const QString& id) -> std::optional<cloud::AssetReplacement> {
        // A reference without a cache entry, such as a web address with no id, stays as it is.
        const auto copied = cache.find(duplicateAssetKey(path, id));
        if (copied == cache.end()) {
            return std::nullopt;
        }
        // The id is emptied because the new row starts with an empty assets_json; from here on the
        // path alone names the image.
        return cloud::AssetReplacement{QString(), copied->second};
    };
    cloud::JsonRewrite rewritten = cloud::rewriteAssetReferencesInJson(json, point);
    // When nothing was replaced, the text goes back as it was stored.
    std::string result = rewritten.changed ? std::move(rewritten.text) : std::move(json);
    co_return result;
}

// Adds the new row and makes it the only current event, both in one transaction, and returns its
// id. The images must be copied by now, as their new paths are in the background and JSON
// arguments.
QString EventStore::insertDuplicateRow(const QString& sourceId, const QString& name,
                                       const QString& slug, const DuplicateEventRequest& request,
                                       const QString& background, const std::string& layoutJson,
                                       const std::string& screenJson) {
    const QString id = newRecordId(u"event");
    const QString now = storeTimestampNow();
    // An immediate transaction asks for the write lock at once, so a busy database fails here,
    // before any change and outside the block that rolls back.
    store_.db().exec("begin immediate");
    try {
        // Must come before the insert, or it would clear the flag of the new row too.
        sql::run(store_.db(), "update events set is_current = 0");
        // The settings are copied as the source row stores them; consent is not copied.
        const int inserted = sql::run(
            store_.db(),
            "insert into events (id, name, slug, print_enabled, print_copies, qr_enabled, "
            "email_enabled, auto_print_enabled, auto_print_copies, manual_print_enabled, "
            "manual_print_default_copies, manual_print_max_copies, guest_countdown_enabled, "
            "countdown_seconds, sharing_inactivity_seconds, gallery_include_individual_photos, "
            "qr_payment_json, background_enabled, bw_enabled, ai_enabled, ai_prompt, "
            "ai_prompt_id, ai_prompt_ids, language, background_image_path, layout_json, "
            "screen_design_json, client_email, event_location, event_date, status, "
            "cover_image_url, background_asset_id, assets_json, remote_updated_at, archived_at, "
            "is_current, created_at, updated_at, sync_dirty) "
            "select ?, ?, ?, print_enabled, print_copies, qr_enabled, email_enabled, "
            "auto_print_enabled, auto_print_copies, manual_print_enabled, "
            "manual_print_default_copies, manual_print_max_copies, guest_countdown_enabled, "
            "countdown_seconds, sharing_inactivity_seconds, gallery_include_individual_photos, "
            "qr_payment_json, background_enabled, bw_enabled, ai_enabled, ai_prompt, "
            "ai_prompt_id, ai_prompt_ids, language, ?, ?, ?, ?, ?, ?, ?, '', '', '', '', '', 1, "
            "?, ?, 1 from events where id = ?",
            id, name, slug, background, layoutJson, screenJson, request.clientEmail.trimmed(),
            request.eventLocation.trimmed(), request.eventDate, request.status, now, now, sourceId);
        if (inserted == 0) {
            // Removed while its images were being copied.
            throw BoothRepositoryException(BoothRepositoryErrorCode::sourceEventMissing);
        }
        // Inside the try, so that a failed commit is rolled back as well.
        store_.db().exec("commit");
    } catch (...) {
        // SQLite ends the transaction by itself on some errors, and rolling back then throws; that
        // must not replace the first failure.
        try {
            store_.db().exec("rollback");
        } catch (const SQLite::Exception&) {
            // The failure itself is what the caller hears of.
        }
        throw;
    }
    return id;
}

// The request is taken by value, so its texts stay valid while the coroutine waits for downloads.
QCoro::Task<QString> EventStore::duplicateAndSelectEvent(DuplicateEventRequest request) {
    const std::optional<SourceEvent> source = readSource(store_.db(), request.sourceEventId);
    if (!source) {
        throw BoothRepositoryException(BoothRepositoryErrorCode::sourceEventMissing);
    }
    QString name = request.name.trimmed();
    if (name.isEmpty()) {
        // The default name follows the language of the source event, not that of the operator.
        name = design::EditorSeedStrings::forLanguage(
                   design::normalizeEditorLanguage(source->language))
                   .newEventName;
    }
    const QString slug = rows_.uniqueSlug(stableEventSlug(name));
    DuplicateTarget target;
    target.eventFolder = store_.eventsRoot() / toPath(slug);
    target.assetsFolder = target.eventFolder / "assets";
    // Both folders are looked up before the first copy creates them; later they would pass for old
    // ones and be left behind after a failure.
    target.eventFolderExisted = std::filesystem::exists(target.eventFolder);
    target.assetsFolderExisted = std::filesystem::exists(target.assetsFolder);
    const cloud::EventAssetManifest assets = cloud::decodeEventAssets(source->assetsJson);
    DuplicateCopyCache cache;
    QString id;
    try {
        QCoro::Task<QString> copyingBackground = copyDuplicateAsset(
            cache, source->backgroundAssetId, assets, source->backgroundImagePath, target);
        const QString background = co_await copyingBackground;
        QCoro::Task<std::string> copyingLayouts =
            copyDuplicateJsonAssets(source->layoutJson, cache, assets, target);
        const std::string layoutJson = co_await copyingLayouts;
        QCoro::Task<std::string> copyingScreens =
            copyDuplicateJsonAssets(source->screenDesignJson, cache, assets, target);
        const std::string screenJson = co_await copyingScreens;
        id = insertDuplicateRow(request.sourceEventId, name, slug, request, background, layoutJson,
                                screenJson);
    } catch (...) {
        // Covers a failed copy, download or insert alike. After a failed insert the rollback has
        // already been tried, so only files are left to take back.
        target.removeLeftovers();
        throw;
    }
    co_return id;
}

} // namespace mivo::storage
