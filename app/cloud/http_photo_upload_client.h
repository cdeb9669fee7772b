#pragma once

#include "app/cloud/cloud_request_exception.h"
#include "app/cloud/http_client.h"
#include "app/cloud/photo_upload_types.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <cstdint>
#include <memory>
#include <set>

namespace mivo::cloud {

// How long the upload function's JSON calls and the status request may take.
inline constexpr std::chrono::milliseconds kUploadFunctionCallTimeout{std::chrono::seconds(20)};

// How long the upload of a file of the given size may take: 30 s plus 6 s per started
// mebibyte, at most 300 s.
std::chrono::milliseconds uploadTimeoutFor(std::uint64_t bytes);

// Whether the guest screen sends its captures to the cloud: it holds a signed-in bundle and
// the build's upload endpoint is set.
bool shouldUploadCloudCapture(bool holdsSignedInAuth, const QString& uploadEndpoint);

// The booth's side of the upload function. A single file goes as a multipart form; a session
// package (a name ending in ".zip") goes to object storage between a "begin" and a "finalize"
// call, with a storage client of its own. Failure statuses of the function raise
// PhotoUploadRequestException (status, a fixed text), of storage StorageRequestException;
// malformed answers raise design::FormatError; a missing file design::StateError; no answer in
// time HttpTimeoutError. Nothing is retried or recorded here: callers run the uploads through
// CloudUploadAuth::run and record the outcome themselves. Running calls keep what they need
// alive even when the client goes away.
class HttpPhotoUploadClient {
  public:
    struct Config {
        // Scheme and host of the object storage interface and the bucket for packages (build
        // settings).
        QString storageRoot;
        QString bucket;
        // The HTTP client to own; none makes a new one.
        std::shared_ptr<HttpClient> client;
        std::chrono::milliseconds callTimeout = kUploadFunctionCallTimeout;
        // The upload limit by size; tests shorten it.
        std::chrono::milliseconds (*uploadTimeout)(std::uint64_t bytes) = &uploadTimeoutFor;
    };

    explicit HttpPhotoUploadClient(Config config);
    ~HttpPhotoUploadClient();
    HttpPhotoUploadClient(const HttpPhotoUploadClient&) = delete;
    HttpPhotoUploadClient& operator=(const HttpPhotoUploadClient&) = delete;

    QCoro::Task<PhotoUploadResult> uploadPhoto(PhotoUploadRequest request);
    // The request's file as the AI-edited package of its download code.
    QCoro::Task<PhotoUploadResult> attachAiPackage(PhotoUploadRequest request);
    QCoro::Task<PhotoDownloadStatus> fetchDownloadStatus(QString idToken, QString downloadCode,
                                                         QString endpoint);
    QCoro::Task<> sendPhotoEmail(QString idToken, QString downloadCode, bool marketingOptIn,
                                 QString toEmail, QString endpoint);
    QCoro::Task<> regenerateAi(QString idToken, QString downloadCode, std::set<int> photoNumbers,
                               QString aiPrompt, QString endpoint, bool aiUseSimplePrompt);

    // Closes the HTTP client: running calls end with a StateError, later ones too.
    void close();

  private:
    struct Shared;
    std::shared_ptr<const Shared> shared_;
};

} // namespace mivo::cloud
