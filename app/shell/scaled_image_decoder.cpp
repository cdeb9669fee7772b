#include "app/shell/scaled_image_decoder.h"

#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>

namespace mivo::shell {

namespace {

QImage decodeScaled(const QByteArray& bytes, int width) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (size.isValid() && size.width() > 0 && width > 0) {
        const int height =
            std::max(1, int(std::lround(double(size.height()) * width / size.width())));
        reader.setScaledSize(QSize(width, height));
    }
    return reader.read();
}

struct DecodedAhead {
    QByteArray bytes;
    int width = 0;
    QImage picture;
};

// Only the UI thread reads and writes it.
DecodedAhead& decodedAhead() {
    static DecodedAhead held;
    return held;
}

} // namespace

ScaledImageDecoder concurrentScaledImageDecoder() {
    return [](QByteArray bytes, int width) {
        return QtConcurrent::run(
            [bytes = std::move(bytes), width] { return decodeScaled(bytes, width); });
    };
}

QCoro::Task<QImage> awaitDecodedImage(QFuture<QImage> decoding) {
    // Awaited as a future without a result, so that a cancelled decode is a null image rather
    // than a read of a result that never came.
    QFuture<void> finished(decoding);
    co_await finished;
    if (decoding.isCanceled() || decoding.resultCount() == 0) {
        co_return QImage();
    }
    co_return decoding.result();
}

QCoro::Task<> decodeAhead(QByteArray bytes, int width) {
    if (pictureDecodedAhead(bytes, width)) {
        co_return;
    }
    QCoro::Task<QImage> decoding = awaitDecodedImage(concurrentScaledImageDecoder()(bytes, width));
    QImage picture = co_await decoding;
    if (!picture.isNull()) {
        decodedAhead() = {std::move(bytes), width, std::move(picture)};
    }
}

std::optional<QImage> pictureDecodedAhead(const QByteArray& bytes, int width) {
    const DecodedAhead& held = decodedAhead();
    // The shown photo usually shares the very bytes it was decoded from: no comparison then.
    const bool same = held.bytes.size() == bytes.size() &&
                      (held.bytes.constData() == bytes.constData() || held.bytes == bytes);
    if (held.picture.isNull() || held.width != width || !same) {
        return std::nullopt;
    }
    return held.picture;
}

} // namespace mivo::shell
