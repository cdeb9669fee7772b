#pragma once

#include <QString>

namespace mivo::cloud {

// One item of the photo upload queue as the local store hands it out: a photos row joined with
// its event. The offline upload pass turns it into an upload request. An immutable value.
struct QueuedPhotoUpload {
    // Id of the local photos row to upload.
    QString photoId{};
    QString eventId{};
    // The event's name when the row was read.
    QString eventName{};
    QString sessionId{};
    QString downloadCode{};
    // The file to send; for a guest session its download package.
    QString uploadPath{};
    // Empty means "original".
    QString uploadKind{};

    // The kind to send: the stored one, "original" when none is stored.
    QString effectiveUploadKind() const;

    bool operator==(const QueuedPhotoUpload&) const = default;
};

} // namespace mivo::cloud
