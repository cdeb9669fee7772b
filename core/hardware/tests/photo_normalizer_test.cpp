/*
 * Checks that normalizePhoto turns photo bytes into an upright JPEG that fits 3000 by 2000 pixels,
 * or 2000 by 3000 in portrait, and leaves a photo that already complies untouched. The tests
 * generate their input with the photo fixtures, normalise it, and then look at the reported sizes,
 * the JPEG header and the decoded colours. Pictures with four differently coloured quadrants show
 * whether a turn or a mirror went the right way. Refusals are judged by the kind of the PhotoError
 * and in places by its text.
 */
#include "core/hardware/image_codec.h"
#include "core/hardware/photo_error.h"
#include "core/hardware/photo_normalizer.h"
#include "core/hardware/tests/photo_fixtures.h"

#include <cmath>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>

namespace nativecore::hardware {
namespace {

using namespace testing;
using ::testing::HasSubstr;

// The member order is what the brace lists below rely on: top left, top right, bottom left, bottom
// right.
struct Corners {
    Rgb topLeft, topRight, bottomLeft, bottomRight;
};

Corners cornersOf(const RasterImage& image) {
    // The samples lie an eighth in from the edges, well away from the middle where JPEG mixes the
    // colours of neighbouring quadrants. For 96 by 64 they are at columns 12 and 83 and rows 8 and
    // 55. The image must not be empty, or the subtraction would wrap around.
    const std::uint32_t x0 = image.width / 8;
    const std::uint32_t x1 = image.width - 1 - image.width / 8;
    const std::uint32_t y0 = image.height / 8;
    const std::uint32_t y1 = image.height - 1 - image.height / 8;
    return {colourAt(image, x0, y0), colourAt(image, x1, y0), colourAt(image, x0, y1),
            colourAt(image, x1, y1)};
}

void expectCorners(const RasterImage& image, const Corners& expected) {
    const Corners actual = cornersOf(image);
    // The tolerance of 12 allows for JPEG loss yet is far below the difference between two
    // quadrant colours, which is 255 in at least one channel. EXPECT is used so that one run
    // reports all the wrong corners.
    EXPECT_TRUE(near(actual.topLeft, expected.topLeft, 12)) << "top left";
    EXPECT_TRUE(near(actual.topRight, expected.topRight, 12)) << "top right";
    EXPECT_TRUE(near(actual.bottomLeft, expected.bottomLeft, 12)) << "bottom left";
    EXPECT_TRUE(near(actual.bottomRight, expected.bottomRight, 12)) << "bottom right";
}

// Returns the kind of the error and also requires a message. If nothing is thrown the failure is
// recorded here, and the invalidInput returned then matches no expected kind in the table that
// uses this. Other exception types pass through to the test framework.
PhotoErrorKind errorKindOf(const std::vector<std::uint8_t>& bytes) {
    try {
        normalizePhoto(bytes, false);
    } catch (const PhotoError& error) {
        EXPECT_STRNE(error.what(), "");
        return error.kind();
    }
    ADD_FAILURE() << "no error";
    return PhotoErrorKind::invalidInput;
}

TEST(NormalizedTargetSize, ScalesByTheTighterBound) {
    struct Case {
        PixelSize in, out;
    };
    // The smaller of the two ratios applies to both sides, and the result is rounded to the
    // nearest pixel. For 4000 by 3000 the ratios are 0.75 and 0.667, so the width becomes 2666.7,
    // rounded to 2667. For 3000 by 2001 the width is 2998.5007 and becomes 2999. The 100000 by 1
    // picture would get a height of 0.03, which is held at 1, and small pictures are not enlarged.
    const Case cases[] = {
        {{3000, 2000}, {3000, 2000}}, {{2000, 3000}, {2000, 3000}}, {{3001, 2000}, {3000, 1999}},
        {{3000, 2001}, {2999, 2000}}, {{2001, 2001}, {2000, 2000}}, {{6000, 4000}, {3000, 2000}},
        {{4000, 3000}, {2667, 2000}}, {{6000, 3376}, {3000, 1688}}, {{100000, 1}, {3000, 1}},
        {{1, 100000}, {1, 3000}},     {{4000, 6000}, {2000, 3000}}, {{1, 1}, {1, 1}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalizedTargetSize(c.in), c.out) << c.in.width << "x" << c.in.height;
    }
}

TEST(NormalizePhoto, CompliantJpegPassesThroughByteForByte) {
    struct Case {
        std::uint32_t width, height;
        std::optional<int> orientation;
    };
    // The first two cases sit exactly on the limits. The third carries an orientation tag of 1,
    // which means already upright, so the tag alone must not cause a new encoding and stays in the
    // output.
    const Case cases[] = {{3000, 2000, std::nullopt}, {2000, 3000, std::nullopt}, {64, 48, 1}};
    for (const auto& c : cases) {
        auto jpeg = encodeCameraJpeg(quadrantImage(c.width, c.height));
        if (c.orientation) {
            jpeg = withExifOrientation(jpeg, *c.orientation);
        }
        const NormalizedPhoto photo = normalizePhoto(jpeg, false);
        EXPECT_EQ(photo.bytes, jpeg) << c.width << "x" << c.height;
        EXPECT_FALSE(photo.reencoded);
        EXPECT_EQ(photo.sourceWidth, c.width);
        EXPECT_EQ(photo.outputWidth, c.width);
        EXPECT_EQ(photo.outputHeight, c.height);
    }
}

TEST(NormalizePhoto, OversizedJpegIsResampledToTheExactSize) {
    struct Case {
        std::uint32_t width, height, outWidth, outHeight;
    };
    // One pixel too many is enough to resample: 2000 * 3000 / 3001 is 1999.3, so the height drops
    // to 1999 as well.
    const Case cases[] = {{3001, 2000, 3000, 1999}, {4000, 3000, 2667, 2000}};
    for (const auto& c : cases) {
        const auto jpeg = encodeCameraJpeg(quadrantImage(c.width, c.height));
        const NormalizedPhoto photo = normalizePhoto(jpeg, false);
        EXPECT_TRUE(photo.reencoded);
        EXPECT_EQ(photo.sourceWidth, c.width);
        EXPECT_EQ(photo.sourceHeight, c.height);
        EXPECT_EQ(photo.outputWidth, c.outWidth);
        EXPECT_EQ(photo.outputHeight, c.outHeight);
        // The size is read back from the JPEG header, since the reported fields alone would not
        // show what was really encoded. The source has 4:2:0 chroma, so full chroma also shows
        // that the picture was encoded anew.
        const JpegFacts facts = jpegFacts(photo.bytes);
        EXPECT_EQ(facts.width, static_cast<int>(c.outWidth));
        EXPECT_EQ(facts.height, static_cast<int>(c.outHeight));
        EXPECT_TRUE(facts.fullChroma);
        expectCorners(decodeImage(photo.bytes), {red, green, blue, white});
    }
}

// Stored quadrants: red, green / blue, white. Each orientation names how the stored picture
// must be turned to stand upright.
TEST(NormalizePhoto, EveryExifOrientationEndsUpright) {
    struct Case {
        int orientation;
        bool mirror;
        bool portrait;
        Corners upright;
    };
    // The mirror swaps left and right after the turn, so each mirrored row is the plain row of the
    // same orientation with its columns exchanged: 6 gives blue, red / white, green and mirrored
    // red, blue / green, white. Orientation 1 without a mirror is absent because it passes through
    // unchanged. In orientation 2 with a mirror the two flips cancel out, yet the photo is still
    // expected to be reencoded.
    const Case cases[] = {
        {1, true, false, {green, red, white, blue}},  {2, false, false, {green, red, white, blue}},
        {2, true, false, {red, green, blue, white}},  {3, false, false, {white, blue, green, red}},
        {4, false, false, {blue, white, red, green}}, {5, false, true, {red, blue, green, white}},
        {6, false, true, {blue, red, white, green}},  {6, true, true, {red, blue, green, white}},
        {7, false, true, {white, green, blue, red}},  {8, false, true, {green, white, red, blue}},
        {3, true, false, {blue, white, red, green}},  {4, true, false, {white, blue, green, red}},
        {5, true, true, {blue, red, white, green}},   {7, true, true, {green, white, red, blue}},
        {8, true, true, {white, green, blue, red}},
    };
    const auto stored = encodeCameraJpeg(quadrantImage(96, 64));
    for (const auto& c : cases) {
        SCOPED_TRACE("orientation " + std::to_string(c.orientation) +
                     (c.mirror ? " mirrored" : ""));
        // The byte order of the EXIF block must make no difference, so each case runs with both.
        for (const bool littleEndian : {false, true}) {
            const NormalizedPhoto photo =
                normalizePhoto(withExifOrientation(stored, c.orientation, littleEndian), c.mirror);
            EXPECT_TRUE(photo.reencoded);
            // Orientations 5 to 8 exchange width and height. The source width stays that of the
            // stored picture, 96, even when the output is 64 wide.
            EXPECT_EQ(photo.outputWidth, c.portrait ? 64u : 96u);
            EXPECT_EQ(photo.outputHeight, c.portrait ? 96u : 64u);
            EXPECT_EQ(photo.sourceWidth, 96u);
            const RasterImage upright = decodeImage(photo.bytes);
            EXPECT_EQ(upright.width, photo.outputWidth);
            expectCorners(upright, c.upright);
        }
    }
}

TEST(NormalizePhoto, LargeCameraPhotoWithOrientationSixBecomesUprightPortrait) {
    const auto jpeg = withExifOrientation(encodeCameraJpeg(quadrantImage(6000, 4000)), 6);
    const NormalizedPhoto photo = normalizePhoto(jpeg, false);
    // The source size is given as stored, the output size as turned: 6000 by 4000 turns into 4000
    // by 6000 and is halved to 2000 by 3000.
    EXPECT_EQ(photo.sourceWidth, 6000u);
    EXPECT_EQ(photo.sourceHeight, 4000u);
    EXPECT_EQ(photo.outputWidth, 2000u);
    EXPECT_EQ(photo.outputHeight, 3000u);
    const RasterImage upright = decodeImage(photo.bytes);
    EXPECT_EQ(upright.width, 2000u);
    EXPECT_EQ(upright.height, 3000u);
    expectCorners(upright, {blue, red, white, green});
}

TEST(NormalizePhoto, MirrorOnReencodesACompliantPhotoAtItsSize) {
    // The size is exactly at the limit, so the mirror is the only reason to encode again and the
    // size must not change.
    const auto jpeg = encodeCameraJpeg(quadrantImage(3000, 2000));
    const NormalizedPhoto photo = normalizePhoto(jpeg, true);
    EXPECT_TRUE(photo.reencoded);
    EXPECT_EQ(photo.outputWidth, 3000u);
    EXPECT_EQ(photo.outputHeight, 2000u);
    expectCorners(decodeImage(photo.bytes), {green, red, white, blue});
}

TEST(NormalizePhoto, ResamplingKeepsFlatColoursFlat) {
    // Lanczos weights that do not sum to one would shift a flat area.
    const auto jpeg = encodeCameraJpeg(solidImage(3001, 2000, {200, 120, 40}), 100);
    // The output is 3000 by 1999, so the last point is its bottom right pixel. At the corners the
    // filter reaches past the picture, where wrong weights would show first. Quality 100 keeps the
    // loss of the source small enough for a tolerance of 2.
    const RasterImage image = decodeImage(normalizePhoto(jpeg, false).bytes);
    for (const auto& [x, y] : {std::pair{0u, 0u}, {1500u, 1000u}, {2999u, 1998u}}) {
        EXPECT_TRUE(near(colourAt(image, x, y), {200, 120, 40}, 2)) << x << "," << y;
    }
}

TEST(NormalizePhoto, PngIsAlwaysReencodedAsJpeg) {
    struct Case {
        RasterImage image;
        std::uint32_t outWidth, outHeight;
    };
    RasterImage withAlpha(40, 30, 4);
    for (std::size_t i = 0; i < withAlpha.pixels.size(); i += 4) {
        withAlpha.pixels[i] = 10;
        withAlpha.pixels[i + 1] = 200;
        withAlpha.pixels[i + 2] = 100;
        withAlpha.pixels[i + 3] = 0; // fully transparent: the colour must survive
    }
    // The first three pictures fit the limits, so only their format makes them change. The
    // transparent one must give the same colour as the opaque one, which fails if alpha is blended
    // with a background. The last one must shrink to 3000 by 1 without losing its only row.
    Case cases[] = {
        {solidImage(40, 30, {10, 200, 100}), 40, 30},
        {std::move(withAlpha), 40, 30},
        {solidGrey(40, 30, 77), 40, 30},
        {solidImage(100000, 1, {10, 200, 100}), 3000, 1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.image.width) + "x" + std::to_string(c.image.height) + "x" +
                     std::to_string(c.image.channels));
        const bool grey = c.image.channels == 1;
        const NormalizedPhoto photo = normalizePhoto(encodePng(c.image), false);
        EXPECT_TRUE(photo.reencoded);
        const JpegFacts facts = jpegFacts(photo.bytes);
        EXPECT_EQ(facts.width, static_cast<int>(c.outWidth));
        EXPECT_EQ(facts.height, static_cast<int>(c.outHeight));
        // Unlike a grey JPEG that passes through, a grey PNG ends as a colour JPEG with three
        // equal channels.
        EXPECT_FALSE(facts.grey);
        const Rgb expected = grey ? Rgb{77, 77, 77} : Rgb{10, 200, 100};
        EXPECT_TRUE(near(colourAt(decodeImage(photo.bytes), 0, 0), expected, 3));
    }
}

TEST(NormalizePhoto, SixteenBitPngKeepsItsColours) {
    // Without gamma information the samples are plain sRGB values, scaled to eight bits.
    const auto png = encodeFlatPng16(16, 16, {0x8080, 0x2020, 0xF0F0});
    const RasterImage image = decodeImage(normalizePhoto(png, false).bytes);
    EXPECT_TRUE(near(colourAt(image, 8, 8), {0x80, 0x20, 0xF0}, 2));
}

TEST(NormalizePhoto, GreyJpegStaysGreyUntilItIsReencoded) {
    const auto grey = encodeCameraJpeg(solidGrey(64, 48, 90));
    // An unchanged grey JPEG keeps its single component. The orientation of 3 below forces a new
    // encoding, and that writes three components in 4:4:4.
    EXPECT_TRUE(jpegFacts(normalizePhoto(grey, false).bytes).grey);
    const auto turned = normalizePhoto(withExifOrientation(grey, 3), false);
    EXPECT_TRUE(turned.reencoded);
    const JpegFacts facts = jpegFacts(turned.bytes);
    EXPECT_FALSE(facts.grey);
    EXPECT_TRUE(facts.fullChroma);
}

TEST(NormalizePhoto, RefusesWhatIsNotAReadablePhoto) {
    using Bytes = std::vector<std::uint8_t>;
    auto bytesOf = [](const std::string& text) { return Bytes(text.begin(), text.end()); };
    auto huge = encodeCameraJpeg(solidImage(16, 16, red));
    // Claim 65000 by 65000 pixels in the frame header.
    for (std::size_t i = 2; i + 9 < huge.size(); ++i) {
        if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
            huge[i + 5] = huge[i + 7] = 0xFD;
            huge[i + 6] = huge[i + 8] = 0xE8;
            break;
        }
    }
    struct Case {
        std::string name;
        Bytes bytes;
        PhotoErrorKind kind;
    };
    // A known signature decides between the kinds: the two broken files begin like a JPEG and a
    // PNG and so fail in decoding, while plain text and an empty input have no known format. The
    // BMP text is built with an explicit length of 14 because its zero bytes would otherwise end
    // it early.
    const Case cases[] = {
        {"empty", {}, PhotoErrorKind::unknownFormat},
        {"text", bytesOf("this is a note, not a photo"), PhotoErrorKind::unknownFormat},
        {"gif", bytesOf("GIF89a\x01\x00\x01\x00\x00\x00\x00;"), PhotoErrorKind::unsupportedFormat},
        {"bmp", bytesOf(std::string("BM\x3a\0\0\0\0\0\0\0\x36\0\0\0", 14)),
         PhotoErrorKind::unsupportedFormat},
        {"broken jpeg", Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x02, 0x01},
         PhotoErrorKind::decodeFailed},
        {"broken png", bytesOf("\x89PNG\r\n\x1a\nrest"), PhotoErrorKind::decodeFailed},
        {"too large", huge, PhotoErrorKind::limitExceeded},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(errorKindOf(c.bytes), c.kind) << c.name;
    }
}

