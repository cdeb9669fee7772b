/*
 * Syncs an event's asset files between this booth and cloud storage, with a manifest that ties
 * asset ids to storage entries. Pushing uploads local files, writes their ids into the two design
 * texts and stores the result. In the other direction a remote manifest is merged, then missing
 * files are downloaded to a cache folder and the references are pointed at them. ensureEventAssets
 * reads the manifest of the record it is given, so it needs the record mergeRemoteAssets returned
 * to see the remote entries. A failed upload throws, while a failed download is reported and
 * passed over.
 */
#include "app/cloud/event_asset_sync_service.h"

#include "app/cloud/firebase_storage_rest_client.h"
#include "app/storage/local_booth_repository.h"
#include "app/storage/record_id.h"
#include "platform/timestamp.h"

#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

namespace mivo::cloud {

namespace {

namespace fs = std::filesystem;

// Goes through UTF-16, as fromPath does on the way back: a path built from a narrow string would
// be read in the system's code page on Windows.
fs::path toPath(const QString& text) {
    return fs::path(text.toStdU16String());
}

QString fromPath(const fs::path& path) {
    return QString::fromStdU16String(path.u16string());
}

std::string utf8(const QString& text) {
    return text.toStdString();
}

// The error_code overload makes a path that cannot be examined count as no file instead of
// throwing; fileExists does the same.
bool isFile(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

bool fileExists(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error);
}

// The file's last change as the store's UTC text, comparable with an entry's upload time.
QString modifiedUtc(const fs::path& file) {
    const auto written = fs::last_write_time(file);
    // The file clock may have another epoch and a finer tick than the system clock, so the time is
    // converted first and then cut to the system clock's resolution.
    const auto system = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
        std::chrono::file_clock::to_sys(written));
    return QString::fromStdString(platform::isoTimestampUtc(system));
}

// Replaces the entry of the id in place, or appends it.
void putAsset(EventAssetManifest& manifest, const QString& id, const EventAssetEntry& entry) {
    // The manifest is a sequence of pairs, not a map, so nothing but this search keeps an id from
    // appearing twice.
    for (auto& [key, existing] : manifest) {
        if (key == id) {
            existing = entry;
            return;
        }
    }
    manifest.emplace_back(id, entry);
}

QString quoted(const QString& text) {
    return u'"' + text + u'"';
}

// The walks leave a text they cannot read as it is; the cycle says so, once per step.
void reportUnreadableTexts(const BoothEventSyncRecord& record, const SyncDiagnosticSink& sink) {
    for (const auto& [field, text] : {std::pair{"layoutJson", &record.layoutJson},
                                      std::pair{"screenDesignJson", &record.screenDesignJson}}) {
        // A blank text holds no references and is passed over without a message.
        if (!text->trimmed().isEmpty() && !design::json::tryParse(utf8(*text))) {
            sink(QStringLiteral("Event %1: %2 cannot be read as JSON; its asset references are "
                                "left as they are.")
                     .arg(record.event.id, QLatin1String(field)));
        }
    }
}

} // namespace

// An empty sink is replaced by the printing one, so the methods can call diagnostics_ without a
// check.
EventAssetSyncService::EventAssetSyncService(storage::LocalBoothRepository& store,
                                             FirebaseStorageRestClient& storage,
                                             AssetUploadFolders uploadFolders,
                                             SyncDiagnosticSink diagnostics)
    : store_(store), storage_(storage), uploadFolders_(std::move(uploadFolders)),
      diagnostics_(diagnostics ? std::move(diagnostics) : SyncDiagnosticSink(printSyncDiagnostic)) {
}

BoothEventSyncRecord
EventAssetSyncService::mergeRemoteAssets(const BoothEventSyncRecord& record,
                                         const std::optional<QString>& remoteManifest) {
    if (!remoteManifest) {
        return record;
    }
    const QString merged = QString::fromStdString(
        mergeEventAssetManifests(utf8(record.assetsJson), utf8(*remoteManifest)));
    // A merge that gives the same text writes nothing to the store.
    if (merged == record.assetsJson) {
        return record;
    }
    store_.updateEventAssetState(record.event.id, {.assetsJson = merged});
    // The arguments stand for event, layout, screen design and assets, in the order
    // pushEventAssets uses too; here the manifest alone is new.
    return record.copyWith(std::nullopt, std::nullopt, std::nullopt, merged);
}

