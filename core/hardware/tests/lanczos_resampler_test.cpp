/*
 * Tests the Lanczos resampler by comparing paths that must give identical bytes: three channels
 * against four, rows fed in bands against the whole picture, and turning during the pass against
 * turning afterwards. The last two tests check the values themselves, on flat pictures and at a
 * hard edge. The inputs come from a fixed pseudo-random sequence or simple shapes, so a failure
 * can be repeated.
 */
#include "core/hardware/image_transforms.h"
#include "core/hardware/lanczos_resampler.h"
#include "core/hardware/tests/photo_fixtures.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <span>
#include <string>

namespace nativecore::hardware {
namespace {

using namespace testing;

// Busy, deterministic content: every channel differs from its neighbours.
RasterImage busyImage(std::uint32_t width, std::uint32_t height, int channels) {
    RasterImage image(width, height, channels);
    std::uint32_t state = 12345;
    for (auto& byte : image.pixels) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    return image;
}

RasterImage withOpaqueAlpha(const RasterImage& rgb) {
    RasterImage rgba(rgb.width, rgb.height, 4);
    // The two indexes advance in step, three bytes in the source for four in the target. Alpha is
    // 255 throughout, so it cannot change the colours.
    for (std::size_t i = 0, j = 0; i < rgb.pixels.size(); i += 3, j += 4) {
        rgba.pixels[j] = rgb.pixels[i];
        rgba.pixels[j + 1] = rgb.pixels[i + 1];
        rgba.pixels[j + 2] = rgb.pixels[i + 2];
        rgba.pixels[j + 3] = 255;
    }
    return rgba;
}

struct SizeCase {
    std::uint32_t inWidth, inHeight, outWidth, outHeight;
};

constexpr SizeCase sizes[] = {
    {257, 131, 100, 50}, // shrink both ways, widths that are no multiple of the vector size
    {300, 200, 299, 200}, {64, 40, 150, 90}, // grow
    {1000, 3, 7, 3},                         // very wide filter windows
    {5, 400, 5, 33},
};

TEST(LanczosResampler, RgbGivesTheSameBytesAsTheGeneralPath) {
    // The RGB row pass has a vectorised form; the four-channel path is the plain one.
    for (const auto& c : sizes) {
        // In the 1000 to 7 case each output pixel spans 143 input pixels and the filter reaches
        // three times that to either side, a window of about 857 pixels that is cut off at the
        // borders.
        SCOPED_TRACE(std::to_string(c.inWidth) + "x" + std::to_string(c.inHeight) + " to " +
                     std::to_string(c.outWidth) + "x" + std::to_string(c.outHeight));
        const RasterImage rgb = busyImage(c.inWidth, c.inHeight, 3);
        const RasterImage fromRgb = resampleLanczos3(rgb, c.outWidth, c.outHeight);
        const RasterImage fromRgba =
            resampleLanczos3(withOpaqueAlpha(rgb), c.outWidth, c.outHeight);
        ASSERT_EQ(fromRgb.width, c.outWidth);
        ASSERT_EQ(fromRgb.height, c.outHeight);
        EXPECT_EQ(fromRgb.pixels, toRgb(fromRgba).pixels);
    }
}

// A decoded picture handed out row by row, counting what it hands out.
class RowsOf final : public RowSource {
  public:
    // Keeps a reference, so the image must outlive this object.
    explicit RowsOf(const RasterImage& image) : image_(image) {}
    std::uint32_t width() const override { return image_.width; }
    std::uint32_t height() const override { return image_.height; }
    int channels() const override { return image_.channels; }
    void readRows(std::span<std::uint8_t* const> rows) override {
        for (std::uint8_t* row : rows) {
            // A fatal assertion only leaves this function; the resampler that called it goes on,
            // and the test is marked as failed.
            ASSERT_LT(next_, image_.height) << "read past the last row";
            std::copy_n(image_.row(next_), image_.rowBytes(), row);
            ++next_;
        }
    }

