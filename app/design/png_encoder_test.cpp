/*
 * Checks the encoder by decoding its PNGs with Qt and comparing pixels, and by comparing the bytes
 * of a page encoded while it changes with those of the finished page encoded in one go. Both rest
 * on one generated image whose content depends only on its size and seed.
 */
#include "app/design/errors.h"
#include "app/design/png_encoder.h"

#include <QImage>
#include <chrono>
#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace mivo::design {
namespace {

// Noise over a gradient, with alpha, so that every filter gets chosen somewhere.
QImage sample(int width, int height, std::uint32_t seed) {
    QImage image(width, height, QImage::Format_RGBA8888);
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            // Blocks 13 pixels wide and 7 rows high, a third of them noisy in red and green; the
            // rest keep the smooth gradient.
            const bool noisy = (y / 7 + x / 13) % 3 == 0;
            const auto noise = [&] { return static_cast<uchar>(random() & 0xFF); };
            row[x * 4 + 0] = noisy ? noise() : static_cast<uchar>(x * 255 / width);
            row[x * 4 + 1] = noisy ? noise() : static_cast<uchar>(y * 255 / height);
            row[x * 4 + 2] = static_cast<uchar>((x ^ y) & 0xFF);
            row[x * 4 + 3] = y % 5 == 0 ? noise() : 255;
        }
    }
    return image;
}

TEST(PngEncoder, ImagesComeBackPixelForPixel) {
    struct Case {
        int width, height;
    };
    // One row, one band exactly, a band and one row, many bands.
    for (const Case& c : {Case{1, 1}, Case{3, 96}, Case{17, 97}, Case{640, 1001}}) {
        SCOPED_TRACE(std::to_string(c.width) + " by " + std::to_string(c.height));
        // The seed comes from the size, so a failing case gives the same pixels on every run.
        const QImage original = sample(c.width, c.height, c.width * 31 + c.height);
        const QByteArray png = encodeRgbaPng(original);
        QImage decoded;
        ASSERT_TRUE(decoded.loadFromData(png, "PNG"));
        EXPECT_EQ(decoded.convertToFormat(QImage::Format_RGBA8888), original);
    }
}

TEST(PngEncoder, OtherFormatsAreWrittenAsStraightRgba) {
    QImage premultiplied(20, 10, QImage::Format_ARGB32_Premultiplied);
    premultiplied.fill(QColor(200, 100, 50, 128));
    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(encodeRgbaPng(premultiplied), "PNG"));
    // Compared premultiplied because the straight colour is rounded on the way: at alpha 128 a red
    // of 200 is stored as about 100, and turning that back need not give exactly 200.
    EXPECT_EQ(decoded.convertToFormat(QImage::Format_ARGB32_Premultiplied), premultiplied);
    EXPECT_TRUE(decoded.hasAlphaChannel());
}

TEST(PngPageEncoder, BandsStartedEarlyGiveTheBytesOfTheFinishedPage) {
    struct Case {
        const char* what;
        std::vector<RowSpan> changing;
    };
    // Band k holds rows 96k to 96k + 95 and reads the row above them.
    const std::vector<Case> cases{
        {"nothing changes", {}},
        {"everything changes", {{0, 1001}}},
        {"the row above a band", {{95, 96}}},
        {"a band's first row", {{96, 97}}},
        {"a band's last row", {{191, 192}}},
        {"two spans, one past the end", {{300, 310}, {900, 1200}}},
        {"a span starting above the page", {{-1, 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QImage page = sample(640, 1001, 7);
        QByteArray png;
        {
            // The encoder keeps a reference to the page, so the page is declared outside this
            // block and outlives it.
            PngPageEncoder encoder(page);
            encoder.startBandsClearOf(c.changing);
            // Long enough for every band started to have read its rows.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            // Inverting the rows makes a band that was started too early show up, as it would hold
            // the old pixels. With {95, 96}, bands 0 and 1 must both wait: row 95 is the last of
            // band 0 and the row above band 1.
            for (const RowSpan& span : c.changing) {
                // Spans may reach past the page, so they are cut to it: {900, 1200} changes rows
                // 900 to 1000, and {-1, 5} rows 0 to 4.
                for (int y = std::max(0, span.top); y < std::min(page.height(), span.bottom); ++y) {
                    // Nothing else shares this image, so scanLine does not detach it and the
                    // pixels stay where the bands read them.
                    uchar* row = page.scanLine(y);
                    for (int x = 0; x < page.bytesPerLine(); ++x) {
                        row[x] = static_cast<uchar>(255 - row[x]);
                    }
                }
            }
            png = encoder.finish();
        }
        EXPECT_EQ(png, encodeRgbaPng(page));
    }
}

TEST(PngPageEncoder, OnlyPagesOf32BitPixelsAreTaken) {
    EXPECT_THROW(PngPageEncoder{QImage()}, FormatError);
    // A 24-bit page is refused here, whereas encodeRgbaPng converts such an image first.
    EXPECT_THROW(PngPageEncoder{QImage(4, 4, QImage::Format_RGB888)}, FormatError);
}

TEST(PngEncoder, AnEmptyImageIsRefused) {
    EXPECT_THROW(encodeRgbaPng(QImage()), FormatError);
}

} // namespace
} // namespace mivo::design
