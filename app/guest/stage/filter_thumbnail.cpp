#include "app/guest/stage/filter_thumbnail.h"

#include "app/design/color_matrix_filter.h"
#include "app/design/print_picture.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>

namespace mivo::guest {
namespace {

// Scaled while decoding, so a full-size photo never lands in memory whole.
std::optional<QImage> decodeThumbnail(QByteArray jpeg) {
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    if (stored.isValid() && stored.width() > 0 && stored.height() > 0) {
        // The scaled size applies before the EXIF turn: a turned photo's upright width is its
        // stored height.
        const bool turned =
            reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
        const double uprightWidth = turned ? stored.height() : stored.width();
        const double factor = FilterThumbnails::kDecodeWidth / uprightWidth;
        reader.setScaledSize(QSize(std::max(1, qRound(stored.width() * factor)),
                                   std::max(1, qRound(stored.height() * factor))));
    }
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        return std::nullopt;
    }
    return image.convertToFormat(QImage::Format_ARGB32);
}

} // namespace

FilterThumbnails::FilterThumbnails(QObject* parent) : QObject(parent) {}

FilterThumbnails::~FilterThumbnails() {
    if (watcher_) {
        watcher_->waitForFinished();
    }
}

FilterThumbnails& FilterThumbnails::shared() {
    static FilterThumbnails* thumbnails = new FilterThumbnails(QCoreApplication::instance());
    return *thumbnails;
}

bool FilterThumbnails::sameBytes(const QByteArray& a, const QByteArray& b) {
    // Bytes handed down a rebuild share their data, so the quick test nearly always answers.
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

std::optional<QImage> FilterThumbnails::picture(const QByteArray& jpeg,
                                                const design::PhotoFilter& filter) {
    if (!sameBytes(jpeg, wanted_)) {
        wanted_ = jpeg;
        if (sameBytes(jpeg, decoded_)) {
            dropDecode();
        } else {
            startDecode(jpeg);
        }
    }
    if (!shown_) {
        return std::nullopt;
    }
    if (filter.id == u"original") {
        return shown_;
    }
    auto found = filtered_.constFind(filter.id);
    if (found == filtered_.constEnd()) {
        found = filtered_.insert(filter.id, design::applyColorMatrix(*shown_, filter.matrix()));
    }
    return *found;
}

void FilterThumbnails::paint(QPainter& painter, const QRectF& box, const QByteArray& jpeg,
                             const design::PhotoFilter& filter) {
    if (const std::optional<QImage> shown = picture(jpeg, filter)) {
        design::drawPictureCovering(painter, *shown, box, std::nullopt);
    }
}

void FilterThumbnails::dropDecode() {
    if (watcher_) {
        // The decode runs on to its end in the pool; its result is not taken.
        watcher_->disconnect(this);
        watcher_->deleteLater();
        watcher_ = nullptr;
        decoding_.clear();
    }
}

void FilterThumbnails::startDecode(const QByteArray& jpeg) {
    if (watcher_ && sameBytes(jpeg, decoding_)) {
        return;
    }
    // A newer photo replaces the one on its way.
    dropDecode();
    decoding_ = jpeg;
    watcher_ = new QFutureWatcher<std::optional<QImage>>(this);
    connect(watcher_, &QFutureWatcherBase::finished, this, [this, watcher = watcher_] {
        std::optional<QImage> image = watcher->result();
        watcher->deleteLater();
        watcher_ = nullptr;
        decoded_ = std::exchange(decoding_, {});
        shown_ = std::move(image);
        filtered_.clear();
        emit decoded();
    });
    watcher_->setFuture(QtConcurrent::run(decodeThumbnail, jpeg));
}

} // namespace mivo::guest
