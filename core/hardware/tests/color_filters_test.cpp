/*
 * Tests the 20-value colour matrix and the grey conversion on two levels. The first two tests work
 * on pixels in memory and expect exact bytes. The others write a picture through the fixture, run
 * a filter on its path and decode the JPEG that comes back, with a tolerance where compression
 * loss counts. The failing cases also fix the order of the checks: trouble with the file is
 * reported before a wrong matrix length.
 */
#include "core/hardware/color_filters.h"
#include "core/hardware/image_codec.h"
#include "core/hardware/image_transforms.h"
#include "core/hardware/photo_error.h"
#include "core/hardware/tests/photo_files_test.h"
#include "core/hardware/tests/photo_fixtures.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace nativecore::hardware {
namespace {

using namespace testing;
using Matrix = std::vector<float>;

// Four rows of five values, one row for each output channel: weights for red, green, blue and
// alpha, then an offset in byte units. Entry n belongs to row n / 5, so 4, 9 and 14 are the
// offsets of red, green and blue.
Matrix identity() {
    Matrix m(20, 0.0f);
    m[0] = m[6] = m[12] = m[18] = 1.0f;
    return m;
}

Matrix identityWith(std::initializer_list<std::pair<int, float>> changes) {
    Matrix m = identity();
    for (const auto& [index, value] : changes) {
        m[static_cast<std::size_t>(index)] = value;
    }
    return m;
}

TEST(ColorMatrixPixels, RoundsClampsAndZeroesNotANumber) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        std::string name;
        Rgb in;
        Matrix matrix;
        Rgb out;
    };
    // A sum of 126.5 must give 127, which rounding half to even would miss. Pixels without alpha
    // count as opaque, so the alpha weight adds 0.1 x 255 = 25.5 to 101 and 126.5 again becomes
    // 127. A NaN spoils only the row it stands in. In the mixing case red is 50 + 25 = 75 and
    // green is 2 x 10 + 1 = 21.
    const Case cases[] = {
        {"identity", {12, 130, 250}, identity(), {12, 130, 250}},
        {"offset 300", {12, 130, 250}, identityWith({{4, 300.0f}}), {255, 130, 250}},
        {"offset -300", {12, 130, 250}, identityWith({{9, -300.0f}}), {12, 0, 250}},
        {"half up", {0, 0, 0}, identityWith({{4, 127.5f}, {9, 126.5f}}), {128, 127, 0}},
        {"minus half", {0, 0, 0}, identityWith({{14, -0.5f}}), {0, 0, 0}},
        {"nan in red row", {12, 130, 250}, identityWith({{1, nan}}), {0, 130, 250}},
        {"nan offset in blue row", {12, 130, 250}, identityWith({{14, nan}}), {12, 130, 0}},
        {"alpha weight", {101, 0, 0}, identityWith({{3, 0.1f}}), {127, 0, 0}},
        {"alpha row unused",
         {12, 130, 250},
         identityWith({{15, 9.0f}, {19, -500.0f}}),
         {12, 130, 250}},
        {"mixing",
         {100, 50, 10},
         Matrix{0.5f, 0.5f, 0.0f, 0, 0, 0, 0, 2.0f, 0, 1.0f, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0},
         {75, 21, 0}},
    };
    for (const auto& c : cases) {
        RasterImage image = solidImage(2, 1, c.in);
        applyColorMatrixToPixels(image, c.matrix);
        EXPECT_EQ(colourAt(image, 0, 0), c.out) << c.name;
        EXPECT_EQ(colourAt(image, 1, 0), c.out) << c.name;
    }
}

TEST(GreyConversion, UsesRec709LumaRoundedDown) {
    struct Case {
        Rgb in;
        std::uint8_t luma;
    };
    // The weighted sum is cut only at the end: the primaries' 54, 182 and 18 add up to 254, yet
    // white must reach 255. The last case gives 2.13 + 14.30 + 2.17 = 18.6 and tells rounding down
    // from rounding to nearest.
    const Case cases[] = {{red, 54},    {green, 182}, {blue, 18},
                          {white, 255}, {black, 0},   {{10, 20, 30}, 18}};
    for (const auto& c : cases) {
        const RasterImage grey = toGrey(solidImage(1, 1, c.in));
        ASSERT_EQ(grey.channels, 1);
        EXPECT_EQ(grey.pixels[0], c.luma)
            << int{c.in[0]} << "," << int{c.in[1]} << "," << int{c.in[2]};
    }
}

TEST_F(PhotoFilesTest, BlackAndWhiteOfPrimariesGivesTheirLumaInOneChannel) {
    struct Case {
        Rgb colour;
        std::uint8_t luma;
    };
    for (const auto& c : {Case{red, 54}, Case{green, 182}, Case{blue, 18}, Case{white, 255}}) {
        const auto path = write("flat.png", encodePng(solidImage(32, 16, c.colour)));
        const auto jpeg = blackAndWhiteJpeg(path);
        EXPECT_TRUE(jpegFacts(jpeg).grey);
        const RasterImage grey = decodeImage(jpeg);
        ASSERT_EQ(grey.channels, 1);
        // A flat picture has no detail to lose, so the luma is compared exactly even after JPEG
        // compression.
        EXPECT_EQ(grey.pixels[grey.pixels.size() / 2], c.luma);
    }
}

