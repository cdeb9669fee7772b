/*
 * Averages the brightness of an image in two steps: rgbaBytesOf flattens it to tightly packed
 * RGBA, and meanLumaOfRgba reads such bytes.
 */
#include "app/shell/mean_luma.h"

#include <QImage>

namespace mivo::shell {

double meanLumaOfRgba(const QByteArray& bytes) {
    const qsizetype pixels = bytes.size() / 4;
    if (pixels == 0) {
        return 0;
    }
    // Unsigned, as a plain char may be signed and turn 200 into -56.
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    double sum = 0;
    for (qsizetype i = 0; i < pixels; ++i) {
        const unsigned char* pixel = data + i * 4;
        sum += 0.299 * pixel[0] + 0.587 * pixel[1] + 0.114 * pixel[2];
    }
    return sum / double(pixels);
}

QByteArray rgbaBytesOf(const QImage& image) {
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    const qsizetype rowBytes = qsizetype(rgba.width()) * 4;
    QByteArray bytes;
    bytes.reserve(rowBytes * rgba.height());
    // Copied row by row, since scan lines may carry padding.
    for (int y = 0; y < rgba.height(); ++y) {
        bytes.append(reinterpret_cast<const char*>(rgba.constScanLine(y)), rowBytes);
    }
    return bytes;
}

} // namespace mivo::shell
