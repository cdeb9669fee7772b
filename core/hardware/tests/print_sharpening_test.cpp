/*
 * Exercises the sharpening applied to photos before printing, from one sample's arithmetic up to
 * the PNG copy that sharpen_for_print writes. The sample and small-picture tests use hand-worked
 * numbers, while the whole-picture test sets unsharpMask against referenceSharpening, which
 * reaches the same rule by different arithmetic. The rounding of exact halves is the thread
 * through these tests: the step is added to the source first and the sum is rounded afterwards.
 * The last two tests cover the file side, where the result is either a path or a message.
 */
#include "core/hardware/image_codec.h"
#include "core/hardware/print_sharpening.h"
#include "core/hardware/tests/photo_fixtures.h"
#include "core/hardware/tests/print_test_support.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <sys/stat.h>

namespace nativecore::hardware {
namespace {

TEST(PrintSharpeningTest, ASampleMovesAwayFromItsBlurredValueBeyondTheNoiseThresholdAndRounds) {
    struct Case {
        int source;
        int blurred;
        int expected;
    };
    const Case cases[] = {
        {100, 100, 100},
        {100, 98, 100},
        {100, 102, 100}, // |d| <= 2 keeps the source
        {100, 97, 101},  // 100 + 1.05
        {97, 100, 96},   // 97 - 1.05
        {250, 200, 255}, // 267.5, clamped
        {5, 60, 0},      // -14.25, clamped
        // 0.35 d ends in a half whenever d is an odd multiple of 10: the whole sum rounds.
        {118, 128, 115}, // 118 - 3.5 = 114.5
        {128, 118, 132}, // 128 + 3.5 = 131.5
        {100, 130, 90},  // 100 - 10.5 = 89.5
        {130, 100, 141}, // 130 + 10.5 = 140.5
        {200, 250, 183}, // 200 - 17.5 = 182.5
        {60, 10, 78},    // 60 + 17.5 = 77.5
        {240, 210, 251}, // 240 + 10.5 = 250.5
        {250, 220, 255}, // 260.5, clamped
        {20, 90, 0},     // 20 - 24.5 = -4.5 rounds to -5, clamped
    };
    for (const Case& c : cases) {
        EXPECT_EQ(unsharpSample(static_cast<std::uint8_t>(c.source),
                                static_cast<std::uint8_t>(c.blurred)),
                  c.expected)
            << c.source << " over " << c.blurred;
    }
}

TEST(PrintSharpeningTest, ASampleBetweenBrighterNeighboursTakesTheHalfStepUp) {
    // Every row 138, 118, 139: the blur of the middle is 127.799, kept as 128; 118 - 3.5 = 114.5.
    RasterImage picture = testing::solidGrey(3, 3, 0);
    // Equal rows leave the vertical pass nothing to change, so the blur is 0.239 * 138 + 0.522 *
    // 118 + 0.239 * 139 = 127.799. Rounding the step alone, -3.5 to -4, would give 114 instead of
    // 115.
    for (std::uint32_t y = 0; y < 3; ++y) {
        picture.row(y)[0] = 138;
        picture.row(y)[1] = 118;
        picture.row(y)[2] = 139;
    }
    EXPECT_EQ(gaussianBlurForSharpening(picture).row(1)[1], 128);
    EXPECT_EQ(unsharpMask(picture).row(1)[1], 115);
}

// The rule worked out a second way: the blur as one 3 by 3 kernel in millionths rather than two
// passes, the step in floating point on exact hundredths.
RasterImage referenceSharpening(const RasterImage& image) {
    // The weights add up to 1000, so their products over the 3 by 3 kernel add up to 1000000, the
    // divisor used below.
    const std::int64_t weights[3] = {239, 522, 239};
    // Takes a signed value so that x - 1 at the left edge is -1 and clamps to 0 instead of
    // wrapping; the edge sample is thereby repeated outside the picture.
    const auto clampTo = [](std::int64_t v, std::uint32_t size) {
        return static_cast<std::uint32_t>(std::clamp<std::int64_t>(v, 0, std::int64_t{size} - 1));
    };
    RasterImage result(image.width, image.height, image.channels);
    for (std::uint32_t y = 0; y < image.height; ++y) {
        for (std::uint32_t x = 0; x < image.width; ++x) {
            for (int k = 0; k < image.channels; ++k) {
                std::int64_t sum = 0;
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        const std::uint32_t sx = clampTo(std::int64_t{x} + dx, image.width);
                        const std::uint32_t sy = clampTo(std::int64_t{y} + dy, image.height);
                        sum += weights[dy + 1] * weights[dx + 1] *
                               image.row(sy)[std::size_t{sx} * image.channels + k];
                    }
                }
                // The sum is never negative, so adding half the divisor rounds to the nearest:
                // 127799000 becomes 128299000 and divides to 128.
                const int blurred = static_cast<int>((sum + 500000) / 1000000);
                const int source = image.row(y)[std::size_t{x} * image.channels + k];
                const int d = source - blurred;
                // The numerator is a whole number that a double holds exactly, so halves survive
                // the division: 11800 - 350 = 11450 gives 114.5. std::round then takes halves away
                // from zero, to 115.
                const double value =
                    std::abs(d) <= 2 ? source : std::round((100.0 * source + 35.0 * d) / 100.0);
                result.row(y)[std::size_t{x} * image.channels + k] =
                    static_cast<std::uint8_t>(std::clamp(value, 0.0, 255.0));
            }
        }
    }
    return result;
}