  private:
    const RasterImage& image_;
    // The next row to hand out. It never goes back, so an object serves for one pass.
    std::uint32_t next_ = 0;
};

TEST(LanczosResampler, RowBandsGiveTheBytesOfTheWholePicture) {
    // Tall enough for many bands (64 output rows each) and a ring that wraps.
    constexpr SizeCase bandSizes[] = {
        {157, 531, 60, 250}, {200, 400, 100, 64}, {90, 500, 90, 151},
        {97, 61, 40, 30},    {64, 40, 150, 90},   {1000, 3, 7, 3},
    };
    for (const auto& c : bandSizes) {
        // An output of 250 rows needs four bands, the last with 58 rows; 64 rows fill exactly one
        // band, and 30 do not fill the first.
        for (const int channels : {1, 2, 3, 4}) {
            const RasterImage image = busyImage(c.inWidth, c.inHeight, channels);
            for (int orientation = 1; orientation <= 8; ++orientation) {
                SCOPED_TRACE(std::to_string(c.inWidth) + "x" + std::to_string(c.inHeight) + " to " +
                             std::to_string(c.outWidth) + "x" + std::to_string(c.outHeight) + ", " +
                             std::to_string(channels) + " channels, orientation " +
                             std::to_string(orientation));
                // A fresh source for each orientation, because the previous one has been read to
                // its end.
                RowsOf rows(image);
                const RasterImage banded =
                    resampleLanczos3UprightFromRows(rows, c.outWidth, c.outHeight, orientation);
                const RasterImage whole =
                    resampleLanczos3Upright(image, c.outWidth, c.outHeight, orientation);
                ASSERT_EQ(banded.width, whole.width);
                ASSERT_EQ(banded.height, whole.height);
                ASSERT_EQ(banded.channels, whole.channels);
                EXPECT_EQ(banded.pixels, whole.pixels);
            }
        }
    }
}

TEST(LanczosResampler, TurningWithinThePassEqualsTurningAfterIt) {
    const RasterImage rgb = busyImage(97, 61, 3);
    const RasterImage grey = busyImage(97, 61, 1);
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE("orientation " + std::to_string(orientation));
        for (const RasterImage* image : {&rgb, &grey}) {
            // The sizes are those before turning: 40 by 30 comes out as 30 by 40 for orientations
            // 5 to 8. The second and third pairs keep the width or the height of the source, so
            // only one direction is resized.
            for (const auto& [w, h] : {std::pair{40u, 30u}, {97u, 30u}, {40u, 61u}}) {
                const RasterImage turned = resampleLanczos3Upright(*image, w, h, orientation);
                const RasterImage expected =
                    orientUpright(resampleLanczos3(*image, w, h), orientation, false);
                ASSERT_EQ(turned.width, expected.width);
                ASSERT_EQ(turned.height, expected.height);
                EXPECT_EQ(turned.pixels, expected.pixels) << w << "x" << h;
            }
        }
    }
}

TEST(LanczosResampler, KeepsFlatAreasAndExtremesExact) {
    // The filter weights must add up to exactly one after rounding, or flat areas would drift.
    // Clamping could hide a drift at 0 or 255, but not at 1, 128 or 254.
    for (const std::uint8_t value : {0, 1, 128, 254, 255}) {
        const RasterImage flat = resampleLanczos3(solidGrey(301, 203, value), 100, 77);
        for (const auto byte : flat.pixels) {
            ASSERT_EQ(byte, value);
        }
    }
}

TEST(LanczosResampler, SharpEdgesRingButStayInRange) {
    // Lanczos overshoots at a hard edge; the result must clamp, not wrap around.
    RasterImage edge(200, 4, 3);
    for (std::uint32_t y = 0; y < 4; ++y) {
        for (std::uint32_t x = 0; x < 200; ++x) {
            std::fill_n(edge.row(y) + x * 3, 3, x < 100 ? 0 : 255);
        }
    }
    const RasterImage grown = resampleLanczos3(edge, 450, 4);
    // The edge lands near x = 225; the lobes next to it undershoot below 0 and overshoot above
    // 255, which must clamp instead of wrapping around.
    for (std::uint32_t x = 0; x < 223; ++x) {
        // An undershoot of -5 that wrapped would be stored as 251 and fail here. The allowance of
        // 10 is for lobes that swing back above 0.
        EXPECT_LE(colourAt(grown, x, 0)[0], 10) << x;
    }
    // Pixels 223 to 226 lie on the slope of the edge (100 x 450 / 200 = 225) and are left
    // unchecked.
    for (std::uint32_t x = 227; x < 450; ++x) {
        EXPECT_GE(colourAt(grown, x, 0)[0], 240) << x;
    }
}

} // namespace
} // namespace nativecore::hardware
