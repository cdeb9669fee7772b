/*
 * Recolours an image by running each pixel through a matrix of four rows with five factors. The
 * work is done in place on a converted copy, one task for each pixel row, and the call returns
 * when all rows are done.
 */
#include "app/design/color_matrix_filter.h"

#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace mivo::design {
namespace {

// Clamped before rounding, so a huge value cannot overflow the int: 270 gives 255, -3 gives 0 and
// 99.5 gives 100.
int channel(double value) {
    return static_cast<int>(std::lround(std::clamp(value, 0.0, 255.0)));
}

void filterRow(QRgb* row, int width, const ColorMatrix& m) {
    for (int x = 0; x < width; ++x) {
        // All four channels are read before the pixel is overwritten, as each output may depend on
        // all of them.
        const double r = qRed(row[x]);
        const double g = qGreen(row[x]);
        const double b = qBlue(row[x]);
        const double a = qAlpha(row[x]);
        row[x] = qRgba(channel(m[0] * r + m[1] * g + m[2] * b + m[3] * a + m[4]),
                       channel(m[5] * r + m[6] * g + m[7] * b + m[8] * a + m[9]),
                       channel(m[10] * r + m[11] * g + m[12] * b + m[13] * a + m[14]),
                       channel(m[15] * r + m[16] * g + m[17] * b + m[18] * a + m[19]));
    }
}

} // namespace

QImage applyColorMatrix(const QImage& image, const ColorMatrix& matrix) {
    QImage result = image.convertToFormat(QImage::Format_ARGB32);
    const int width = result.width();
    // Rows are independent; a print-sized photo is worth spreading over the
    // cores.
    std::vector<int> rows(static_cast<std::size_t>(result.height()));
    std::iota(rows.begin(), rows.end(), 0);
    // bits() can detach the image's data, so it is called once here and not from the parallel
    // tasks.
    uchar* bits = result.bits();
    const qsizetype stride = result.bytesPerLine();
    QtConcurrent::blockingMap(
        rows, [&](int y) { filterRow(reinterpret_cast<QRgb*>(bits + y * stride), width, matrix); });
    return result;
}

} // namespace mivo::design
