#pragma once

#include "app/cloud/cloud_request_exception.h"
#include "app/cloud/http_client.h"
#include "app/cloud/id_token_source.h"
#include "app/cloud/plain_value.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace mivo::cloud {

// How long one attempt of a document request may take.
inline constexpr std::chrono::milliseconds kFirestoreAttemptTimeout{std::chrono::seconds(20)};

// One document of a query's answer.
struct FirestoreQueryDocument {
    PlainMap fields;
    QString id; // the last segment of the document's full name

    bool operator==(const FirestoreQueryDocument&) const = default;
};

// The booth's only way to the document database (REST interface, version 1), with the operator's
// ID token. Every operation is one request, or two when the first is answered 401 and a refresh
// function is at hand: then the token is refreshed and the same request sent once more, and that
// second answer counts whatever it is. Failure statuses raise FirestoreRequestException; an
// attempt without an answer in time raises HttpTimeoutError, which is not retried. The client
// keeps no state between operations, logs nothing and reports nothing: callers decide what a
// failure means. Operations may run side by side, and a running one keeps what it needs alive
// even when the client is destroyed before it ends.
class FirestoreRestClient {
  public:
    struct Config {
        // The REST root of the default database:
        // <scheme>://<host>/v1/projects/<project>/databases/(default)/documents
        QString baseUrl;
        IdTokenSource idToken;
        // Forces a refresh and gives the new token; without it a 401 is final.
        IdTokenSource refreshIdToken;
        // The HTTP client to own; none makes a new one.
        std::shared_ptr<HttpClient> client;
        std::chrono::milliseconds attemptTimeout = kFirestoreAttemptTimeout;
    };

    explicit FirestoreRestClient(Config config);
    ~FirestoreRestClient();
    FirestoreRestClient(const FirestoreRestClient&) = delete;
    FirestoreRestClient& operator=(const FirestoreRestClient&) = delete;

    // Document paths are relative to the root ("users/" + uid) and become part of the address as
    // they are, so callers build them from ids that need no escaping.

    // The document's fields, or none when it is missing (404) or, while forbiddenAsAbsent holds,
    // forbidden (403). A document without fields gives an empty map.
    QCoro::Task<std::optional<PlainMap>> getDocument(QString path, bool forbiddenAsAbsent = true);
    // Writes the fields. With a mask only the fields it names are written and the others kept;
    // without one (or with an empty one) the document is replaced or created.
    QCoro::Task<> patchDocument(QString path, PlainMap fields, QStringList updateMask = {});
    // A missing document is a failure (404).
    QCoro::Task<> deleteDocument(QString path);
    // Runs a structured query (the database's structuredQuery object, built by the caller) and
    // gives its documents in the order of the answer.
    QCoro::Task<std::vector<FirestoreQueryDocument>> runQuery(design::Json structuredQuery);
    // One write: the fields under a mask of exactly their names, and in the same write
    // "promptLibraryRevision" raised by 1 and "promptLibraryUpdatedAt" set to the server's time.
    QCoro::Task<> incrementDocumentField(QString path, PlainMap fields);

    // Closes the HTTP client: running operations end with a StateError, later ones too.
    void close();

  private:
    struct Shared;
    std::shared_ptr<const Shared> shared_;
};

} // namespace mivo::cloud
