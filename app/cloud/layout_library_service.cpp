/*
 * Stores layouts as templates in Firestore, with their image files in Firebase Storage, and brings
 * them back into events. forSignedInOperator builds the service for one account id, which then
 * limits the listing and forms part of the object names. save uploads the files before it writes
 * the document, copyIntoEvent downloads them through a temporary folder, and deleteTemplate
 * removes the document before its files. The methods are coroutines that use config_ after each
 * wait, so the service must outlive the tasks it has returned.
 */
#include "app/cloud/layout_library_service.h"

#include "app/cloud/firestore_id.h"
#include "app/cloud/id_token_claims.h"
#include "app/cloud/layout_library_references.h"
#include "app/design/errors.h"
#include "app/storage/record_id.h"
#include "platform/known_folders.h"
#include "platform/timestamp.h"

#include <QFile>
#include <algorithm>
#include <chrono>
#include <exception>
#include <map>
#include <optional>
#include <stdexcept>
#include <system_error>

namespace mivo::cloud {

namespace {

using design::Json;

QString templatePath(const QString& templateId) {
    return QString::fromLatin1(kLayoutTemplatesCollection) + u'/' + templateId;
}

// The random tail, the first 8 characters of a new 20-character id, keeps apart two assets that
// get the same clock value.
QString newTemplateAssetId() {
    return QStringLiteral("asset-") + QString::number(storage::utcEpochMicrosNow()) + u'-' +
           newFirestoreId().left(8);
}

QByteArray readAssetFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("Cannot read layout asset " + path.toStdString() + ": " +
                                 file.errorString().toStdString());
    }
    return file.readAll();
}

void writeAssetFile(const std::filesystem::path& path, const QByteArray& bytes) {
    QFile file(QString::fromStdString(path.string()));
    // QFile buffers what is written, so a full disk may show only at the flush; a short write
    // counts as a failure too.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush()) {
        throw std::runtime_error("Cannot write template asset " + path.string() + ": " +
                                 file.errorString().toStdString());
    }
}

// Builds one nested map per asset, keyed by asset id. copyIntoEvent and deleteTemplate later
// depend on storagePath to reach the object.
PlainMap assetFields(const EventAssetManifest& assets) {
    PlainMap fields;
    for (const auto& [id, entry] : assets) {
        fields.set(id, PlainMap{{QStringLiteral("storagePath"), entry.storagePath},
                                {QStringLiteral("downloadUrl"), entry.downloadUrl},
                                {QStringLiteral("contentType"), entry.contentType},
                                {QStringLiteral("updatedAt"), entry.updatedAt}});
    }
    return fields;
}

// The name is taken by value because the coroutine may still need it after the caller's string is
// gone. The storage client is only borrowed and must live until the task ends.
QCoro::Task<> deleteObjectQuietly(FirebaseStorageRestClient* storage, QString objectName) {
    try {
        co_await storage->deleteObject(objectName);
    } catch (...) {
        // Clean-up after a failure: the original failure is what the caller needs to see.
    }
}

} // namespace

LayoutLibraryService::LayoutLibraryService(Config config) : config_(std::move(config)) {}

QCoro::Task<std::unique_ptr<LayoutLibraryService>>
LayoutLibraryService::forSignedInOperator(std::shared_ptr<const CloudUploadAuth> auth,
                                          Endpoints endpoints, AssetUploadFolders uploadFolders) {
    // The tests run from left to right, so the sign-in state is asked for only when there is a way
    // to get a token.
    if (!auth || !auth->currentIdToken || !co_await auth->isLoggedIn()) {
        co_return std::unique_ptr<LayoutLibraryService>();
    }
    const std::optional<QString> token = co_await auth->currentIdToken();
    const std::optional<QString> uid = token ? uidFromIdToken(*token) : std::nullopt;
    if (!uid) {
        co_return std::unique_ptr<LayoutLibraryService>();
    }
    // The clients get the functions that supply tokens, not the token just read, so they can ask
    // for a current one later; only the uid is fixed here.
    auto documents = std::make_unique<FirestoreRestClient>(
        FirestoreRestClient::Config{endpoints.documentsUrl, auth->currentIdToken,
                                    auth->forceRefreshIdToken, nullptr, kFirestoreAttemptTimeout});
    auto storage = std::make_unique<FirebaseStorageRestClient>(
        FirebaseStorageRestClient::Config{endpoints.storageRoot, endpoints.bucket,
                                          auth->currentIdToken, nullptr, kStorageRequestTimeout});
    co_return std::make_unique<LayoutLibraryService>(
        Config{std::move(documents), std::move(storage), *uid, std::move(uploadFolders), {}});
}

