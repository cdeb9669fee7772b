#pragma once

#include <QCoro/QCoroTask>
#include <QSize>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

// The work of one thumbnail request of GalleryThumbnailCache, apart from its queue.
namespace mivo::admin {

// A thumbnail's longer side in pixels; a source no longer than that is shown itself.
inline constexpr int kGalleryThumbnailSide = 640;

// What names one state of a source file: a changed photo gets a new thumbnail.
struct GallerySourceStamp {
    std::int64_t modifiedMicros = 0; // since the epoch
    std::int64_t size = 0;           // bytes

    bool operator==(const GallerySourceStamp&) const = default;
};

// The stamp of a regular file; none for anything else (missing, a folder).
std::optional<GallerySourceStamp> gallerySourceStamp(const QString& path);

// <folder>/<SHA-256 of the absolute path, 64 lower-case hex digits>/<mtime µs>-<size>.png
QString galleryThumbnailPath(const QString& folder, const QString& sourcePath,
                             const GallerySourceStamp& stamp);

// The thumbnail's size for a picture of that size: its longer side scaled to `side`, each side
// rounded and at least 1.
QSize galleryThumbnailSize(QSize picture, int side);

// Asks the requester's callback; a missing or throwing callback wants nothing.
bool galleryRequestStillWanted(const std::function<bool()>& stillWanted);

// Makes or finds the thumbnail of the source under folder, checking stillWanted between its
// steps: the thumbnail, the source itself (small enough already, not decodable, changed while it
// was decoded, or any failure), or none (missing source, no longer wanted). Never throws.
QCoro::Task<std::optional<QString>> loadGalleryThumbnail(QString folder, QString sourcePath,
                                                         std::function<bool()> stillWanted);

} // namespace mivo::admin
