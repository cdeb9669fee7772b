/*
 * Paints the sample into small images and compares single pixels with the expected band colours.
 * The unfiltered picture must match exactly, while filtered ones are checked against a separate
 * calculation with the filter's own matrix. The widget and the graphics item must both give the
 * same picture as the shared paint function, up to the last pixel.
 */
#include "app/editor/filter_sample_thumbnail.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace mivo::editor {
namespace {

// Repeated here rather than shared with the painter, so a changed band colour there fails these
// tests.
const QColor kBands[] = {QColor::fromRgb(127, 179, 224), QColor::fromRgb(226, 176, 143),
                         QColor::fromRgb(59, 74, 63)};

QImage sampleOf(const QString& filterId, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    // A pixel the painter misses stays black, which is none of the bands.
    image.fill(Qt::black);
    QPainter painter(&image);
    paintFilterSample(painter, QRectF(image.rect()), *design::PhotoFilter::byId(filterId));
    return image;
}

// The colour through the matrix, worked out here from its numbers.
QColor throughMatrix(const QColor& colour, const design::ColorMatrix& m) {
    const double in[] = {double(colour.red()), double(colour.green()), double(colour.blue()), 255};
    int out[3];
    for (int row = 0; row < 3; ++row) {
        // A matrix row has five numbers: four factors for red, green, blue and alpha, then an
        // offset. Green, row 1, takes factors 5 to 8 and offset 9.
        double sum = m[std::size_t(row * 5 + 4)];
        for (int column = 0; column < 4; ++column) {
            sum += m[std::size_t(row * 5 + column)] * in[column];
        }
        out[row] = int(std::lround(std::clamp(sum, 0.0, 255.0)));
    }
    return QColor::fromRgb(out[0], out[1], out[2]);
}

bool near(const QColor& a, const QColor& b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

TEST(FilterSampleThumbnailTest, TheOriginalShowsTheThreeBandsOneTwoOne) {
    const QImage image = sampleOf(QStringLiteral("original"), QSize(30, 80));
    for (int y = 0; y < 80; ++y) {
        // A quarter of 80 is 20, so the bands cover rows 0 to 19, 20 to 59 and 60 to 79.
        const QColor expected = kBands[y < 20 ? 0 : y < 60 ? 1 : 2];
        for (int x : {0, 15, 29}) {
            ASSERT_EQ(image.pixelColor(x, y), expected) << x << "," << y;
        }
    }
}

TEST(FilterSampleThumbnailTest, AFilterShowsTheBandsThroughItsMatrix) {
    for (const char* id : {"black_white", "vivid_warm", "cinema"}) {
        SCOPED_TRACE(id);
        const design::PhotoFilter& filter = *design::PhotoFilter::byId(QString::fromLatin1(id));
        const QImage image = sampleOf(filter.id, QSize(10, 40));
        // At height 40 the bands start at 0, 10 and 30; these rows are their middles.
        const int rows[] = {5, 20, 35};
        for (int band = 0; band < 3; ++band) {
            const QColor shown = image.pixelColor(5, rows[band]);
            const QColor expected = throughMatrix(kBands[band], filter.matrix());
            EXPECT_TRUE(near(shown, expected, 1)) << band << ": " << shown.name().toStdString()
                                                  << " not " << expected.name().toStdString();
            // Grey must be exact: the tolerance above would let the channels drift apart.
            if (filter.id == QStringLiteral("black_white")) {
                EXPECT_EQ(shown.red(), shown.green());
                EXPECT_EQ(shown.green(), shown.blue());
            }
        }
    }
}

TEST(FilterSampleThumbnailTest, TheWidgetAndTheItemFillTheirBoxWithTheSample) {
    const design::PhotoFilter& filter = *design::PhotoFilter::byId(QStringLiteral("original"));
    FilterSampleThumbnailWidget widget(filter);
    widget.resize(24, 40);
    const QImage shown = widget.grab().toImage();
    FilterSampleThumbnail item(filter, QSizeF(24, 40));
    QImage staged(24, 40, QImage::Format_RGB32);
    QPainter painter(&staged);
    item.paint(&painter, nullptr, nullptr);
    painter.end();
    for (const QImage& image : {shown, staged}) {
        EXPECT_EQ(image.pixelColor(12, 2), kBands[0]);
        EXPECT_EQ(image.pixelColor(12, 20), kBands[1]);
        // The bottom right pixel shows that the sample reaches the box's far edges.
        EXPECT_EQ(image.pixelColor(23, 39), kBands[2]);
    }
}

} // namespace
} // namespace mivo::editor
