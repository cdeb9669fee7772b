/*
 * Sends booth photos and session packages to the upload function and asks it about downloads, as
 * coroutines over one shared HTTP client. A file name decides the route: a plain file is one
 * multipart POST, a package is a JSON call, a storage upload and a second JSON call, in that
 * order. Both routes build their fields with the same helper, so a field added there reaches both.
 * Answers are checked for status first and then for shape, so an HTTP failure is reported as such
 * even when its body is not JSON. The public methods copy the shared state into their own frame
 * before they wait, because the inner coroutines reach it through a plain this pointer.
 */
#include "app/cloud/http_photo_upload_client.h"

#include "app/cloud/firebase_storage_rest_client.h"
#include "app/cloud/http_client.h"
#include "app/cloud/multipart_form.h"
#include "app/design/errors.h"
#include "app/design/json.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <algorithm>
#include <climits>
#include <exception>

namespace mivo::cloud {

using design::Json;
namespace json = design::json;

namespace {

constexpr std::uint64_t kMebibyte = 1048576;
// The function answers with a few addresses and codes.
constexpr qint64 kMaxUploadAnswerBytes = 1 << 20;
// These texts become the what() of a FormatError as UTF-8 bytes. kStatusFailed goes through
// QString::fromUtf8 instead, since its accented letters would be garbled by a Latin-1 conversion.
constexpr char kInvalidAnswer[] = "Upload API vrátilo neplatnou odpověď.";
constexpr char kNoDownloadUrl[] = "Upload API nevrátilo downloadUrl.";
constexpr char kNoObjectPath[] = "Upload API nevrátilo objectPath.";
constexpr char kInvalidStatusAnswer[] = "Status API vrátilo neplatnou odpověď.";
constexpr char kStatusFailed[] = "Stav AI zpracování se nepodařilo načíst.";
constexpr char kZipType[] = "application/zip";

PhotoUploadRequestException uploadFailed(int status) {
    return PhotoUploadRequestException(status, QStringLiteral("Upload selhal (%1).").arg(status));
}

QByteArray bearer(const QString& idToken) {
    return "Bearer " + idToken.toUtf8();
}

// Multipart fields can carry text only, and the package route sends the same words, so its flags
// are the strings "true" and "false" and not JSON booleans.
Json truthText(bool value) {
    return value ? "true" : "false";
}

// The body as a JSON object, or the format error with the given text.
Json objectBody(const QByteArray& body, const char* invalid) {
    std::optional<Json> parsed = json::tryParse(std::string_view(body.constData(), body.size()));
    // Valid JSON of another kind, such as [1], is refused like unparsable text, so callers can
    // look up keys without checking again.
    if (!parsed || !parsed->is_object()) {
        throw design::FormatError(invalid);
    }
    return std::move(*parsed);
}

// A text field that must be present and not blank; the text itself is kept as sent.
QString requiredText(const Json& answer, const char* key, const char* missing) {
    const Json* value = json::present(answer, key);
    if (value == nullptr || !value->is_string()) {
        throw design::FormatError(missing);
    }
    QString text = json::toQString(*value);
    // Trimming serves the blank test only: "  " fails, while a value with outer spaces comes back
    // with them.
    if (text.trimmed().isEmpty()) {
        throw design::FormatError(missing);
    }
    return text;
}

// The fields both upload routes send, in their order. All are texts except the photo numbers
// of the package route, which go as a JSON list.
Json commonFields(const PhotoUploadRequest& request, bool packageRoute) {
    // The event ID is trimmed before it is sent: " event-1 " becomes "event-1", and "  " or an
    // empty ID becomes "default-event".
    const QString eventId = request.eventId.trimmed();
    Json fields = Json::object();
    fields["eventId"] = json::text(eventId.isEmpty() ? QStringLiteral("default-event") : eventId);
    fields["eventName"] = json::text(request.eventName);
    fields["sessionId"] = json::text(request.sessionId);
    fields["photoId"] = json::text(request.photoId);
    // Just the last part of the path is sent, so the booth's folder names stay out of the request.
    fields["filename"] = json::text(QFileInfo(request.filePath).fileName());
    fields["uploadKind"] = json::text(request.uploadKind);
    fields["aiEnabled"] = truthText(request.aiEnabled);
    fields["aiUseSimplePrompt"] = truthText(request.aiUseSimplePrompt);
    if (packageRoute) {
        fields["contentType"] = kZipType;
    }
    // Tests whether a code is set, not whether it has text; a set but empty code is still sent.
    if (request.downloadCode) {
        fields["downloadCode"] = json::text(*request.downloadCode);
    }
    // A prompt of blanks counts as none and its key is left out; "  retro  " is sent as "retro".
    const QString prompt = request.aiPrompt.trimmed();
    if (!prompt.isEmpty()) {
        fields["aiPrompt"] = json::text(prompt);
    }
    if (!request.aiPhotoNumbers.empty()) {
        Json numbers = Json::array();
        for (const int number : request.aiPhotoNumbers) { // a set: ascending
            numbers.push_back(number);
        }
        // The set {3, 1} becomes the list [1,3] for a package and the text "[1,3]" for a form,
        // because viaMultipart turns each field value into a string.
        fields["aiPhotoNumbers"] = packageRoute ? numbers : Json(json::dump(numbers));
    }
    return fields;
}

QByteArray readWholeFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // uploadPhoto has already seen that the file exists, so this covers one that cannot be
        // opened or has vanished since, for instance while begin was running.
        throw design::StateError((QStringLiteral("Soubor fotky nelze přečíst: ") + path +
                                  QStringLiteral(" (") + file.errorString() + u')')
                                     .toStdString());
    }
    return file.readAll();
}

