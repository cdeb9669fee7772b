#pragma once

#include "app/editor/picture_source.h"

#include <QCache>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QObject>
#include <memory>
#include <optional>

namespace mivo::support {
class HttpClient;
}

namespace mivo::editor {

// The decoded pictures of the editor's views and the guest screens. A file picture is decoded
// once, upright by its EXIF orientation, and kept under its path, size and modification time: a
// canvas rebuilt on every drag step decodes nothing, and a file written anew is decoded again. A
// web picture (the library's template thumbnails) is fetched once; views repaint when
// pictureArrived names it. A picture that cannot be had answers none, and its views draw their
// fallback. UI thread only.
class PictureCache : public QObject {
    Q_OBJECT

  public:
    explicit PictureCache(QObject* parent = nullptr);
    ~PictureCache() override;

    // The process-wide cache, made on first use and ended with the application.
    static PictureCache& shared();

    // The picture now: none for a missing or undecodable file, and for a web picture that has
    // not arrived (its fetch starts on the first ask) or could not be fetched.
    std::optional<QImage> picture(const PictureSource& source);

    // Caps the decoded files at most pictures and at most bytes together (start-up sets the
    // process's cache once). Every picture counts for at least its share of the bytes
    // (bytes / pictures), so both caps hold; the least recently used go first.
    void setLimits(int pictures, qint64 bytes);

    // Forgets every decoded file picture (after a print, whose large decodes need not stay); web
    // pictures stay.
    void clearFiles() { files_.clear(); }

    // True while the web picture's fetch runs: a view shows nothing yet rather than its
    // fallback, which it shows once the fetch has settled without a picture.
    bool isFetching(const QUrl& url) const;

  signals:
    // A web picture was fetched; views that asked for it repaint.
    void pictureArrived(const QUrl& url);
    // A web picture's fetch has ended, with a picture or without one.
    void webPictureSettled(const QUrl& url);

  private:
    struct FilePicture {
        qint64 size = 0;
        QDateTime modified;
        std::optional<QImage> image; // none: the file could not be decoded
    };
    struct WebPicture {
        bool fetched = false;
        std::optional<QImage> image;
    };

    std::optional<QImage> filePicture(const QString& path);
    std::optional<QImage> webPicture(const QUrl& url);
    QCoro::Task<> fetch(QUrl url);

    // Decoded files at full size can be large; the least recently used go first.
    QCache<QString, FilePicture> files_;
    // The least a picture counts for, in KiB.
    int minimumCostKiB_ = 1;
    QHash<QUrl, WebPicture> web_;
    std::unique_ptr<support::HttpClient> http_;
    int fetching_ = 0;
};

} // namespace mivo::editor
