#pragma once

#include <QString>
#include <stdexcept>

namespace mivo::cloud {

// A cloud request that was answered with a failure status (or refused before it was sent, with
// status 401, for want of a token). body is the answer's body as received, or a message. The
// text form is "<kind>(<status>): <body>" with any key or token in the body redacted, since that
// text is what reaches logs and error reports.
class CloudRequestException : public std::runtime_error {
  public:
    CloudRequestException(const char* kind, int status, QString body);

    int status() const { return status_; }
    const QString& body() const { return body_; }

  private:
    int status_;
    QString body_;
};

// Of the document database client.
class FirestoreRequestException : public CloudRequestException {
  public:
    FirestoreRequestException(int status, QString body)
        : CloudRequestException("FirestoreRequestException", status, std::move(body)) {}
};

// Of the object storage client.
class StorageRequestException : public CloudRequestException {
  public:
    StorageRequestException(int status, QString body)
        : CloudRequestException("StorageRequestException", status, std::move(body)) {}
};

// Of the upload function (also raised for its other calls). message is the booth's own text for
// the failure, not the answer's body.
class PhotoUploadRequestException : public CloudRequestException {
  public:
    PhotoUploadRequestException(int status, QString message)
        : CloudRequestException("PhotoUploadRequestException", status, std::move(message)) {}

    const QString& message() const { return body(); }
};

// The body of the exception when there is no token to send.
inline constexpr char kNoIdTokenMessage[] = "No ID token available.";

} // namespace mivo::cloud