// The storage step of a package uses the request's token as it is.
IdTokenSource fixedToken(const QString& idToken) {
    // Whenever the storage client asks for a token it gets this same one; no renewal takes place
    // during the upload. The coroutine reads the token through the closure, which must exist until
    // then.
    return [idToken]() -> QCoro::Task<std::optional<QString>> {
        co_return std::optional<QString>(idToken);
    };
}

} // namespace

std::chrono::milliseconds uploadTimeoutFor(std::uint64_t bytes) {
    // Rounds up by the remainder instead of adding kMebibyte - 1 first, which would wrap for sizes
    // near the type's maximum. 1048576 bytes give 1 and 1048577 give 2.
    const std::uint64_t startedMebibytes = bytes / kMebibyte + (bytes % kMebibyte != 0 ? 1 : 0);
    // Two started mebibytes give 30 + 12 = 42 s. The 300 s limit is reached at 45, where 30 + 270
    // = 300; the inner bound keeps the product at 600 or less.
    const std::uint64_t seconds =
        std::min<std::uint64_t>(300, 30 + 6 * std::min<std::uint64_t>(startedMebibytes, 100));
    return std::chrono::seconds(seconds);
}

bool shouldUploadCloudCapture(bool holdsSignedInAuth, const QString& uploadEndpoint) {
    return holdsSignedInAuth && !uploadEndpoint.trimmed().isEmpty();
}

// Filled once by the constructor and then reached through a pointer to const, so concurrent calls
// read it without changing it. Its member coroutines use this after waiting, so whoever awaits
// them must hold a shared_ptr to it until they end.
struct HttpPhotoUploadClient::Shared {
    QString storageRoot;
    QString bucket;
    std::shared_ptr<HttpClient> http;
    std::chrono::milliseconds callTimeout;
    // Not null once constructed: a null pointer in the Config is replaced by uploadTimeoutFor.
    std::chrono::milliseconds (*uploadTimeout)(std::uint64_t);

    // Serves begin, finalize, the e-mail call and the AI redo. The arguments are taken by value
    // because the coroutine may still need them after the caller's own variables are gone.
    QCoro::Task<Json> postJson(QString endpoint, QString idToken, Json body) const {
        HttpRequest request{
            "POST",
            QUrl(endpoint),
            {{"Authorization", bearer(idToken)}, {"Content-Type", "application/json"}},
            QByteArray::fromStdString(json::dump(body))};
        const HttpResponse response =
            co_await http->send(std::move(request), callTimeout, kMaxUploadAnswerBytes);
        if (!isSuccessStatus(response.status)) {
            throw uploadFailed(response.status);
        }
        // Runs even for callers that drop the answer, so a success status with a body that is no
        // JSON object still fails their call.
        co_return objectBody(response.body, kInvalidAnswer);
    }

    QCoro::Task<PhotoUploadResult> viaMultipart(PhotoUploadRequest request) const {
        const QByteArray content = readWholeFile(request.filePath);
        MultipartForm form;
        // The fields need a name of their own: items() refers to the object it was called on, and
        // a temporary would be gone before the loop body ran.
        const Json fields = commonFields(request, false);
        for (const auto& [name, value] : fields.items()) {
            form.addField(QString::fromStdString(name), json::toQString(value));
        }
        form.addFile(QStringLiteral("photo"), QFileInfo(request.filePath).fileName(),
                     "application/octet-stream", content);
        HttpRequest message{
            "POST",
            QUrl(request.endpoint),
            {{"Authorization", bearer(request.idToken)}, {"Content-Type", form.contentType()}},
            form.body()};
        // The limit follows the size of the file, not of the whole form, so an empty file still
        // gets the basic 30 s.
        const std::chrono::milliseconds limit = uploadTimeout(std::uint64_t(content.size()));
        const HttpResponse response =
            co_await http->send(std::move(message), limit, kMaxUploadAnswerBytes);
        if (!isSuccessStatus(response.status)) {
            throw uploadFailed(response.status);
        }
        const Json answer = objectBody(response.body, kInvalidAnswer);
        co_return PhotoUploadResult{requiredText(answer, "downloadUrl", kNoDownloadUrl)};
    }

