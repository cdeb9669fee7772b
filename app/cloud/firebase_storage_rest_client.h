#pragma once

#include "app/cloud/cloud_request_exception.h"
#include "app/cloud/http_client.h"
#include "app/cloud/id_token_source.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

namespace mivo::cloud {

// How long a storage request may take unless an upload names its own limit.
inline constexpr std::chrono::milliseconds kStorageRequestTimeout{std::chrono::seconds(60)};

// Stores and fetches objects in the cloud project's object storage (REST interface, version 0)
// with the operator's ID token. Object names are slash-separated paths chosen by the callers;
// each travels as one percent-encoded address segment ("/" as %2F). Failure statuses raise
// StorageRequestException and are never retried here, 401 included: a caller whose upload must
// survive an expired token repeats it itself. Like the document client it keeps no state between
// operations and lets running operations outlive the object.
class FirebaseStorageRestClient {
  public:
    struct Config {
        // Scheme and host of the storage interface, e.g. "https://storage.example".
        QString storageRoot;
        QString bucket;
        IdTokenSource idToken;
        // The HTTP client to own; none makes a new one.
        std::shared_ptr<HttpClient> client;
        // The limit of downloads and deletes, and of uploads that name none.
        std::chrono::milliseconds requestTimeout = kStorageRequestTimeout;
    };

    explicit FirebaseStorageRestClient(Config config);
    ~FirebaseStorageRestClient();
    FirebaseStorageRestClient(const FirebaseStorageRestClient&) = delete;
    FirebaseStorageRestClient& operator=(const FirebaseStorageRestClient&) = delete;

    // Stores the bytes and gives the object's public download address made from the first
    // download token the service created, or empty text when it gave none.
    QCoro::Task<QString> uploadObject(QByteArray bytes, QString contentType, QString objectName,
                                      std::optional<std::chrono::milliseconds> timeout = {});
    QCoro::Task<QByteArray> downloadObject(QString objectName);
    // A missing object (404) counts as removed.
    QCoro::Task<> deleteObject(QString objectName);

    // The public download address of an object for a known download token; no request is made.
    QString storageTokenDownloadUrl(const QString& objectName, const QString& token) const;

    // Closes the HTTP client: running operations end with a StateError, later ones too.
    void close();

  private:
    struct Shared;
    std::shared_ptr<const Shared> shared_;
};

} // namespace mivo::cloud
