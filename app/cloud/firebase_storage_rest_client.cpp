/*
 * Builds one HTTP request for each storage operation, waits for an ID token, sends the request
 * with a time limit and a size limit on the answer, and turns failure statuses into exceptions.
 * Settings, token source and HTTP client sit in one shared block that is filled once by the
 * constructor and only read afterwards. Uploads name the object in the query, while downloads,
 * deletes and public addresses name it in the path.
 */
#include "app/cloud/firebase_storage_rest_client.h"

#include "app/cloud/http_client.h"
#include "app/design/json.h"

#include <QUrl>

namespace mivo::cloud {

using design::Json;

namespace {

// An upload's or delete's answer describes one object.
constexpr qint64 kMaxStorageAnswerBytes = 1 << 20;
// An event's asset: a picture or a short video.
constexpr qint64 kMaxObjectBytes = 256 << 20;

[[noreturn]] void fail(const HttpResponse& response) {
    throw StorageRequestException(response.status, QString::fromUtf8(response.body));
}

} // namespace

// The member coroutine below uses this block across its waits, so whoever calls it must hold a
// shared pointer until it ends.
struct FirebaseStorageRestClient::Shared {
    QString storageRoot;
    QString bucket;
    IdTokenSource idToken;
    std::shared_ptr<HttpClient> http;
    std::chrono::milliseconds requestTimeout;

    QString objectsAddress() const {
        return storageRoot + QStringLiteral("/v0/b/") + bucket + QStringLiteral("/o");
    }
    // Encoding turns "a/b 1.jpg" into "a%2Fb%201.jpg"; a bare slash would split the name into
    // several path segments. The encoded form is pure ASCII, so Latin-1 loses nothing.
    QString objectAddress(const QString& objectName) const {
        return objectsAddress() + u'/' + QString::fromLatin1(QUrl::toPercentEncoding(objectName));
    }

    // The time limit covers the HTTP exchange only; waiting for the token comes before it and is
    // not counted.
    QCoro::Task<HttpResponse> send(HttpRequest request, std::chrono::milliseconds timeout,
                                   qint64 maxBodyBytes) const {
        const std::optional<QString> token = co_await idToken();
        // A missing and an empty token both end here with a 401 raised locally, so callers meet
        // the same exception type as for a 401 from the service, and no request goes out.
        if (!token || token->isEmpty()) {
            throw StorageRequestException(401, QString::fromLatin1(kNoIdTokenMessage));
        }
        request.headers.insert(request.headers.begin(),
                               {"Authorization", "Bearer " + token->toUtf8()});
        co_return co_await http->send(std::move(request), timeout, maxBodyBytes);
    }
};

FirebaseStorageRestClient::FirebaseStorageRestClient(Config config) {
    auto shared = std::make_shared<Shared>();
    shared->storageRoot = std::move(config.storageRoot);
    shared->bucket = std::move(config.bucket);
    shared->idToken = std::move(config.idToken);
    shared->http = config.client ? std::move(config.client) : std::make_shared<HttpClient>();
    shared->requestTimeout = config.requestTimeout;
    shared_ = std::move(shared);
}

FirebaseStorageRestClient::~FirebaseStorageRestClient() = default;

void FirebaseStorageRestClient::close() {
    // A client passed in through the configuration is closed too, for everyone who shares it.
    shared_->http->close();
}

QString FirebaseStorageRestClient::storageTokenDownloadUrl(const QString& objectName,
                                                           const QString& token) const {
    return shared_->objectAddress(objectName) + QStringLiteral("?alt=media&token=") + token;
}

QCoro::Task<QString>
FirebaseStorageRestClient::uploadObject(QByteArray bytes, QString contentType, QString objectName,
                                        std::optional<std::chrono::milliseconds> timeout) {
    const auto shared = shared_;
    QUrl address(shared->objectsAddress());
    address.setQuery(encodedQuery({{QStringLiteral("uploadType"), QStringLiteral("media")},
                                   {QStringLiteral("name"), objectName}}));
    // No metadata goes with the bytes: the service creates the object's download token itself.
    HttpRequest request{
        "POST", address, {{"Content-Type", contentType.toUtf8()}}, std::move(bytes)};
    const HttpResponse response = co_await shared->send(
        std::move(request), timeout.value_or(shared->requestTimeout), kMaxStorageAnswerBytes);
    if (!isSuccessStatus(response.status)) {
        fail(response);
    }
    // The status was already a success here, so an answer that is not JSON raises the parser's
    // error although the upload was accepted.
    const Json body = design::json::parse(response.body.toStdString());
    const Json* tokens = body.is_object() ? design::json::present(body, "downloadTokens") : nullptr;
    if (tokens == nullptr || !tokens->is_string()) {
        co_return QString();
    }
    // "t1,t2" gives "t1"; ",t2" gives an empty first part and so no address, without falling back
    // to "t2".
    const QString first = design::json::toQString(*tokens).section(u',', 0, 0);
    co_return first.isEmpty() ? QString() : storageTokenDownloadUrl(objectName, first);
}

QCoro::Task<QByteArray> FirebaseStorageRestClient::downloadObject(QString objectName) {
    // This copy keeps the settings and the HTTP client alive during the wait, even if the storage
    // client is destroyed meanwhile.
    const auto shared = shared_;
    QUrl address(shared->objectAddress(objectName));
    address.setQuery(QStringLiteral("alt=media"));
    HttpRequest request{"GET", address, {}, {}};
    const HttpResponse response =
        co_await shared->send(std::move(request), shared->requestTimeout, kMaxObjectBytes);
    if (!isSuccessStatus(response.status)) {
        fail(response);
    }
    co_return response.body;
}

QCoro::Task<> FirebaseStorageRestClient::deleteObject(QString objectName) {
    const auto shared = shared_;
    HttpRequest request{"DELETE", QUrl(shared->objectAddress(objectName)), {}, {}};
    const HttpResponse response =
        co_await shared->send(std::move(request), shared->requestTimeout, kMaxStorageAnswerBytes);
    // Letting 404 through makes a delete repeatable: a second one for the same name also succeeds.
    if (!isSuccessStatus(response.status) && response.status != 404) {
        fail(response);
    }
}

} // namespace mivo::cloud