    // Begin names the object path, storage takes the bytes there, and finalize reports that path
    // back and yields the download address. An exception at one step leaves the later ones undone.
    QCoro::Task<PhotoUploadResult> viaStorage(PhotoUploadRequest request) const {
        Json begin = Json::object();
        begin["action"] = "begin";
        // The common fields hold no "action" key, so the merge cannot overwrite the one set above,
        // which stays first in the body.
        begin.update(commonFields(request, true));
        const Json began = co_await postJson(request.endpoint, request.idToken, begin);
        // Checked before the file is read and sent, so an answer without a usable path causes no
        // storage request.
        const QString objectPath = requiredText(began, "objectPath", kNoObjectPath);
        QString contentType = QString::fromLatin1(kZipType);
        // Begin may name another content type for the stored object; a missing or non-text value
        // leaves application/zip in force.
        if (const Json* given = json::present(began, "contentType"); given && given->is_string()) {
            contentType = json::toQString(*given);
        }
        // Written back into the request so that the fields built for finalize carry the new code.
        // Without one, the caller's code, if set, stays.
        if (const Json* code = json::present(began, "downloadCode"); code && code->is_string()) {
            request.downloadCode = json::toQString(*code);
        }

        QByteArray bytes = readWholeFile(request.filePath);
        const std::chrono::milliseconds limit = uploadTimeout(std::uint64_t(bytes.size()));
        FirebaseStorageRestClient storage(
            {storageRoot, bucket, fixedToken(request.idToken), nullptr, limit});
        // The failure is kept aside so that the storage client is closed after success and failure
        // alike. Rethrowing it afterwards keeps its type for the caller and skips finalize.
        std::exception_ptr storageFailure;
        try {
            co_await storage.uploadObject(std::move(bytes), contentType, objectPath, limit);
        } catch (...) {
            storageFailure = std::current_exception();
        }
        storage.close();
        if (storageFailure) {
            std::rethrow_exception(storageFailure);
        }

        // A code that begin handed out replaces the request's in its place among the fields.
        Json finalize = commonFields(request, true);
        finalize["action"] = "finalize";
        finalize["objectPath"] = json::text(objectPath);
        if (request.downloadCode) {
            finalize["downloadCode"] = json::text(*request.downloadCode);
        }
        const Json finalized = co_await postJson(request.endpoint, request.idToken, finalize);
        co_return PhotoUploadResult{requiredText(finalized, "downloadUrl", kNoDownloadUrl)};
    }
};

HttpPhotoUploadClient::HttpPhotoUploadClient(Config config) {
    auto shared = std::make_shared<Shared>();
    shared->storageRoot = std::move(config.storageRoot);
    shared->bucket = std::move(config.bucket);
    // A client handed in through the Config stays shared with its other holders, so close() on
    // this object ends their use of it as well.
    shared->http = config.client ? std::move(config.client) : std::make_shared<HttpClient>();
    shared->callTimeout = config.callTimeout;
    shared->uploadTimeout =
        config.uploadTimeout != nullptr ? config.uploadTimeout : &uploadTimeoutFor;
    shared_ = std::move(shared);
}

// Gives up this object's share of the state without calling close(), so running calls go on with
// the copies they hold.
HttpPhotoUploadClient::~HttpPhotoUploadClient() = default;

void HttpPhotoUploadClient::close() {
    shared_->http->close();
}

QCoro::Task<PhotoUploadResult> HttpPhotoUploadClient::uploadPhoto(PhotoUploadRequest request) {
    const auto shared = shared_;
    const QFileInfo file(request.filePath);
    if (!file.exists()) {
        throw design::StateError(
            (QStringLiteral("Soubor fotky neexistuje: ") + request.filePath).toStdString());
    }
    // The name alone decides, without a look at the content, and its case does not matter:
    // "SESSION.ZIP" is a package too.
    if (file.fileName().toLower().endsWith(QStringLiteral(".zip"))) {
        co_return co_await shared->viaStorage(std::move(request));
    }
    co_return co_await shared->viaMultipart(std::move(request));
}

QCoro::Task<PhotoUploadResult> HttpPhotoUploadClient::attachAiPackage(PhotoUploadRequest request) {
    // Starts from a fresh request and copies chosen fields, so the caller's AI flags, prompt and
    // photo numbers fall back to their defaults and are not sent as a new AI order.
    PhotoUploadRequest package;
    package.endpoint = request.endpoint;
    package.idToken = request.idToken;
    package.eventId = request.eventId;
    package.eventName = request.eventName;
    package.sessionId = request.sessionId;
    package.photoId = request.photoId;
    package.filePath = request.filePath;
    package.downloadCode = request.downloadCode;
    package.uploadKind = QStringLiteral("aiPackage");
    co_return co_await uploadPhoto(std::move(package));
}