TEST(PrintSharpeningTest, AWholePictureMatchesAnIndependentComputationOfTheRule) {
    std::mt19937 random(47);
    std::uniform_int_distribution<int> sample(0, 255);
    // Unequal sides and three channels let a mix-up of width and height, or of neighbouring
    // channels, show in the comparison.
    RasterImage picture(61, 43, 3);
    for (auto& value : picture.pixels) {
        value = static_cast<std::uint8_t>(sample(random));
    }
    const RasterImage blurred = gaussianBlurForSharpening(picture);
    int negativeHalfSteps = 0;
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
        const int d = int{picture.pixels[i]} - int{blurred.pixels[i]};
        // Counts d = -10, -30, -50 and so on, where 0.35 d ends in a half; -20 gives a whole -7
        // and is left out.
        negativeHalfSteps += d < 0 && (-d) % 20 == 10 ? 1 : 0;
    }
    // The seed is fixed, but the standard leaves the distribution's algorithm to the library, so
    // another library may draw other samples. This guard keeps the comparison from passing without
    // the case it is meant for.
    ASSERT_GT(negativeHalfSteps, 0) << "the picture must hold the case that rounds differently";

    const RasterImage expected = referenceSharpening(picture);
    const RasterImage sharpened = unsharpMask(picture);
    ASSERT_EQ(sharpened.pixels.size(), expected.pixels.size());
    // Stops at the first difference, since one wrong rule could otherwise report up to 61 * 43 * 3
    // = 7869 samples.
    for (std::size_t i = 0; i < expected.pixels.size(); ++i) {
        ASSERT_EQ(sharpened.pixels[i], expected.pixels[i])
            << "sample " << i << " source " << int{picture.pixels[i]};
    }
}

TEST(PrintSharpeningTest, TheBlurSpreadsAPointByTheThreeTapWeightsAndKeepsFlatAreas) {
    RasterImage point = testing::solidGrey(5, 5, 0);
    point.row(2)[2] = 255;
    const RasterImage blurred = gaussianBlurForSharpening(point);
    EXPECT_EQ(blurred.row(2)[2], 69); // 255 * 0.522 * 0.522
    EXPECT_EQ(blurred.row(2)[1], 32); // 255 * 0.522 * 0.239
    EXPECT_EQ(blurred.row(1)[1], 15); // 255 * 0.239 * 0.239
    // Two rows from the point, beyond the kernel's reach of one sample.
    EXPECT_EQ(blurred.row(0)[2], 0);

    // The weights add up to one, so a flat picture stays as it is, provided the samples beyond the
    // border count as copies of the edge and not as black.
    const RasterImage flat = testing::solidImage(4, 3, {10, 200, 90});
    EXPECT_EQ(gaussianBlurForSharpening(flat).pixels, flat.pixels) << "borders repeat";
    EXPECT_EQ(unsharpMask(flat).pixels, flat.pixels);
}

TEST(PrintSharpeningTest, TheCopyIsAPrivatePngInTheTemporaryFolder) {
    testing_support::PrintTestFolders folders;
    const auto source =
        folders.write("photo.jpg", testing::encodeCameraJpeg(testing::quadrantImage(40, 20)));
    const auto made = sharpen_for_print(source, folders.folders());
    ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(made));
    const auto& copy = std::get<std::filesystem::path>(made);
    EXPECT_EQ(copy.parent_path(), folders.temp());
    struct stat info {};
    // Must hold before the mode is read, because info stays zeroed when stat fails.
    ASSERT_EQ(stat(copy.c_str(), &info), 0);
    // The mask drops the file type bits; what is left must be read and write for the owner and
    // nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const RasterImage decoded = decodeImage(testing::fileBytes(copy));
    EXPECT_EQ(detectImageFormat(testing::fileBytes(copy)), ImageFormat::png);
    EXPECT_EQ(decoded.width, 40u);
    EXPECT_EQ(decoded.height, 20u);
    EXPECT_EQ(decoded.channels, 3);

    const auto second = sharpen_for_print(source, folders.folders());
    ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(second));
    EXPECT_NE(std::get<std::filesystem::path>(second), copy) << "every copy has its own name";
}

TEST(PrintSharpeningTest, WhatCannotBeDecodedLeavesNoFileAndSaysWhy) {
    testing_support::PrintTestFolders folders;
    // One source exists but holds no image, the other does not exist. Both lie in the root folder,
    // so neither counts among the temporary files checked at the end.
    for (const auto& source :
         {folders.write("notes.txt", {'h', 'e', 'l', 'l', 'o'}), folders.root() / "missing.png"}) {
        const auto made = sharpen_for_print(source, folders.folders());
        ASSERT_TRUE(std::holds_alternative<std::string>(made)) << source;
        EXPECT_FALSE(std::get<std::string>(made).empty());
    }
    EXPECT_TRUE(folders.tempFiles().empty());
}

} // namespace
} // namespace nativecore::hardware