// Selects the documents whose ownerUid equals the uid, the same field that save writes. It sets no
// order, so list sorts the result itself.
Json layoutTemplatesQuery(const QString& uid) {
    Json filter = Json::object();
    filter["field"] = Json{{"fieldPath", "ownerUid"}};
    filter["op"] = "EQUAL";
    filter["value"] = Json{{"stringValue", uid.toStdString()}};
    Json query = Json::object();
    query["from"] = Json::array({Json{{"collectionId", kLayoutTemplatesCollection}}});
    query["where"] = Json{{"fieldFilter", filter}};
    return query;
}

QCoro::Task<std::vector<LayoutTemplate>> LayoutLibraryService::list() {
    const std::vector<FirestoreQueryDocument> documents =
        co_await config_.documents->runQuery(layoutTemplatesQuery(config_.uid));
    std::vector<LayoutTemplate> templates;
    for (const FirestoreQueryDocument& document : documents) {
        // Documents without a usable layout are passed over, but an exception from fromFields ends
        // the whole listing.
        if (auto layoutTemplate = LayoutTemplate::fromFields(document.id, document.fields)) {
            templates.push_back(std::move(*layoutTemplate));
        }
    }
    // The times are compared as text, greater first, so "2024-05-01" comes before "2024-01-01" and
    // a template with an empty time goes last. Equal times keep the order of the query.
    std::stable_sort(
        templates.begin(), templates.end(),
        [](const LayoutTemplate& a, const LayoutTemplate& b) { return a.updatedAt > b.updatedAt; });
    co_return templates;
}

QCoro::Task<> LayoutLibraryService::save(design::NamedPrintLayout layout, QString name,
                                         QString sourceEventId) {
    // The id is made here rather than by the server because the object names contain it and the
    // uploads come before the document.
    const QString templateId = newFirestoreId();
    std::vector<QString> uploaded;
    // C++ allows no co_await inside a catch block, so the exception is kept and the clean-up runs
    // after it.
    std::exception_ptr failure;
    try {
        Json library = layout.toJson();
        // The id belongs to the layout in its event; copyIntoEvent gives each copy a new one.
        library.erase("id");
        library["name"] = design::json::text(name);
        std::string libraryJson = design::json::dump(library);

        // Only the booth's own asset folders: a layout that came from the cloud may name any
        // readable file on this computer, and saving it must not publish that file.
        const QStringList paths = collectLiveLocalAssetPaths(libraryJson, [&](const QString& path) {
            return config_.uploadFolders.mayUpload(path);
        });
        EventAssetManifest assets;
        // Keyed by local path. Each path was collected once, so a file used by several elements is
        // uploaded once and they share its copy.
        std::map<QString, LibraryCopy> copies;
        for (const QString& path : paths) {
            const QString assetId = newTemplateAssetId();
            const QString objectName = QStringLiteral("template-assets/") + config_.uid + u'/' +
                                       templateId + u'/' + assetId;
            const QString contentType = contentTypeForFilePath(path);
            const QByteArray bytes = readAssetFile(path);
            // Noted before the upload: an upload whose answer is lost (a time-out) may still
            // have stored the object, and deleting a missing object does no harm.
            uploaded.push_back(objectName);
            const QString downloadUrl =
                co_await config_.storage->uploadObject(bytes, contentType, objectName);
            assets.emplace_back(
                assetId, EventAssetEntry{objectName, downloadUrl, contentType,
                                         QString::fromStdString(platform::isoTimestampUtcNow())});
            copies[path] = LibraryCopy{assetId, downloadUrl};
        }
        // This has to wait for the uploads, since only they give the download addresses.
        // References without a copy keep their values.
        libraryJson = pointReferencesAtLibraryCopies(libraryJson, copies).text;

        // One clock reading serves both fields, so a new template has equal times.
        const DateTime now = std::chrono::system_clock::now();
        PlainMap fields{
            {QStringLiteral("ownerUid"), config_.uid},
            {QStringLiteral("name"), name},
            {QStringLiteral("layoutJson"), QString::fromStdString(libraryJson)},
            {QStringLiteral("assets"), assetFields(assets)},
            {QStringLiteral("sourceEventId"), sourceEventId},
            {QStringLiteral("createdAt"), now},
            {QStringLiteral("updatedAt"), now},
        };
        // Written last, so that the document appears only after its files are stored; if this
        // throws, the uploads are deleted below.
        co_await config_.documents->patchDocument(templatePath(templateId), std::move(fields));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        std::vector<QCoro::Task<>> deletions;
        for (const QString& objectName : uploaded) {
            // A QCoro task starts when it is called, so the deletions run side by side and the
            // next loop only waits for them. They swallow their own errors, so the first failure
            // is still the one thrown.
            deletions.push_back(deleteObjectQuietly(config_.storage.get(), objectName));
        }
        for (const auto& deletion : deletions) {
            co_await deletion;
        }
        std::rethrow_exception(failure);
    }
}

