/*
 * Turns one source photo into the path a card should show. The loader stamps the source, looks for
 * a thumbnail of that name, and otherwise sends two pieces of work to the thread pool: reading the
 * file with its header size, then decoding, writing and tidying up. Between them it returns to the
 * awaiting coroutine, where the requester is asked again. The stamp taken at the start names the
 * thumbnail and is compared once more after the decode, so it must be taken before the bytes are
 * read.
 */
#include "app/admin/gallery_thumbnail_job.h"

#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QtConcurrent/QtConcurrentRun>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace mivo::admin {

namespace fs = std::filesystem;

namespace {

// Goes through UTF-16 rather than a narrow string, so that names with non-ASCII letters do not
// depend on the platform's narrow encoding.
fs::path toPath(const QString& text) {
    return fs::path(text.toStdU16String());
}
QString fromPath(const fs::path& path) {
    return QString::fromStdU16String(path.u16string());
}

// The source's bytes with the size its header gives; an invalid size when the header does not
// read as a picture.
struct ReadSource {
    QByteArray bytes;
    QSize size;
};

// A file that cannot be opened gives no bytes and an invalid size, which the loader treats like an
// undecodable picture.
ReadSource readSource(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    ReadSource read{file.readAll(), QSize()};
    QBuffer buffer(&read.bytes);
    buffer.open(QIODevice::ReadOnly);
    // Asks the header for the size without decoding the pixels, so small pictures and non-pictures
    // are sorted out cheaply.
    read.size = QImageReader(&buffer).size();
    return read;
}

// Empty bytes stand for failure of either half, the decoding or the PNG encoding.
QByteArray decodeToPng(const QByteArray& bytes, QSize target) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Decoded straight to the thumbnail's size, so a large print never lies in memory whole.
    reader.setScaledSize(target);
    // The turn stored in the photo is applied after the scaling. A 1800 x 1200 file marked as
    // turned by a quarter is scaled to 640 x 427 and comes out as 427 x 640, so the longer side
    // stays within the limit.
    reader.setAutoTransform(true);
    const QImage frame = reader.read();
    if (frame.isNull()) {
        return {};
    }
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    if (!QImageWriter(&out, "png").write(frame)) {
        return {};
    }
    return png;
}

// The error code overload reports a failure instead of throwing, so this can be called inside a
// catch block and for a file that is already gone.
void removeQuietly(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

// Writes through a temporary file, so that a reader never sees half a thumbnail; a thumbnail
// that another request for the same source wrote meanwhile is kept. Throws on a failed write.
void writeThumbnail(const fs::path& thumbnail, const QByteArray& png) {
    fs::create_directories(thumbnail.parent_path());
    const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    fs::path temporary = thumbnail;
    // Lies in the thumbnail's own folder, so the rename stays within one file system, and ends in
    // ".tmp", so removeOlderThumbnails, which looks for ".png", passes over it.
    temporary += "." + std::to_string(now.count()) + ".tmp";
    try {
        QFile file(fromPath(temporary));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(png) != png.size() || !file.flush()) {
            throw std::runtime_error("the thumbnail could not be written");
        }
        // Closed before the rename, as some platforms refuse to rename an open file.
        file.close();
        if (!fs::exists(thumbnail)) {
            fs::rename(temporary, thumbnail);
        }
    } catch (...) {
        removeQuietly(temporary);
        throw;
    }
    // After a rename nothing is left under this name; the call matters when the thumbnail already
    // existed and the temporary file was not used.
    removeQuietly(temporary);
}

// Thumbnails of earlier states of the same source; other files of the folder stay.
void removeOlderThumbnails(const fs::path& thumbnail) {
    for (const fs::directory_entry& entry : fs::directory_iterator(thumbnail.parent_path())) {
        if (entry.path() != thumbnail && entry.path().extension() == ".png") {
            removeQuietly(entry.path());
        }
    }
}

// Steps that follow the decode without a check in between, run together off the UI thread:
// decode, make sure the source did not change meanwhile, write, tidy up. Gives the thumbnail or
// the source; none when something failed.
std::optional<QString> makeThumbnail(const ReadSource& read, QSize target,
                                     const QString& sourcePath, GallerySourceStamp before,
                                     const QString& thumbnailPath) {
    try {
        const QByteArray png = decodeToPng(read.bytes, target);
        if (png.isEmpty()) {
            return sourcePath;
        }
        // A different stamp means the decoded bytes may not be the state that the thumbnail's name
        // promises, so nothing is written and the source is shown.
        if (gallerySourceStamp(sourcePath) != before) {
            return sourcePath;
        }
        const fs::path thumbnail = toPath(thumbnailPath);
        writeThumbnail(thumbnail, png);
        removeOlderThumbnails(thumbnail);
        return thumbnailPath;
    } catch (...) {
        return std::nullopt;
    }
}