// A chunk before the image data that claims far more bytes than the file holds (here an eXIf
// of a gigabyte in a file of a hundred bytes) is refused before libpng sets room aside for it.
TEST(ReadImageHeader, RefusesAPngChunkLongerThanTheFile) {
    std::vector<std::uint8_t> png = encodePng(solidImage(4, 4, red));
    // The first four bytes are the big-endian chunk length, 0x4100001a or about 1.09 thousand
    // million. That is within the range PNG permits, so only a comparison with the file size can
    // refuse it.
    const std::uint8_t claim[] = {0x41, 0x00, 0x00, 0x1a, 'e', 'X', 'I', 'f', 'M', 'M', 0, 42};
    // The signature takes 8 bytes and the IHDR chunk 25: length 4, type 4, data 13 and checksum 4.
    png.insert(png.begin() + 33, std::begin(claim), std::end(claim)); // right after IHDR
    // The plus signs turn the lambdas into plain function pointers, so that both fit into one
    // list. Reading the header and decoding the whole picture must refuse the file alike.
    for (const auto& read : {+[](const std::vector<std::uint8_t>& b) { readImageHeader(b); },
                             +[](const std::vector<std::uint8_t>& b) { decodeImage(b); }}) {
        try {
            read(png);
            ADD_FAILURE() << "no error";
        } catch (const PhotoError& error) {
            EXPECT_EQ(error.kind(), PhotoErrorKind::decodeFailed);
            EXPECT_THAT(error.what(), HasSubstr("a chunk claims more bytes than the file holds"));
        }
    }
    // Taking the chunk out again restores the encoded file, which shows that the chunk alone
    // caused the refusal.
    png.erase(png.begin() + 33, png.begin() + 33 + sizeof claim);
    EXPECT_EQ(readImageHeader(png).width, 4u) << "the file without the chunk is read";
}

TEST(NormalizePhoto, UnsupportedFormatNamesTheFormat) {
    // This is the older of the two GIF signatures; the table above uses the other one.
    const std::string gif = "GIF87a....";
    try {
        normalizePhoto(std::vector<std::uint8_t>(gif.begin(), gif.end()), false);
        FAIL() << "no error";
    } catch (const PhotoError& error) {
        EXPECT_THAT(error.what(), ::testing::HasSubstr("GIF"));
    }
}

TEST(NormalizeJpegBytes, ReturnsTheNormalisedJpeg) {
    // Orientation 8 is a quarter turn, so 96 by 64 must come back as 64 by 96.
    const auto jpeg = withExifOrientation(encodeCameraJpeg(quadrantImage(96, 64)), 8);
    const auto bytes = normalizeJpegBytes(jpeg);
    EXPECT_EQ(jpegFacts(bytes).width, 64);
    EXPECT_EQ(jpegFacts(bytes).height, 96);
}

} // namespace
} // namespace nativecore::hardware