QCoro::Task<PhotoDownloadStatus> HttpPhotoUploadClient::fetchDownloadStatus(QString idToken,
                                                                            QString downloadCode,
                                                                            QString endpoint) {
    const auto shared = shared_;
    QUrl address(endpoint);
    // The encoded form keeps escapes that the endpoint already contains. The added slash, if
    // missing, makes the code a segment of its own.
    QString path = address.path(QUrl::FullyEncoded);
    if (!path.endsWith(u'/')) {
        path += u'/';
    }
    // A slash inside the code is escaped, so "A/B" stays one segment as "A%2FB". The default
    // DecodedMode would escape the percent sign a second time.
    address.setPath(path + QString::fromLatin1(QUrl::toPercentEncoding(downloadCode)),
                    QUrl::TolerantMode);
    // Replaces a query that the endpoint may already have.
    address.setQuery(QStringLiteral("status=1"));
    HttpRequest request{"GET", address, {{"Authorization", bearer(idToken)}}, {}};
    const HttpResponse response =
        co_await shared->http->send(std::move(request), shared->callTimeout, kMaxUploadAnswerBytes);
    if (!isSuccessStatus(response.status)) {
        throw PhotoUploadRequestException(response.status, QString::fromUtf8(kStatusFailed));
    }
    const Json body = objectBody(response.body, kInvalidStatusAnswer);
    // The address read next is dropped, but the read checks its type: a number there raises a
    // FormatError.
    constexpr std::string_view what = "the download status";
    (void)json::optionalText(body, "downloadUrl", what);
    const Json* aiValue = json::present(body, "ai");
    // Without an "ai" part an empty object stands in, so the lookups below find nothing and the
    // status becomes "disabled" with no photos.
    const Json ai = aiValue != nullptr ? *aiValue : Json::object();

    PhotoDownloadStatus status;
    status.status = json::optionalText(ai, "status", what).value_or(QStringLiteral("disabled"));
    const Json* edited = json::present(ai, "editedPhotos");
    if (edited != nullptr && edited->is_array()) {
        for (const Json& photo : *edited) {
            // Entries that are no objects are skipped, whereas an object with a field of the wrong
            // type fails the whole call.
            if (!photo.is_object()) {
                continue;
            }
            // A missing number becomes 0, which the test below drops along with negative numbers
            // and empty addresses.
            const std::int64_t number =
                json::optionalInteger(photo, "photoNumber", what).value_or(0);
            QString url = json::optionalText(photo, "url", what).value_or(QString());
            (void)json::optionalText(photo, "mimeType", what);
            if (number > 0 && !url.isEmpty()) {
                // Limited before the narrowing to int, so 3000000000 becomes 2147483647 and not a
                // wrapped value.
                status.editedPhotos.push_back(
                    {int(std::min<std::int64_t>(number, INT_MAX)), std::move(url)});
            }
        }
    }
    co_return status;
}

QCoro::Task<> HttpPhotoUploadClient::sendPhotoEmail(QString idToken, QString downloadCode,
                                                    bool marketingOptIn, QString toEmail,
                                                    QString endpoint) {
    const auto shared = shared_;
    Json body = Json::object();
    body["action"] = "sendPhotoEmail";
    body["downloadCode"] = json::text(downloadCode);
    body["toEmail"] = json::text(toEmail);
    // A real JSON boolean here, unlike the text flags of the upload fields.
    body["marketingOptIn"] = marketingOptIn;
    co_await shared->postJson(std::move(endpoint), std::move(idToken), std::move(body));
}

QCoro::Task<> HttpPhotoUploadClient::regenerateAi(QString idToken, QString downloadCode,
                                                  std::set<int> photoNumbers, QString aiPrompt,
                                                  QString endpoint, bool aiUseSimplePrompt) {
    const auto shared = shared_;
    // The list is sent even when it is empty, whereas the upload fields leave the key out in that
    // case.
    Json numbers = Json::array();
    for (const int number : photoNumbers) {
        numbers.push_back(number);
    }
    Json body = Json::object();
    body["action"] = "regenerateAi";
    body["downloadCode"] = json::text(downloadCode);
    // The prompt goes out as given, outer blanks included; the upload fields trim theirs.
    body["aiPrompt"] = json::text(aiPrompt);
    body["aiUseSimplePrompt"] = aiUseSimplePrompt;
    body["aiPhotoNumbers"] = std::move(numbers);
    co_await shared->postJson(std::move(endpoint), std::move(idToken), std::move(body));
}

} // namespace mivo::cloud