// The parameters are taken by value so that the coroutine owns them across its suspensions. The
// store is written once, after the last upload, so an upload that throws ends the push with the
// stored event unchanged.
QCoro::Task<BoothEventSyncRecord>
EventAssetSyncService::pushEventAssets(BoothEventSyncRecord record, QString accountId) {
    reportUnreadableTexts(record, diagnostics_);
    EventAssetManifest manifest = decodeEventAssets(utf8(record.assetsJson));
    bool changed = false;
    storage::BoothEventConfig event = record.event;

    const QString backgroundPath = event.backgroundImagePath;
    // Without a local file there is nothing to upload, and the event keeps the background id it
    // has.
    if (!backgroundPath.isEmpty() && isFile(toPath(backgroundPath))) {
        const fs::path file = toPath(backgroundPath);
        const QString modified = modifiedUtc(file);
        QString assetId = event.backgroundAssetId;
        if (!assetId.isEmpty() && !isSafeAssetId(assetId)) {
            // The id came from the cloud; the background gets an id of this booth's own.
            diagnostics_(QStringLiteral("Asset id ") + quoted(assetId) +
                         QStringLiteral(" of the background of ") + event.id +
                         QStringLiteral(" is not a safe file name; a new id is used."));
            // The empty id leaves entry null below, which leads to an upload under a new id.
            assetId.clear();
        }
        // Points into the manifest, so it must not be used after putAsset has changed the list.
        const EventAssetEntry* entry = assetId.isEmpty() ? nullptr : findAsset(manifest, assetId);
        // The times are compared as text. With an entry from 10:00, a file changed at 10:05 is
        // uploaded again under the same id, and one changed at 09:55 is not. An id the manifest
        // does not know is uploaded too and keeps its name.
        if (entry == nullptr || entry->updatedAt < modified) {
            if (assetId.isEmpty()) {
                assetId = storage::newRecordId(u"asset");
            }
            QCoro::Task<EventAssetEntry> upload =
                uploadAssetFile(assetId, event.id, file, accountId);
            const EventAssetEntry uploaded = co_await upload;
            putAsset(manifest, assetId, uploaded);
            event = event.copyWithBackgroundAssetId(assetId);
            changed = true;
        }
    }

    // Both calls add to this frame's manifest through the pointer. Awaiting the first before
    // starting the second keeps their changes apart and the manifest alive while they run.
    QCoro::Task<std::optional<std::string>> layoutUploads =
        uploadReferencedFiles(utf8(record.layoutJson), event.id, accountId, &manifest);
    const std::optional<std::string> layout = co_await layoutUploads;
    QCoro::Task<std::optional<std::string>> screenUploads =
        uploadReferencedFiles(utf8(record.screenDesignJson), event.id, accountId, &manifest);
    const std::optional<std::string> screen = co_await screenUploads;
    // A set optional means that at least one file was uploaded for that text.
    changed = changed || layout || screen;

    if (!changed) {
        co_return record;
    }
    // A text without uploads goes on exactly as it came, not parsed and written anew.
    const QString layoutJson = layout ? QString::fromStdString(*layout) : record.layoutJson;
    const QString screenJson = screen ? QString::fromStdString(*screen) : record.screenDesignJson;
    const QString assetsJson = QString::fromStdString(encodeEventAssets(manifest));
    store_.updateEventAssetState(event.id, {.backgroundAssetId = event.backgroundAssetId,
                                            .layoutJson = layoutJson,
                                            .screenDesignJson = screenJson,
                                            .assetsJson = assetsJson});
    BoothEventSyncRecord pushed = record.copyWith(event, layoutJson, screenJson, assetsJson);
    co_return pushed;
}

QCoro::Task<std::optional<std::string>>
EventAssetSyncService::uploadReferencedFiles(std::string json, QString eventId, QString accountId,
                                             EventAssetManifest* manifest) {
    std::map<QString, QString> idsByPath;
    for (const QString& path : collectUnsyncedAssetPaths(json)) {
        const fs::path file = toPath(path);
        if (!isFile(file)) {
            // Not on this booth: the reference is pushed with its path.
            continue;
        }
        // A path in a design text may name any file on this machine, so it must pass the folder
        // check before its bytes are read. A refused path stays in the text as it is. The check
        // follows isFile, so a path that is missing here causes no message.
        if (!uploadFolders_.mayUpload(path)) {
            diagnostics_(QStringLiteral("Asset file ") + quoted(path) +
                         QStringLiteral(" of event ") + eventId +
                         QStringLiteral(" is not uploaded: it lies outside the booth's asset "
                                        "folders."));
            continue;
        }
        const QString assetId = storage::newRecordId(u"asset");
        QCoro::Task<EventAssetEntry> upload = uploadAssetFile(assetId, eventId, file, accountId);
        const EventAssetEntry uploaded = co_await upload;
        putAsset(*manifest, assetId, uploaded);
        idsByPath.emplace(path, assetId);
    }
    // None tells the caller to keep its text, even when paths were passed over above.
    if (idsByPath.empty()) {
        co_return std::nullopt;
    }
    // The text is annotated in one go after the last upload, with the ids of the uploaded files;
    // skipped paths are not in the map.
    std::optional<std::string> annotated = annotateAssetReferences(json, idsByPath).text;
    co_return annotated;
}

