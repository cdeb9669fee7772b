/*
 * Turns document operations into authenticated HTTP requests and their JSON answers into plain
 * values. An operation copies shared_, builds its request, and awaits authenticatedRequest, which
 * gets the token, sends, and repeats the send after a 401 if it can refresh. Status and body are
 * checked after that, so a failure reaches the caller as an exception from the awaited task. The
 * members of the shared state are set once, in the constructor, which lets operations run side by
 * side on it.
 */
#include "app/cloud/firestore_rest_client.h"

#include "app/cloud/firestore_value_codec.h"
#include "app/cloud/http_client.h"

#include <QUrl>

namespace mivo::cloud {

using design::Json;

namespace {

// A document is at most 1 MiB; a query answers with all the account's events or styles.
constexpr qint64 kMaxFirestoreAnswerBytes = 64 << 20;

QByteArray jsonBody(const Json& body) {
    return QByteArray::fromStdString(design::json::dump(body));
}

} // namespace

// What an operation needs after the client object is gone. It is held through a pointer to const,
// so operations can read it but not replace its members.
struct FirestoreRestClient::Shared {
    QString baseUrl;
    IdTokenSource idToken;
    IdTokenSource refreshIdToken;
    std::shared_ptr<HttpClient> http;
    std::chrono::milliseconds attemptTimeout;

    // Headers stay empty here because the token is not known yet; authenticatedRequest fills them
    // in before each send.
    HttpRequest request(QByteArray method, const QString& address, QByteArray body = {}) const {
        return HttpRequest{std::move(method), QUrl(address), {}, std::move(body)};
    }
    QString documentAddress(const QString& path) const { return baseUrl + u'/' + path; }

    // The database path of the root for names inside request bodies:
    // "projects/<project>/databases/(default)/documents".
    QString databasePath() const {
        // Inside a body a document is named without scheme, host and version: the URL path
        // "/v1/projects/p/databases/(default)/documents" loses its first 4 characters and starts
        // at "projects/p".
        const QString path = QUrl(baseUrl).path();
        if (path.startsWith(QStringLiteral("/v1/"))) {
            return path.mid(4);
        }
        // A root without the version prefix loses just its leading slash.
        return path.startsWith(u'/') ? path.mid(1) : path;
    }

    // Replaces the whole header list, so a second call for the retry leaves no trace of the old
    // token. A missing or empty token raises a 401 made here, in the same exception type as a 401
    // from the server, and the request is not sent.
    static void setHeaders(HttpRequest& request, const std::optional<QString>& token) {
        if (!token || token->isEmpty()) {
            throw FirestoreRequestException(401, QString::fromLatin1(kNoIdTokenMessage));
        }
        request.headers = {{"Authorization", "Bearer " + token->toUtf8()},
                           {"content-type", "application/json"}};
    }

    // Keeps the request in its own frame because it may be sent twice. It returns the last
    // response whatever its status; judging it is left to the caller, since getDocument treats
    // some failure statuses as an absent document.
    QCoro::Task<HttpResponse> authenticatedRequest(HttpRequest request) const {
        const std::optional<QString> token = co_await idToken();
        setHeaders(request, token);
        HttpResponse response =
            co_await http->send(request, attemptTimeout, kMaxFirestoreAnswerBytes);
        // Only a 401 that came back as a response leads here. One raised by setHeaders for lack of
        // a token leaves the function earlier, so it causes no refresh.
        if (response.status == 401 && refreshIdToken) {
            const std::optional<QString> refreshed = co_await refreshIdToken();
            setHeaders(request, refreshed);
            response = co_await http->send(request, attemptTimeout, kMaxFirestoreAnswerBytes);
        }
        co_return response;
    }

