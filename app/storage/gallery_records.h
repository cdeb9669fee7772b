#pragma once

#include <QDateTime>
#include <QString>

namespace mivo::storage {

// One entry of an event's gallery: a photo of the booth's own or one that exists only in the
// cloud. An immutable value.
struct GalleryPhotoRecord {
    QString id{};
    QString eventId{};
    QString eventName{};
    QString sessionId{};
    // "print_layout", "final" or "remote".
    QString kind{};
    // The image file; for a cloud photo its local thumbnail, possibly empty.
    QString path{};
    QString mimeType{};
    // An upload state, or "remote".
    QString uploadStatus{};
    QString downloadCode{};
    QString downloadUrl{};
    QString uploadError{};
    // 1 January 1970, 00:00 local time when the stored text does not parse.
    QDateTime createdAt{};
    QString layoutId{};
    bool isRemote = false;
    // The cloud thumbnail's address; empty for the booth's own photos.
    QString thumbUrl{};
};

// One row of remote_photos: a cloud gallery photo the event sync knows of. An immutable value.
struct RemotePhotoRecord {
    QString downloadCode{};
    QString eventId{};
    QString photoId{};
    QString sessionId{};
    QString thumbUrl{};
    QString thumbPath{};
    QString fullUrl{};
    QString contentType{};
    // ISO-8601 text as stored.
    QString createdAt{};

    bool operator==(const RemotePhotoRecord&) const = default;
};

} // namespace mivo::storage