// Stamps the source anew, because it may have been deleted while the request was working.
std::optional<QString> sourceIfItExists(const QString& sourcePath) {
    if (gallerySourceStamp(sourcePath)) {
        return sourcePath;
    }
    return std::nullopt;
}

} // namespace

std::optional<GallerySourceStamp> gallerySourceStamp(const QString& path) {
    std::error_code error;
    const fs::path file = toPath(path);
    // The overload with an error code answers false for a missing path, so no exception arises
    // here.
    if (path.isEmpty() || !fs::is_regular_file(file, error)) {
        return std::nullopt;
    }
    const fs::file_time_type modified = fs::last_write_time(file, error);
    if (error) {
        return std::nullopt;
    }
    const std::uintmax_t size = fs::file_size(file, error);
    if (error) {
        return std::nullopt;
    }
    // The file clock's epoch differs between platforms; converting to system time makes the number
    // count from the Unix epoch.
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::file_clock::to_sys(modified).time_since_epoch());
    return GallerySourceStamp{std::int64_t(micros.count()), std::int64_t(size)};
}

bool galleryRequestStillWanted(const std::function<bool()>& stillWanted) {
    try {
        return stillWanted && stillWanted();
    } catch (...) {
        return false;
    }
}

// All states of one source share a folder and differ in the file name, which is what lets
// removeOlderThumbnails find the earlier ones. The hash gives a folder name of fixed length
// without separators, however long the path is.
QString galleryThumbnailPath(const QString& folder, const QString& sourcePath,
                             const GallerySourceStamp& stamp) {
    const QString absolute = QFileInfo(sourcePath).absoluteFilePath();
    const QString key = QString::fromLatin1(
        QCryptographicHash::hash(absolute.toUtf8(), QCryptographicHash::Sha256).toHex());
    return folder + QLatin1Char('/') + key + QLatin1Char('/') +
           QString::number(stamp.modifiedMicros) + QLatin1Char('-') + QString::number(stamp.size) +
           QStringLiteral(".png");
}

// The picture must not be empty, as its longer side is the divisor; the loader turns such sizes
// away first. For 1200 x 1800 and a side of 640 the width is 1200 * 640 / 1800 = 426.67, so 427,
// and the height 640.
QSize galleryThumbnailSize(QSize picture, int side) {
    const int longer = std::max(picture.width(), picture.height());
    const auto scaled = [&](int length) {
        return std::max(1, int(std::lround(double(length) * side / longer)));
    };
    return QSize(scaled(picture.width()), scaled(picture.height()));
}

// The parameters are taken by value because the coroutine outlives the call's arguments when it
// suspends.
QCoro::Task<std::optional<QString>> loadGalleryThumbnail(QString folder, QString sourcePath,
                                                         std::function<bool()> stillWanted) {
    try {
        const std::optional<GallerySourceStamp> stamp = gallerySourceStamp(sourcePath);
        if (!stamp || !galleryRequestStillWanted(stillWanted)) {
            co_return std::nullopt;
        }
        const QString thumbnailPath = galleryThumbnailPath(folder, sourcePath, *stamp);
        // The name holds the source's time and size, so its existence alone proves a match and the
        // PNG is not opened.
        if (QFileInfo::exists(thumbnailPath)) {
            co_return thumbnailPath;
        }
        if (!galleryRequestStillWanted(stillWanted)) {
            co_return std::nullopt;
        }
        QFuture<ReadSource> reading = QtConcurrent::run(&readSource, sourcePath);
        ReadSource read = co_await reading;
        if (!read.size.isValid() || read.size.isEmpty()) {
            co_return sourceIfItExists(sourcePath);
        }
        // A side of exactly 640 still counts as small enough.
        if (std::max(read.size.width(), read.size.height()) <= kGalleryThumbnailSide) {
            co_return sourcePath;
        }
        // Reading may have taken a while, so the requester is asked again before the costlier
        // decode.
        if (!galleryRequestStillWanted(stillWanted)) {
            co_return std::nullopt;
        }
        const QSize target = galleryThumbnailSize(read.size, kGalleryThumbnailSide);
        // The bytes are moved into the task, not copied; read must not be used after this, which
        // is why target is worked out above.
        QFuture<std::optional<QString>> making = QtConcurrent::run(
            [read = std::move(read), target, sourcePath, stamp = *stamp, thumbnailPath] {
                return makeThumbnail(read, target, sourcePath, stamp, thumbnailPath);
            });
        const std::optional<QString> made = co_await making;
        if (made) {
            co_return *made;
        }
    } catch (...) {
        // Falls through to the source: a card always has something to try.
    }
    co_return sourceIfItExists(sourcePath);
}

} // namespace mivo::admin