QCoro::Task<design::NamedPrintLayout>
LayoutLibraryService::copyIntoEvent(LayoutTemplate layoutTemplate, LayoutAssetCopier copier) {
    // Made before the try block: if this throws, there is no folder to remove yet.
    const std::filesystem::path folder =
        platform::makePrivateTempFolder("mivo-template", config_.temporaryParent);
    std::optional<design::NamedPrintLayout> copied;
    std::exception_ptr failure;
    try {
        std::map<QString, QString> localPaths;
        int index = 0;
        for (const auto& [assetId, entry] : layoutTemplate.assets) {
            // Without a storage path there is nothing to download, and references to this asset
            // stay as they are.
            if (entry.storagePath.isEmpty()) {
                continue;
            }
            const QByteArray bytes = co_await config_.storage->downloadObject(entry.storagePath);
            // A name of our own: the asset id comes from the cloud and could name any place.
            ++index;
            const std::filesystem::path file =
                folder / ("template-asset-" + std::to_string(index) +
                          extensionForContentType(entry.contentType).toStdString());
            writeAssetFile(file, bytes);
            // The copier must be done with the file when it returns, and the path it gives must
            // lie outside the temporary folder, which is removed below.
            localPaths[assetId] = QString::fromStdString(copier(file).string());
        }
        const std::string text =
            pointReferencesAtLocalFiles(layoutTemplate.layoutJson, localPaths).text;
        Json object = design::json::parse(text);
        if (!object.is_object()) {
            throw design::FormatError("The template's layout is not a JSON object.");
        }
        // A new id for each copy keeps two copies of one template apart in the same event.
        object["id"] = design::json::text(design::newLayoutId());
        object["name"] = design::json::text(layoutTemplate.name);
        copied = design::NamedPrintLayout::fromJson(object);
    } catch (...) {
        failure = std::current_exception();
    }
    std::error_code ignored;
    // Runs after success and failure alike. With the error code, a folder that cannot be removed
    // neither throws nor hides the result.
    std::filesystem::remove_all(folder, ignored);
    if (failure) {
        std::rethrow_exception(failure);
    }
    // With no failure kept, the try block ran to its end, so copied holds a value.
    co_return std::move(*copied);
}

QCoro::Task<> LayoutLibraryService::deleteTemplate(LayoutTemplate layoutTemplate) {
    // If this throws, the files are untouched and the template is still whole. Once the document
    // is gone, a file that could not be deleted is merely left over, so those errors are ignored.
    co_await config_.documents->deleteDocument(templatePath(layoutTemplate.id));
    for (const auto& [assetId, entry] : layoutTemplate.assets) {
        if (!entry.storagePath.isEmpty()) {
            co_await deleteObjectQuietly(config_.storage.get(), entry.storagePath);
        }
    }
}

void LayoutLibraryService::close() {
    config_.documents->close();
    config_.storage->close();
}

} // namespace mivo::cloud