QCoro::Task<EventAssetEntry> EventAssetSyncService::uploadAssetFile(QString assetId,
                                                                    QString eventId,
                                                                    std::filesystem::path file,
                                                                    QString accountId) {
    const QString filePath = fromPath(file);
    QFile input(filePath);
    if (!input.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("Cannot read asset file " + utf8(filePath) + ": " +
                                 utf8(input.errorString()));
    }
    const QByteArray bytes = input.readAll();
    // readAll has no failure result of its own: it returns whatever it got. Without this check a
    // file cut short by a read error would be uploaded as if it were whole.
    if (input.error() != QFileDevice::NoError) {
        throw std::runtime_error("Cannot read asset file " + utf8(filePath) + ": " +
                                 utf8(input.errorString()));
    }
    // Closed before the upload, so the file is not held open while the coroutine waits for the
    // network.
    input.close();
    const QString objectPath = storageObjectPathForAsset(assetId, eventId, accountId);
    const QString contentType = contentTypeForFilePath(filePath);
    QCoro::Task<QString> upload = storage_.uploadObject(bytes, contentType, objectPath);
    const QString downloadUrl = co_await upload;
    // The time is taken once the upload is done; pushEventAssets later compares it with the file's
    // last change.
    EventAssetEntry entry{objectPath, downloadUrl, contentType,
                          QString::fromStdString(platform::isoTimestampUtcNow())};
    co_return entry;
}

