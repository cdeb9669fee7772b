#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QImage>
#include <functional>
#include <optional>

namespace mivo::shell {

// Decodes image bytes (JPEG or PNG) scaled to a width, the height in proportion, off the UI
// thread. The future holds a null image when the bytes do not decode. Injected into the camera
// previews, so that a test can hold a decode open and finish it when it wants.
using ScaledImageDecoder = std::function<QFuture<QImage>(QByteArray bytes, int width)>;

// QImageReader on the shared thread pool; the reader lives only as long as its decode.
ScaledImageDecoder concurrentScaledImageDecoder();

// Awaits a decode: a null image when it was cancelled or gave nothing; rethrows what the decode
// threw.
QCoro::Task<QImage> awaitDecodedImage(QFuture<QImage> decoding);

// A picture decoded ahead of the preview that will show it, so that the preview's first paint
// already holds it: decodeAhead decodes the bytes at the width off the UI thread and keeps the
// picture (the last one only); a preview given the same bytes at the same width takes it at once
// instead of decoding again.
QCoro::Task<> decodeAhead(QByteArray bytes, int width);
std::optional<QImage> pictureDecodedAhead(const QByteArray& bytes, int width);

} // namespace mivo::shell
