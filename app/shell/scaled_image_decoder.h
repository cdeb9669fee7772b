#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QImage>
#include <functional>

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

} // namespace mivo::shell