// Works in a fixed order: filter the ids, heal the texts, collect the wanted ids, download, then
// resolve paths. Resolving looks at which cache files exist, so it has to follow the downloads.
QCoro::Task<bool> EventAssetSyncService::ensureEventAssets(BoothEventSyncRecord record) {
    reportUnreadableTexts(record, diagnostics_);
    const EventAssetManifest decoded = decodeEventAssets(utf8(record.assetsJson));
    // Ids become file names: one from the cloud that is no plain file name is left out.
    EventAssetManifest manifest;
    for (const auto& [id, entry] : decoded) {
        if (isSafeAssetId(id)) {
            manifest.emplace_back(id, entry);
        } else {
            diagnostics_(QStringLiteral("Asset id ") + quoted(id) + QStringLiteral(" of event ") +
                         record.event.id + QStringLiteral(" skipped: not a safe file name."));
        }
    }
    if (manifest.empty()) {
        co_return false;
    }
    std::set<QString> knownIds;
    for (const auto& item : manifest) {
        knownIds.insert(item.first);
    }
    // Healing comes before the ids are collected, because the collection reads the healed texts.
    const JsonRewrite healedLayout = healAssetIdsStoredAsPaths(utf8(record.layoutJson), knownIds);
    const JsonRewrite healedScreen =
        healAssetIdsStoredAsPaths(utf8(record.screenDesignJson), knownIds);

    // Holds ids in the order first seen, without repeats, and leaves out those the manifest lacks.
    // With a and b in the manifest, background b, layout references a and c, and screen reference
    // a, it becomes b, a.
    std::vector<QString> wanted;
    const auto want = [&](const QString& id) {
        if (knownIds.count(id) && std::find(wanted.begin(), wanted.end(), id) == wanted.end()) {
            wanted.push_back(id);
        }
    };
    const storage::BoothEventConfig& event = record.event;
    if (!event.backgroundAssetId.isEmpty()) {
        want(event.backgroundAssetId);
    }
    for (const QString& id : collectReferencedAssetIds(healedLayout.text)) {
        want(id);
    }
    for (const QString& id : collectReferencedAssetIds(healedScreen.text)) {
        want(id);
    }
    if (wanted.empty()) {
        co_return false;
    }

    const fs::path folder = store_.ensureEventAssetsCacheDir(event.id);
    // Dereferences the manifest entry without a check, so it may be called just for ids in the
    // manifest. The callers below keep to this by passing wanted ids.
    const auto cacheFile = [&](const QString& id) {
        return folder / toPath(id + extensionForContentType(findAsset(manifest, id)->contentType));
    };
    const auto isWanted = [&](const QString& id) {
        return std::find(wanted.begin(), wanted.end(), id) != wanted.end();
    };

    bool downloaded = false;
    for (const QString& id : wanted) {
        const fs::path file = cacheFile(id);
        if (fileExists(file)) {
            continue;
        }
        fs::create_directories(file.parent_path());
        QCoro::Task<bool> download = downloadAsset(id, *findAsset(manifest, id), file);
        // The download stands first in the condition: the other way round, one success would
        // short-circuit the rest and their files would not be fetched.
        downloaded = (co_await download) || downloaded;
    }

    std::optional<QString> background;
    const QString& currentBackground = event.backgroundImagePath;
    // A background that exists on this booth is kept, even when the cache holds a file for the
    // event's background id.
    const bool liveBackground =
        isLocalAssetPath(currentBackground) && fileExists(toPath(currentBackground));
    if (!event.backgroundAssetId.isEmpty() && !liveBackground &&
        isWanted(event.backgroundAssetId)) {
        const fs::path file = cacheFile(event.backgroundAssetId);
        if (fileExists(file) && fromPath(file) != currentBackground) {
            background = fromPath(file);
        }
    }

    // Gives no path for an id whose file is still missing, for example after a failed download.
    const auto resolver = [&](const QString& id) -> std::optional<QString> {
        if (!isWanted(id)) {
            return std::nullopt;
        }
        const fs::path file = cacheFile(id);
        return fileExists(file) ? std::optional<QString>(fromPath(file)) : std::nullopt;
    };
    const auto isLive = [](const QString& path) {
        return isLocalAssetPath(path) && fileExists(toPath(path));
    };
    // Builds on the healed text, so the resolved text carries both changes. That is why the flags
    // below combine the two steps and the store gets the resolved text even if healing alone
    // changed something.
    const JsonRewrite resolvedLayout =
        resolveAssetReferencePaths(healedLayout.text, resolver, isLive);
    const JsonRewrite resolvedScreen =
        resolveAssetReferencePaths(healedScreen.text, resolver, isLive);
    const bool layoutChanged = healedLayout.changed || resolvedLayout.changed;
    const bool screenChanged = healedScreen.changed || resolvedScreen.changed;

    if (background || layoutChanged || screenChanged) {
        // Fields for parts that did not change stay unset.
        storage::EventAssetStateUpdate update;
        update.backgroundImagePath = background;
        if (layoutChanged) {
            update.layoutJson = QString::fromStdString(resolvedLayout.text);
        }
        if (screenChanged) {
            update.screenDesignJson = QString::fromStdString(resolvedScreen.text);
        }
        store_.updateEventAssetState(event.id, update);
    }
    // A download alone also gives true, though the store was not written: a path that was already
    // right may have gained its file.
    co_return background || layoutChanged || screenChanged || downloaded;
}

// Failures end here as a message and false, so one asset that cannot be fetched does not stop the
// others. Its file stays absent, and a later call tries again.
QCoro::Task<bool> EventAssetSyncService::downloadAsset(QString assetId, EventAssetEntry entry,
                                                       std::filesystem::path file) {
    try {
        QCoro::Task<QByteArray> download = storage_.downloadObject(entry.storagePath);
        const QByteArray bytes = co_await download;
        // Written whole or not at all: a partial copy would count as present and never be
        // fetched again.
        QSaveFile output(fromPath(file));
        // The order matters: commit is reached after a complete write and puts the file in place
        // under its final name. If an earlier step fails, QSaveFile discards its temporary file
        // when it is destroyed.
        if (!output.open(QIODevice::WriteOnly) || output.write(bytes) != bytes.size() ||
            !output.commit()) {
            throw std::runtime_error("cannot write " + utf8(fromPath(file)) + ": " +
                                     utf8(output.errorString()));
        }
    } catch (const std::exception& error) {
        diagnostics_(QStringLiteral("Asset ") + assetId + QStringLiteral(" download failed: ") +
                     QString::fromUtf8(error.what()));
        co_return false;
    }
    co_return true;
}

} // namespace mivo::cloud
