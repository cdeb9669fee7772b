/*
 * Tests JPEG decoding for ordinary, grey, progressive and four-component files, both as a whole
 * and row by row, and then the photo operations built on it. Good files are made by the fixture's
 * encoders and damaged by cutting, inserting or overwriting bytes at offsets found from their
 * markers. Damage in data the decoder needs must end in an error with a fixed text, while surplus
 * bytes after the picture must not. Ink files are judged against the same picture stored as RGB.
 */
#include "core/hardware/color_filters.h"
#include "core/hardware/image_codec.h"
#include "core/hardware/jpeg_decoder.h"
#include "core/hardware/jpeg_row_reader.h"
#include "core/hardware/photo_error.h"
#include "core/hardware/photo_normalizer.h"
#include "core/hardware/tests/photo_files_test.h"
#include "core/hardware/tests/photo_fixtures.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>

namespace nativecore::hardware {
namespace {

using namespace testing;
using Bytes = std::vector<std::uint8_t>;

// Four upright patches of mixed colours, each 32 pixels wide, so that every ink is in play.
constexpr Rgb patchColours[] = {{200, 120, 40}, {30, 90, 160}, {128, 128, 128}, {250, 220, 10}};

// The patches are whole multiples of 8 and 16 pixels wide, so no compression block straddles two
// colours.
RasterImage patches() {
    RasterImage image(128, 64, 3);
    for (std::uint32_t y = 0; y < image.height; ++y) {
        for (std::uint32_t x = 0; x < image.width; ++x) {
            const Rgb& colour = patchColours[x / 32];
            std::copy(colour.begin(), colour.end(), image.row(y) + std::size_t{x} * 3);
        }
    }
    return image;
}

// The middle of each patch.
std::vector<Rgb> patchCentres(const RasterImage& image) {
    std::vector<Rgb> colours;
    for (std::uint32_t i = 0; i < 4; ++i) {
        // Samples x = 16, 48, 80 and 112 on row 32, as far as possible from the patch edges, where
        // compression may blur.
        colours.push_back(colourAt(image, 16 + 32 * i, 32));
    }
    return colours;
}

void expectSameColours(const RasterImage& actual, const RasterImage& expected, int tolerance,
                       const std::string& what) {
    const auto got = patchCentres(actual);
    const auto want = patchCentres(expected);
    for (std::size_t i = 0; i < got.size(); ++i) {
        // The casts to int make the message show numbers; a stream would print the bytes as
        // characters.
        EXPECT_TRUE(near(got[i], want[i], tolerance))
            << what << ", patch " << i << ": " << int{got[i][0]} << "," << int{got[i][1]} << ","
            << int{got[i][2]} << " against " << int{want[i][0]} << "," << int{want[i][1]} << ","
            << int{want[i][2]};
    }
}

struct Form {
    CmykJpeg form;
    const char* name;
};
constexpr Form cmykForms[] = {{CmykJpeg::adobeYcck, "Adobe YCCK"},
                              {CmykJpeg::adobeCmyk, "Adobe CMYK"},
                              {CmykJpeg::cmykWithoutMarker, "CMYK without an Adobe marker"}};

// Finds the first 0xFF byte followed by the marker code, starting after the two-byte start marker.
// It compares bytes and does not walk the segments. Scan data cannot give a false match for a
// header marker, because a 0xFF data byte is followed there by a stuffed zero.
std::size_t markerOffset(const Bytes& jpeg, std::uint8_t marker) {
    for (std::size_t i = 2; i + 1 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == marker) {
            return i;
        }
    }
    throw std::runtime_error("marker not found");
}

// The size must not exceed that of the input, since the end iterator is computed from it
// unchecked.
Bytes cutAt(const Bytes& jpeg, std::size_t size) {
    return {jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(size)};
}

// Half of the scan data.
Bytes cutInScan(const Bytes& jpeg) {
    // With the scan marker at 600 in a file of 5600 bytes, 600 + 5000 / 2 = 3100 bytes stay. A
    // progressive file has several scans and the first marker counts, so half of all its scan data
    // goes.
    const std::size_t scan = markerOffset(jpeg, 0xDA);
    return cutAt(jpeg, scan + (jpeg.size() - scan) / 2);
}

// Works on its own copy, so the caller's bytes stay intact for other cases. An offset equal to the
// size appends.
Bytes insertedAt(Bytes jpeg, std::size_t at, const Bytes& extra) {
    jpeg.insert(jpeg.begin() + static_cast<std::ptrdiff_t>(at), extra.begin(), extra.end());
    return jpeg;
}

// A picture with detail everywhere, so that its scan data is long.
RasterImage noisy(std::uint32_t width, std::uint32_t height) {
    RasterImage image(width, height, 3);
    // A fixed seed gives the same picture on every run. The top byte of the state is used because
    // the low bits of such a generator repeat after short periods.
    std::uint32_t state = 47;
    for (auto& value : image.pixels) {
        state = state * 1664525u + 1013904223u;
        value = static_cast<std::uint8_t>(state >> 24);
    }
    return image;
}

TEST(CmykToRgb, InvertedInkBecomesItsColour) {
    struct Case {
        std::array<std::uint8_t, 4> inverted;
        Rgb rgb;
    };
    // The bytes are stored inverted, so 255 means no ink, and each colour is its ink byte times
    // the black byte over 255. The result is rounded to nearest: truncation would turn the 0.67 of
    // the last case into 0.
    const Case cases[] = {
        {{255, 255, 255, 255}, white},         // no ink
        {{255, 255, 255, 0}, black},           // full black
        {{0, 255, 255, 255}, {0, 255, 255}},   // full cyan
        {{255, 0, 0, 255}, red},               // magenta and yellow
        {{128, 255, 64, 200}, {100, 200, 50}}, // 128 x 200 / 255 = 100.4, 64 x 200 / 255 = 50.2
        {{3, 1, 2, 170}, {2, 1, 1}}            // 510 / 255 = 2, 170 / 255 = 0.67, 340 / 255 = 1.33
    };
    for (const Case& c : cases) {
        Rgb rgb{};
        cmykToRgb(c.inverted.data(), rgb.data());
        EXPECT_EQ(rgb, c.rgb);
    }
}

TEST(DecodeJpeg, FourComponentFilesComeOutAsTheirRgbColours) {
    const RasterImage picture = patches();
    for (const Form& form : cmykForms) {
        const RasterImage decoded = decodeImage(encodeCmykJpeg(picture, form.form));
        ASSERT_EQ(decoded.channels, 3) << form.name;
        EXPECT_EQ(decoded.width, picture.width) << form.name;
        EXPECT_EQ(decoded.height, picture.height) << form.name;
        expectSameColours(decoded, picture, 4, form.name);
    }
}

TEST(DecodeJpeg, DataCutShortFailsAsAnUndecodablePicture) {
    const RasterImage picture = noisy(96, 64);
    const Bytes baseline = encodeCameraJpeg(picture);
    struct Case {
        std::string name;
        Bytes bytes;
    };
    // The second case loses only the two-byte end marker, so the data of every pixel is there, and
    // still it must fail. The expected text is that of a libjpeg warning, after which the library
    // itself would carry on and fill in the rest, so the decoder has to treat the warning as an
    // error.
    const Case cases[] = {
        {"baseline, half the scan", cutInScan(baseline)},
        {"baseline, all but the end marker", cutAt(baseline, baseline.size() - 2)},
        {"progressive, half the scans", cutInScan(encodeProgressiveJpeg(picture))},
        {"grey, half the scan", cutInScan(encodeCameraJpeg(solidGrey(96, 64, 90)))},
        {"CMYK, half the scan", cutInScan(encodeCmykJpeg(picture, CmykJpeg::adobeYcck))},
    };
    for (const Case& c : cases) {
        const PhotoError error = photoErrorOf([&] { decodeImage(c.bytes); });
        EXPECT_EQ(error.kind(), PhotoErrorKind::decodeFailed) << c.name;
        EXPECT_EQ(std::string(error.what()),
                  "The JPEG could not be decoded: Premature end of JPEG file")
            << c.name;
    }
}

TEST(DecodeJpeg, CorruptDataFailsWithTheDecodersText) {
    const Bytes jpeg = encodeCameraJpeg(noisy(96, 64));
    const std::size_t scan = markerOffset(jpeg, 0xDA);
    // A run of one bits is no Huffman code at all (0xFF is followed by its stuffing zero).
    Bytes ones = jpeg;
    // Sixteen pairs give 128 one bits in a row. A Huffman code has at most 16 bits and may not
    // consist of ones only, so the run is long enough to hit a bad code even if its first bits are
    // still read as part of a coefficient.
    for (std::size_t i = (scan + jpeg.size()) / 2, end = i + 32; i < end; i += 2) {
        ones[i] = 0xFF;
        ones[i + 1] = 0x00;
    }
    struct Case {
        std::string name;
        Bytes bytes;
        std::string message;
    };
    // The two cases fail at different stages, which the start of the message shows: the first
    // while decoding pixels, the second while reading the header, as the stray bytes stand before
    // the first quantisation table.
    const Case cases[] = {
        {"bad codes in the scan", ones,
         "The JPEG could not be decoded: Corrupt JPEG data: bad Huffman code"},
        {"stray bytes between header segments",
         insertedAt(jpeg, markerOffset(jpeg, 0xDB), {0, 0, 0}),
         "The JPEG header could not be read: Corrupt JPEG data: 3 extraneous bytes before marker "
         "0xdb"},
    };
    for (const Case& c : cases) {
        const PhotoError error = photoErrorOf([&] { decodeImage(c.bytes); });
        EXPECT_EQ(error.kind(), PhotoErrorKind::decodeFailed) << c.name;
        EXPECT_EQ(std::string(error.what()), c.message) << c.name;
    }
}

// The whole picture through the row reader, rows taken in batches of 1, 2, 3, ... rows.
RasterImage decodeByRows(const Bytes& jpeg) {
    JpegRowReader reader(jpeg, readJpegFrame(jpeg));
    RasterImage image(reader.width(), reader.height(), reader.channels());
    std::vector<std::uint8_t*> rows;
    // The row index moves on by the old batch size before the batch grows, so no row is skipped.
    // For 64 rows, batches of 1 to 10 cover 55 rows and the eleventh is clipped to the last 9.
    for (std::uint32_t y = 0, batch = 1; y < image.height; y += batch, ++batch) {
        rows.clear();
        for (std::uint32_t r = y; r < std::min(image.height, y + batch); ++r) {
            rows.push_back(image.row(r));
        }
        // The reader is given only target pointers and no row number, so it must be called in
        // picture order.
        reader.readRows(rows);
    }
    return image;
}

TEST(DecodeJpeg, RowByRowDecodingGivesThePixelsAndRefusalsOfTheWholeDecode) {
    const RasterImage picture = noisy(96, 64);
    const Bytes baseline = encodeCameraJpeg(picture);
    const std::pair<std::string, Bytes> pictures[] = {
        {"baseline", baseline},
        {"progressive", encodeProgressiveJpeg(picture)},
        {"grey", encodeCameraJpeg(solidGrey(96, 64, 90))},
        {"CMYK", encodeCmykJpeg(patches(), CmykJpeg::adobeCmyk)},
        {"YCCK", encodeCmykJpeg(patches(), CmykJpeg::adobeYcck)},
    };
    for (const auto& [name, jpeg] : pictures) {
        // Both paths must agree to the byte, with no tolerance, and a cut file must give the same
        // message on both.
        const RasterImage whole = decodeImage(jpeg);
        const RasterImage byRows = decodeByRows(jpeg);
        EXPECT_EQ(byRows.channels, whole.channels) << name;
        EXPECT_EQ(byRows.pixels, whole.pixels) << name;

        const Bytes cut = cutInScan(jpeg);
        // The text is copied into a string in this statement, because the temporary error that
        // owns it is gone afterwards.
        const std::string wholeError = photoErrorOf([&] { decodeImage(cut); }).what();
        const PhotoError error = photoErrorOf([&] { decodeByRows(cut); });
        EXPECT_EQ(error.kind(), PhotoErrorKind::decodeFailed) << name;
        EXPECT_EQ(std::string(error.what()), wholeError) << name << ", cut short";
    }
    const std::size_t scan = markerOffset(baseline, 0xDA);
    Bytes ones = baseline;
    for (std::size_t i = (scan + baseline.size()) / 2, end = i + 32; i < end; i += 2) {
        ones[i] = 0xFF;
        ones[i + 1] = 0x00;
    }
    EXPECT_EQ(std::string(photoErrorOf([&] { decodeByRows(ones); }).what()),
              "The JPEG could not be decoded: Corrupt JPEG data: bad Huffman code");
}

TEST(DecodeJpeg, InkNeedsFourBytesAPixelWithinTheLimit) {
    // 12000 by 12000 pixels fit the limit at three bytes a pixel but not at four.
    auto claimingTwelveThousand = [](Bytes jpeg) {
        // After the frame marker come two bytes each of marker and length, one of precision, then
        // height and width, high byte first. 0x2EE0 is 12000.
        const std::size_t frame = markerOffset(jpeg, 0xC0);
        jpeg[frame + 5] = jpeg[frame + 7] = 0x2E;
        jpeg[frame + 6] = jpeg[frame + 8] = 0xE0;
        return jpeg;
    };
    // 144 million pixels take 432 million bytes at three a pixel and 576 million at four, so the
    // limit lies between the two. The pixel data still belongs to a picture of 128 by 64, so the
    // refusal has to come from the size claimed in the header.
    const RasterImage picture = patches();
    const Bytes colour = claimingTwelveThousand(encodeCameraJpeg(picture));
    EXPECT_EQ(readImageHeader(colour).width, 12000u);
    for (const Form& form : cmykForms) {
        const Bytes ink = claimingTwelveThousand(encodeCmykJpeg(picture, form.form));
        EXPECT_EQ(photoErrorOf([&] { readImageHeader(ink); }).kind(), PhotoErrorKind::limitExceeded)
            << form.name;
        EXPECT_EQ(photoErrorOf([&] { decodeImage(ink); }).kind(), PhotoErrorKind::limitExceeded)
            << form.name;
    }
}

TEST(DecodeJpeg, BytesTheDecoderNeverNeedsAreNoDamage) {
    const Bytes jpeg = encodeCameraJpeg(noisy(96, 64));
    const RasterImage clean = decodeImage(jpeg);
    struct Case {
        std::string name;
        Bytes bytes;
    };
    // The first case even holds a second end marker. The other puts its bytes between the scan
    // data and the end marker, after the last pixel is complete.
    const Case cases[] = {
        {"bytes after the end marker", insertedAt(jpeg, jpeg.size(), {0x12, 0x34, 0xFF, 0xD9})},
        {"bytes after the last row's data", insertedAt(jpeg, jpeg.size() - 2, {0x12, 0x34, 0x56})},
    };
    for (const Case& c : cases) {
        RasterImage decoded;
        ASSERT_NO_THROW(decoded = decodeImage(c.bytes)) << c.name;
        EXPECT_EQ(decoded.pixels, clean.pixels) << c.name;
    }
}

// Red from red and green, green from blue, blue from red, plus an offset.
const std::vector<float> mixingMatrix = {0.5f, 0.5f, 0, 0, 10, 0, 0, 1, 0, 0,
                                         1,    0,    0, 0, 0,  0, 0, 0, 1, 0};

TEST_F(PhotoFilesTest, CmykPhotosNormaliseAndFilterLikeTheSamePictureInRgb) {
    // The expected pictures go through the same operations from an RGB file, so the losses of the
    // filters' own compression occur on both sides. The matrix turns the first patch from 200,
    // 120, 40 into 100 + 60 + 10 = 170, then 40 and 200.
    const RasterImage picture = patches();
    const Bytes rgbJpeg = encodeCameraJpeg(picture);
    const auto rgbPath = write("rgb.jpg", rgbJpeg);
    const RasterImage rgbGrey = decodeImage(blackAndWhiteJpeg(rgbPath));
    const RasterImage rgbMixed = decodeImage(applyColorMatrix(rgbPath, mixingMatrix));
    const RasterImage rgbTurned =
        decodeImage(normalizePhoto(withExifOrientation(rgbJpeg, 3), false).bytes);

    for (const Form& form : cmykForms) {
        const Bytes cmyk = encodeCmykJpeg(picture, form.form);
        const NormalizedPhoto upright = normalizePhoto(cmyk, false);
        EXPECT_FALSE(upright.reencoded) << form.name << ": an upright photo passes through";

        // Orientation 3 is a half turn, which keeps the size and reverses the order of the
        // patches; the RGB reference is turned as well, so the centres still match. Turning forces
        // a new encoding, and that must come out with three channels instead of four.
        const NormalizedPhoto turned = normalizePhoto(withExifOrientation(cmyk, 3), false);
        EXPECT_TRUE(turned.reencoded) << form.name;
        const RasterImage turnedPixels = decodeImage(turned.bytes);
        EXPECT_EQ(turnedPixels.channels, 3) << form.name;
        expectSameColours(turnedPixels, rgbTurned, 6, std::string(form.name) + ", turned");

        const auto path = write("cmyk.jpg", cmyk);
        const Bytes grey = blackAndWhiteJpeg(path);
        EXPECT_TRUE(jpegFacts(grey).grey) << form.name;
        expectSameColours(decodeImage(grey), rgbGrey, 6, std::string(form.name) + ", grey");
        expectSameColours(decodeImage(applyColorMatrix(path, mixingMatrix)), rgbMixed, 6,
                          std::string(form.name) + ", colour matrix");
    }
}

TEST_F(PhotoFilesTest, APhotoCutShortFailsEveryPhotoOperation) {
    // The header claims 3001 by 2000, so normalisation must decode it to scale it down.
    const Bytes whole = encodeCameraJpeg(quadrantImage(3001, 2000));
    const std::size_t kept = markerOffset(whole, 0xDA) + 4000;
    // Large flat areas compress well, so this makes sure that at least 1000 bytes are really
    // missing.
    ASSERT_LT(kept + 1000, whole.size()) << "the cut lies inside the scan";
    const Bytes cut = cutAt(whole, kept);
    const auto path = write("cut.jpg", cut);
    const std::string damaged = "The JPEG could not be decoded: Premature end of JPEG file";
    for (const auto& [name, call] :
         std::initializer_list<std::pair<const char*, std::function<void()>>>{
             {"normalisation", [&] { normalizePhoto(cut, false); }},
             {"black and white", [&] { blackAndWhiteJpeg(path); }},
             {"colour matrix", [&] { applyColorMatrix(path, mixingMatrix); }}}) {
        // The message must be the same for the three operations, so none may wrap or replace the
        // decoder's error.
        const PhotoError error = errorOf(call);
        EXPECT_EQ(error.kind(), PhotoErrorKind::decodeFailed) << name;
        EXPECT_EQ(std::string(error.what()), damaged) << name;
    }
}

TEST_F(PhotoFilesTest, FiltersRefuseACutPhotoThatNormalisationLetsThrough) {
    // Upright and small enough: normalisation reads only the header and keeps the bytes, so the
    // damage shows when the filters decode the pixels.
    const Bytes cut = cutInScan(encodeCameraJpeg(noisy(96, 64)));
    EXPECT_FALSE(normalizePhoto(cut, false).reencoded);
    const auto path = write("cut.jpg", cut);
    EXPECT_EQ(errorOf([&] { blackAndWhiteJpeg(path); }).kind(), PhotoErrorKind::decodeFailed);
    EXPECT_EQ(errorOf([&] { applyColorMatrix(path, mixingMatrix); }).kind(),
              PhotoErrorKind::decodeFailed);
}

} // namespace
} // namespace nativecore::hardware