TEST_F(PhotoFilesTest, BlackAndWhiteOfATurnedColourJpegIsUprightAndGrey) {
    // Orientation 6 asks for a quarter turn clockwise, so 96 by 64 becomes 64 by 96 and the stored
    // bottom left patch (blue) moves to the top left. The sample points below lie well inside the
    // 32 by 48 patches, away from blurred edges.
    const auto path =
        write("turned.jpg", withExifOrientation(encodeCameraJpeg(quadrantImage(96, 64)), 6));
    const auto jpeg = blackAndWhiteJpeg(path);
    const JpegFacts facts = jpegFacts(jpeg);
    EXPECT_TRUE(facts.grey);
    EXPECT_EQ(facts.width, 64);
    EXPECT_EQ(facts.height, 96);
    const RasterImage grey = decodeImage(jpeg);
    // Upright: blue, red / white, green, as luma.
    EXPECT_TRUE(near(colourAt(grey, 8, 10), {18, 18, 18}, 6));
    EXPECT_TRUE(near(colourAt(grey, 55, 10), {54, 54, 54}, 6));
    EXPECT_TRUE(near(colourAt(grey, 8, 85), {255, 255, 255}, 6));
    EXPECT_TRUE(near(colourAt(grey, 55, 85), {182, 182, 182}, 6));
}

TEST_F(PhotoFilesTest, IdentityMatrixReencodesWithUnchangedPixels) {
    const auto path = write("photo.jpg", encodeCameraJpeg(quadrantImage(96, 64)));
    const auto jpeg = applyColorMatrix(path, identity());
    const JpegFacts facts = jpegFacts(jpeg);
    EXPECT_TRUE(facts.fullChroma);
    EXPECT_EQ(facts.width, 96);
    // The source is a JPEG too, so comparing with its decoded pixels leaves only the loss of the
    // second compression.
    const RasterImage original = decodeImage(fileBytes(path));
    const RasterImage filtered = decodeImage(jpeg);
    for (const auto& [x, y] : {std::pair{10u, 10u}, {80u, 10u}, {10u, 50u}, {80u, 50u}}) {
        EXPECT_TRUE(near(colourAt(filtered, x, y), colourAt(original, x, y), 3));
    }
}

TEST_F(PhotoFilesTest, MatrixOffsetsReachTheFile) {
    // On black the weights add nothing, so the result shows the offsets alone: 300 clamps to 255
    // and 127.5 rounds to 128.
    const auto path = write("black.png", encodePng(solidImage(16, 16, black)));
    const auto jpeg = applyColorMatrix(path, identityWith({{4, 300.0f}, {9, 127.5f}}));
    EXPECT_TRUE(near(colourAt(decodeImage(jpeg), 8, 8), {255, 128, 0}, 2));
}

TEST_F(PhotoFilesTest, WrongMatrixLengthIsReportedAfterTheFileIsRead) {
    const auto photo = write("photo.jpg", encodeCameraJpeg(solidImage(16, 16, red)));
    for (const std::size_t count : {0u, 19u, 21u}) {
        const PhotoError error = errorOf([&] { applyColorMatrix(photo, Matrix(count, 1.0f)); });
        EXPECT_EQ(error.kind(), PhotoErrorKind::invalidInput);
        EXPECT_EQ(std::string(error.what()),
                  "colour matrix needs 20 values, got " + std::to_string(count));
    }
    // Both the file and the matrix are wrong from here on, and the error about the file must win.
    const PhotoError missing =
        errorOf([&] { applyColorMatrix(folder_ / "missing.jpg", Matrix(19, 1.0f)); });
    EXPECT_EQ(missing.kind(), PhotoErrorKind::fileFailed);
    const auto gif = write("anim.gif", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0});
    EXPECT_EQ(errorOf([&] { applyColorMatrix(gif, Matrix(19, 1.0f)); }).kind(),
              PhotoErrorKind::unsupportedFormat);
}

TEST_F(PhotoFilesTest, BothFiltersRefuseGifAndMissingFiles) {
    const auto gif = write("anim.gif", {'G', 'I', 'F', '8', '7', 'a', 1, 0, 1, 0});
    EXPECT_EQ(errorOf([&] { applyColorMatrix(gif, identity()); }).kind(),
              PhotoErrorKind::unsupportedFormat);
    EXPECT_EQ(errorOf([&] { blackAndWhiteJpeg(gif); }).kind(), PhotoErrorKind::unsupportedFormat);
    EXPECT_EQ(errorOf([&] { blackAndWhiteJpeg(folder_ / "missing.jpg"); }).kind(),
              PhotoErrorKind::fileFailed);
    // A folder exists but cannot be read as a file, and must fail like a missing one.
    EXPECT_EQ(errorOf([&] { blackAndWhiteJpeg(folder_); }).kind(), PhotoErrorKind::fileFailed);
}

} // namespace
} // namespace nativecore::hardware
