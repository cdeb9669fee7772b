#include "app/editor/picture_cache.h"

#include "app/design/errors.h"
#include "app/design/print_picture.h"
#include "app/support/http_client.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLoggingCategory>
#include <chrono>

namespace mivo::editor {
namespace {

Q_LOGGING_CATEGORY(pictureLog, "mivo.editor.pictures")

// Costs are in KiB: full-size photos and print backgrounds run to tens of megabytes each, and a
// booth running for weeks sees many events' pictures.
constexpr int kFileBudgetKiB = 512 * 1024;
constexpr std::chrono::seconds kFetchTimeout{30};
// A picture of a design is a few megabytes at most.
constexpr qint64 kMaxPictureBytes = 64 << 20;

int costOf(const std::optional<QImage>& image) {
    return image ? std::max<int>(1, int(image->sizeInBytes() / 1024)) : 1;
}

} // namespace

PictureCache::PictureCache(QObject* parent) : QObject(parent), files_(kFileBudgetKiB) {}

PictureCache::~PictureCache() {
    if (!http_ || fetching_ == 0) {
        return;
    }
    // Closing ends the running fetches; they resume through queued calls and return without
    // touching the cache. The client must outlive those calls, so it goes after them.
    http_->close();
    support::HttpClient* client = http_.release();
    if (QCoreApplication* application = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(
            application, [client] { delete client; }, Qt::QueuedConnection);
    } else {
        delete client;
    }
}

PictureCache& PictureCache::shared() {
    static PictureCache* cache = new PictureCache(QCoreApplication::instance());
    return *cache;
}

std::optional<QImage> PictureCache::picture(const PictureSource& source) {
    return source.isFile() ? filePicture(source.path()) : webPicture(source.url());
}

void PictureCache::setLimits(int pictures, qint64 bytes) {
    const qint64 budgetKiB = std::max<qint64>(1, bytes / 1024);
    files_.setMaxCost(int(budgetKiB));
    minimumCostKiB_ = int(std::max<qint64>(1, budgetKiB / std::max(1, pictures)));
}

std::optional<QImage> PictureCache::filePicture(const QString& path) {
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile()) {
        return std::nullopt;
    }
    const qint64 size = info.size();
    const QDateTime modified = info.lastModified();
    if (const FilePicture* kept = files_.object(path);
        kept && kept->size == size && kept->modified == modified) {
        return kept->image;
    }
    auto decoded = std::make_unique<FilePicture>(FilePicture{size, modified, std::nullopt});
    try {
        decoded->image = design::decodePictureFile(path);
    } catch (const design::FormatError& error) {
        // Kept as undecodable until the file changes, so it is not read again on every paint.
        qCWarning(pictureLog) << error.what();
    }
    std::optional<QImage> image = decoded->image;
    files_.insert(path, decoded.release(), std::max(minimumCostKiB_, costOf(image)));
    return image;
}

std::optional<QImage> PictureCache::webPicture(const QUrl& url) {
    if (!url.isValid() || url.isEmpty()) {
        return std::nullopt;
    }
    if (const auto kept = web_.constFind(url); kept != web_.constEnd()) {
        return kept->image;
    }
    web_.insert(url, WebPicture{});
    fetch(url);
    return std::nullopt;
}

QCoro::Task<> PictureCache::fetch(QUrl url) {
    if (!http_) {
        http_ = std::make_unique<support::HttpClient>();
    }
    ++fetching_;
    std::optional<QImage> image;
    try {
        // The request is made before it is awaited: g++ 12 destroys a temporary inside a
        // co_await expression twice. With the request built inside it, the kept pictures were
        // no longer found by their address, and every paint fetched them again.
        QCoro::Task<support::HttpResponse> sending =
            http_->send(support::HttpRequest{"GET", url, {}, {}}, kFetchTimeout, kMaxPictureBytes);
        const support::HttpResponse response = co_await sending;
        QImage decoded;
        if (response.status == 200 && decoded.loadFromData(response.body)) {
            image = std::move(decoded);
        } else {
            qCWarning(pictureLog).noquote()
                << "No picture at" << support::loggableUrl(url) << "status" << response.status;
        }
    } catch (const design::StateError&) {
        co_return; // the cache is going away
    } catch (const support::HttpClientError& error) {
        qCWarning(pictureLog) << error.what();
    }
    --fetching_;
    web_.insert(url, WebPicture{true, image});
    if (image) {
        emit pictureArrived(url);
    }
    emit webPictureSettled(url);
}

bool PictureCache::isFetching(const QUrl& url) const {
    const auto kept = web_.constFind(url);
    return kept != web_.constEnd() && !kept->fetched;
}

} // namespace mivo::editor