    // A success gives the body's JSON object (an empty one for JSON that is no object); a body
    // that is no JSON at all fails with design::FormatError.
    static Json decode(const HttpResponse& response) {
        // The status goes first: an error body may be plain text or HTML, which the parser below
        // would reject, hiding the real status.
        if (!isSuccessStatus(response.status)) {
            throw FirestoreRequestException(response.status, QString::fromUtf8(response.body));
        }
        Json body = design::json::parse(response.body.toStdString());
        return body.is_object() ? body : Json::object();
    }
};

FirestoreRestClient::FirestoreRestClient(Config config) {
    auto shared = std::make_shared<Shared>();
    shared->baseUrl = std::move(config.baseUrl);
    shared->idToken = std::move(config.idToken);
    shared->refreshIdToken = std::move(config.refreshIdToken);
    // Without a client in the configuration each FirestoreRestClient gets an HttpClient of its
    // own.
    shared->http = config.client ? std::move(config.client) : std::make_shared<HttpClient>();
    shared->attemptTimeout = config.attemptTimeout;
    shared_ = std::move(shared);
}

FirestoreRestClient::~FirestoreRestClient() = default;

// Acts on the HttpClient itself, so anyone else holding the one passed in the configuration finds
// it closed too.
void FirestoreRestClient::close() {
    shared_->http->close();
}

// Each operation copies the shared state into its own frame before it first waits, so it may
// outlive the client object.

QCoro::Task<std::optional<PlainMap>> FirestoreRestClient::getDocument(QString path,
                                                                      bool forbiddenAsAbsent) {
    const auto shared = shared_;
    HttpRequest request = shared->request("GET", shared->documentAddress(path));
    const HttpResponse response = co_await shared->authenticatedRequest(std::move(request));
    // Must come before decode, which would raise these statuses as failures.
    if (response.status == 404 || (response.status == 403 && forbiddenAsAbsent)) {
        co_return std::nullopt;
    }
    const Json document = Shared::decode(response);
    const auto fields = document.find("fields");
    co_return fields == document.end() ? PlainMap() : mapFromFirestoreFields(*fields);
}

QCoro::Task<> FirestoreRestClient::patchDocument(QString path, PlainMap fields,
                                                 QStringList updateMask) {
    const auto shared = shared_;
    // The fields are encoded here, before a token is asked for, so a value without an encoding,
    // such as NaN, fails with nothing sent.
    HttpRequest request = shared->request("PATCH", shared->documentAddress(path),
                                          jsonBody({{"fields", firestoreFieldsFromMap(fields)}}));
    if (!updateMask.isEmpty()) {
        std::vector<std::pair<QString, QString>> query;
        for (const QString& field : updateMask) {
            // The same parameter name is repeated for each field: the mask {"uid", "email"} gives
            // updateMask.fieldPaths=uid&updateMask.fieldPaths=email, in that order.
            query.emplace_back(QStringLiteral("updateMask.fieldPaths"), field);
        }
        request.url.setQuery(encodedQuery(query));
    }
    // Called for its checks alone: a failure status or a body that is no JSON raises, and the
    // decoded object is dropped.
    Shared::decode(co_await shared->authenticatedRequest(std::move(request)));
}

QCoro::Task<> FirestoreRestClient::deleteDocument(QString path) {
    const auto shared = shared_;
    HttpRequest request = shared->request("DELETE", shared->documentAddress(path));
    Shared::decode(co_await shared->authenticatedRequest(std::move(request)));
}

QCoro::Task<std::vector<FirestoreQueryDocument>>
FirestoreRestClient::runQuery(Json structuredQuery) {
    const auto shared = shared_;
    HttpRequest request =
        shared->request("POST", shared->baseUrl + QStringLiteral(":runQuery"),
                        jsonBody({{"structuredQuery", std::move(structuredQuery)}}));
    const HttpResponse response = co_await shared->authenticatedRequest(std::move(request));
    // The status check is repeated here because decode would turn the array a query answers with
    // into an empty object and lose the documents.
    if (!isSuccessStatus(response.status)) {
        throw FirestoreRequestException(response.status, QString::fromUtf8(response.body));
    }
    const Json body = design::json::parse(response.body.toStdString());
    std::vector<FirestoreQueryDocument> documents;
    if (!body.is_array()) {
        co_return documents;
    }
    for (const Json& element : body) {
        // Entries without a document (the read time of an empty answer, progress records) are
        // skipped.
        const Json* document =
            element.is_object() ? design::json::present(element, "document") : nullptr;
        if (document == nullptr || !document->is_object()) {
            continue;
        }
        const Json* name = design::json::present(*document, "name");
        if (name == nullptr || !name->is_string() || name->get_ref<const std::string&>().empty()) {
            continue;
        }
        // Keeps what follows the last slash: ".../layoutTemplates/abc" gives "abc". In a name
        // without a slash lastIndexOf is -1, so mid(0) gives the whole name.
        const QString fullName = design::json::toQString(*name);
        const auto fields = document->find("fields");
        documents.push_back(
            {fields == document->end() ? PlainMap() : mapFromFirestoreFields(*fields),
             fullName.mid(fullName.lastIndexOf(u'/') + 1)});
    }
    co_return documents;
}

QCoro::Task<> FirestoreRestClient::incrementDocumentField(QString path, PlainMap fields) {
    const auto shared = shared_;
    Json fieldPaths = Json::array();
    // Naming exactly the given keys keeps the document's other fields, which an update without a
    // mask would remove.
    for (const QString& key : fields.keys()) {
        fieldPaths.push_back(design::json::text(key));
    }
    // Both transforms travel in the same write as the fields, so the revision cannot rise without
    // them. The server does the adding, so two booths committing at once do not lose a step as
    // they could by reading and writing back. The amount is the text "1" because the REST format
    // carries 64-bit integers as strings.
    const Json write = {
        {"update",
         {{"name", design::json::text(shared->databasePath() + u'/' + path)},
          {"fields", firestoreFieldsFromMap(fields)}}},
        {"updateMask", {{"fieldPaths", fieldPaths}}},
        {"updateTransforms", Json::array({Json{{"fieldPath", "promptLibraryRevision"},
                                               {"increment", {{"integerValue", "1"}}}},
                                          Json{{"fieldPath", "promptLibraryUpdatedAt"},
                                               {"setToServerValue", "REQUEST_TIME"}}})},
    };
    HttpRequest request = shared->request("POST", shared->baseUrl + QStringLiteral(":commit"),
                                          jsonBody({{"writes", Json::array({write})}}));
    Shared::decode(co_await shared->authenticatedRequest(std::move(request)));
}

} // namespace mivo::cloud
