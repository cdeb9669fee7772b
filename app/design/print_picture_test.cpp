/*
 * Checks that photos decoded and drawn for a print match, with no tolerance, what Qt's own reader
 * and a drawing of the whole picture give. Fixture photos are computed, compressed in memory with
 * libjpeg-turbo and written to a temporary folder, since the code under test takes paths. The
 * first tests compare decoded images and follow one frame from picture to picture. The later ones
 * draw full pages twice, from the file and from the whole decoded image, and compare the two.
 */
#include "app/design/jpeg_band_scaler.h"
#include "app/design/photo_filter.h"
#include "app/design/print_layout_renderer.h"
#include "app/design/print_picture.h"
#include "bench/session_pages.h"
#include "core/hardware/tests/photo_fixtures.h"
#include "platform/scoped_temp_folder.h"

#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <turbojpeg.h>
#include <vector>

namespace mivo::design {
namespace {

using Bytes = std::vector<std::uint8_t>;
using nativecore::hardware::testing::withExifOrientation;
using nativecore::hardware::testing::writeBytes;

// A photo-like picture with fine detail in every channel, so that the inverse
// DCT, the chroma upsampling and the colour conversion all show in the pixels.
std::vector<unsigned char> scene(int width, int height, int channels) {
    // Widening the first operand makes the whole product a std::size_t; a 3000 by 2000 RGB scene
    // takes 18,000,000 bytes.
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * channels);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double detail = 40.0 * std::sin(x * 0.31) * std::cos(y * 0.17);
            // Channel 0 ramps from left to right, channel 1 from top to bottom, and the others
            // stay around 128. The wave grows with the channel: a third, two thirds and all of it
            // for RGB.
            for (int c = 0; c < channels; ++c) {
                const double base =
                    c == 0 ? 255.0 * x / width : (c == 1 ? 255.0 * y / height : 128);
                // `*` binds tighter than `&`, so the last term is a texture of 0..31 that differs
                // by channel. At x = 5, y = 3 the XOR is 6, which gives 18, 24 and 30 for the
                // first three channels. The sum can leave 0..255 at the ends of the ramps, hence
                // the clamp before the narrowing cast.
                const double value = base + detail * (c + 1) / channels + ((x ^ y) * (c + 3) & 31);
                pixels[(static_cast<std::size_t>(y) * width + x) * channels + c] =
                    static_cast<unsigned char>(std::clamp(value, 0.0, 255.0));
            }
        }
    }
    return pixels;
}

// The defaults describe an RGB photo with 4:2:0 chroma, so a test case names just the fields in
// which it differs. Grey needs both its pixel format and its subsampling set.
struct JpegKind {
    int pixelFormat = TJPF_RGB;
    int subsampling = TJSAMP_420;
    int flags = 0;
};

// The pixel format fixes the channel count of the scene: 3 for RGB, 1 for grey and 4 for CMYK.
Bytes encodeJpeg(int width, int height, JpegKind kind) {
    const int channels = tjPixelSize[kind.pixelFormat];
    const std::vector<unsigned char> pixels = scene(width, height, channels);
    tjhandle handle = tjInitCompress();
    // A null buffer makes TurboJPEG allocate the output itself, which is why it is copied into the
    // vector and then given back with tjFree.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // A pitch of 0 means rows without padding, as the scene lays them out.
    const int status = tjCompress2(handle, pixels.data(), width, 0, height, kind.pixelFormat, &out,
                                   &size, kind.subsampling, 90, kind.flags);
    tjDestroy(handle);
    // ASSERT_ macros need a function returning void, so a helper that returns a value can record a
    // failure but not stop the test.
    EXPECT_EQ(status, 0) << "fixture JPEG";
    Bytes bytes(out, out + size);
    tjFree(out);
    return bytes;
}

// What Qt's reader gives for the file, turned upright, in the given format.
QImage qtReading(const QString& path, QImage::Format format) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QImage image;
    EXPECT_TRUE(reader.read(&image)) << reader.errorString().toStdString();
    // The reader may choose another format, such as 8-bit for a grey JPEG, and sameImage treats a
    // different format as a difference.
    return image.convertToFormat(format);
}

// Same size, format and bytes, the unused byte of RGB32 included.
::testing::AssertionResult sameImage(const QImage& actual, const QImage& expected) {
    // Size and format are settled first because the row comparison below applies the row length of
    // one image to both.
    if (actual.size() != expected.size() || actual.format() != expected.format()) {
        return ::testing::AssertionFailure()
               << actual.width() << "x" << actual.height() << " format " << actual.format()
               << ", expected " << expected.width() << "x" << expected.height() << " format "
               << expected.format();
    }
    // Scan lines are padded to a multiple of four bytes and the padding holds no pixels, so just
    // the used part is compared. A 24-bit image 97 pixels wide uses 291 bytes of each 292-byte
    // line.
    const auto rowBytes = static_cast<std::size_t>(actual.width()) * actual.depth() / 8;
    for (int y = 0; y < actual.height(); ++y) {
        if (std::memcmp(actual.constScanLine(y), expected.constScanLine(y), rowBytes) != 0) {
            return ::testing::AssertionFailure() << "row " << y << " differs";
        }
    }
    return ::testing::AssertionSuccess();
}

// GoogleTest builds a new fixture object for each test, so files are shared within a test but not
// between tests. Writing a name again replaces what an earlier returned path leads to, as the
// decoding test does with photo.jpg.
class PrintPictureTest : public ::testing::Test {
  protected:
    QString write(const std::string& name, const Bytes& bytes) {
        writeBytes(folder_.path() / name, bytes);
        return QString::fromStdString((folder_.path() / name).string());
    }

    platform::ScopedTempFolder folder_{"picture-test"};
};

TEST_F(PrintPictureTest, JpegsDecodeIntoTheDrawingLayoutWithQtsPixelsAndOrientation) {
    struct Case {
        std::string name;
        Bytes jpeg;
    };
    // Sizes that are no multiple of the coding blocks, so that edges are cut.
    const Bytes camera = encodeJpeg(333, 211, {});
    // The variants cover the chroma layouts, progressive coding, grey and damaged data. The
    // truncated file must still decode, and its missing part must come out as Qt fills it.
    std::vector<Case> cases{
        {"4:2:0", camera},
        {"4:4:4", encodeJpeg(333, 211, {.subsampling = TJSAMP_444})},
        {"4:2:2", encodeJpeg(333, 211, {.subsampling = TJSAMP_422})},
        {"4:4:0", encodeJpeg(333, 211, {.subsampling = TJSAMP_440})},
        {"4:1:1", encodeJpeg(333, 211, {.subsampling = TJSAMP_411})},
        {"progressive", encodeJpeg(333, 211, {.flags = TJFLAG_PROGRESSIVE})},
        {"grey", encodeJpeg(333, 211, {.pixelFormat = TJPF_GRAY, .subsampling = TJSAMP_GRAY})},
        {"cut off half way", Bytes(camera.begin(), camera.begin() + camera.size() / 2)},
        // A frame this large has its pages mapped by a helper while the decoder writes.
        {"1201 by 1001", encodeJpeg(1201, 1001, {})},
    };
    // EXIF knows the orientations 1 to 8 and either byte order, which makes 16 cases. Orientations
    // 5 to 8 swap the sides, so the 333 by 211 photo comes out 211 by 333.
    for (int orientation = 1; orientation <= 8; ++orientation) {
        for (const bool littleEndian : {false, true}) {
            cases.push_back({"orientation " + std::to_string(orientation) +
                                 (littleEndian ? " little-endian" : " big-endian"),
                             withExifOrientation(camera, orientation, littleEndian)});
        }
    }
    // One frame for all, as a print uses it: the same size again reuses it.
    PictureFrame frame;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write("photo.jpg", c.jpeg);
        // The picture dies at the end of each round, before the next decode, which leaves the
        // frame free to be used again.
        const std::optional<QImage> picture = decodePictureFile(path, frame);
        // Stops here on failure, because the lines below dereference the optional.
        ASSERT_TRUE(picture.has_value());
        EXPECT_EQ(picture->format(), QImage::Format_RGB32);
        EXPECT_TRUE(sameImage(*picture, qtReading(path, QImage::Format_RGB32)));
        EXPECT_TRUE(sameImage(*decodePictureFile(path), *picture)) << "without a frame";
    }
}

TEST_F(PrintPictureTest, PngsAndCmykJpegsKeepQtsDecoding) {
    QImage withAlpha(120, 80, QImage::Format_ARGB32);
    withAlpha.fill(QColor(20, 200, 90, 120));
    const QString png = QString::fromStdString((folder_.path() / "overlay.png").string());
    ASSERT_TRUE(withAlpha.save(png, "PNG"));
    const QString cmyk = write(
        "cmyk.jpg", encodeJpeg(97, 61, {.pixelFormat = TJPF_CMYK, .subsampling = TJSAMP_444}));
    PictureFrame frame;
    for (const QString& path : {png, cmyk}) {
        SCOPED_TRACE(path.toStdString());
        QImageReader reader(path);
        reader.setAutoTransform(true);
        // Not converted, unlike in qtReading: here the format Qt chooses, with the PNG's alpha, is
        // part of what must be kept.
        const QImage expected = reader.read();
        const std::optional<QImage> picture = decodePictureFile(path, frame);
        ASSERT_TRUE(picture.has_value());
        EXPECT_TRUE(sameImage(*picture, expected));
    }
}

TEST_F(PrintPictureTest, TheFrameServesTheNextPictureOfItsSizeUnlessItIsStillHeld) {
    const QString first = write("first.jpg", encodeJpeg(300, 200, {}));
    const QString second = write("second.jpg", encodeJpeg(300, 200, {.subsampling = TJSAMP_444}));
    const QString smaller = write("smaller.jpg", encodeJpeg(200, 100, {}));
    const QImage firstPixels = qtReading(first, QImage::Format_RGB32);
    const QImage secondPixels = qtReading(second, QImage::Format_RGB32);

    PictureFrame frame;
    // The temporary picture is gone after this statement. The pointer is kept as an address to
    // compare and is not read through.
    const uchar* framePixels = decodePictureFile(first, frame)->constBits();
    // Released after drawing: the next picture of that size lands in the same frame.
    const QImage reused = *decodePictureFile(second, frame);
    // Equal addresses show that the frame was reused, and the pixel check that the second photo
    // really replaced the first. constBits is needed because bits() would detach a shared image
    // and change the address.
    EXPECT_EQ(reused.constBits(), framePixels);
    EXPECT_TRUE(sameImage(reused, secondPixels));

    // Still held: the next picture must not overwrite it.
    const QImage kept = reused;
    // Two images, `reused` and `kept`, share the frame's pixels at this point, so the decoder has
    // to write elsewhere.
    const QImage next = *decodePictureFile(first, frame);
    EXPECT_NE(next.constBits(), kept.constBits());
    EXPECT_TRUE(sameImage(kept, secondPixels));
    EXPECT_TRUE(sameImage(next, firstPixels));

    // A change from 300 by 200 to 200 by 100 must give an image of the new size, not a part of the
    // old frame.
    const QImage other = *decodePictureFile(smaller, frame);
    EXPECT_EQ(other.size(), QSize(200, 100));
    EXPECT_TRUE(sameImage(other, qtReading(smaller, QImage::Format_RGB32)));
}

// The benchmark's session pages drawn element by element as the renderer draws them, each photo
// cell either through drawPictureFile (camera JPEGs decoded in bands straight into the reduced
// cell) or from the whole decoded picture: the pages must come out the same, pixel for pixel.
QImage drawnPage(const PrintLayout& layout, const QString& photo,
                 const std::optional<ColorMatrix>& matrix, bool whole) {
    QImage page(1800, 1200, QImage::Format_ARGB32_Premultiplied);
    page.fill(Qt::white);
    QPainter painter(&page);
    PictureFrame frame;
    // Every element is filled from the one photo; its photo number is not looked at.
    for (const PrintLayoutElement& element : layout.elements()) {
        // placeElement works on the painter, so its state is saved and restored around each
        // element to keep one placement from reaching the next.
        painter.save();
        const QRectF box = placeElement(painter, element);
        if (whole) {
            // The decoded temporary lives until the drawing call returns and is then released, so
            // the frame can serve the next cell.
            drawPictureCovering(painter, *decodePictureFile(photo, frame), box, matrix);
        } else {
            drawPictureFile(painter, photo, box, matrix, frame);
        }
        painter.restore();
    }
    return page;
}

TEST_F(PrintPictureTest, PhotosDecodedInBandsDrawTheSamePixelsAsWholePictures) {
    const struct {
        std::string name;
        int width, height;
        JpegKind kind;
    } photos[] = {
        {"4:2:0", 3000, 2000, {}},
        {"4:4:4, narrower than the cells", 1800, 1500, {.subsampling = TJSAMP_444}},
        {"progressive", 2400, 1600, {.flags = TJFLAG_PROGRESSIVE}},
        {"grey", 2000, 3000, {.pixelFormat = TJPF_GRAY, .subsampling = TJSAMP_GRAY}},
    };
    std::vector<PrintLayout> pages{mivo::bench::sessionPage(1), mivo::bench::sessionPage(4)};
    // A turned cell and one reduced only a little (drawn from the whole picture either way).
    pages.push_back(PrintLayout({.elements = {PrintLayoutElement({.id = QStringLiteral("turned"),
                                                                  .x = 300,
                                                                  .y = 100,
                                                                  .width = 700,
                                                                  .height = 400,
                                                                  .rotation = 90,
                                                                  .photoNumber = 1}),
                                              PrintLayoutElement({.id = QStringLiteral("large"),
                                                                  .x = 0,
                                                                  .y = 0,
                                                                  .width = 1700,
                                                                  .height = 1100,
                                                                  .photoNumber = 1})}}));
    const std::optional<ColorMatrix> vivid = PhotoFilter::byId(QStringLiteral("vivid"))->matrix();
    // Four photos, three pages, two colour settings and two vector settings make 48 comparisons.
    for (const auto& photo : photos) {
        const QString path =
            write(photo.name + ".jpg", encodeJpeg(photo.width, photo.height, photo.kind));
        for (std::size_t page = 0; page < pages.size(); ++page) {
            for (const std::optional<ColorMatrix>& matrix : {std::optional<ColorMatrix>(), vivid}) {
                // The reduction's vector code for this processor, and the narrower one.
                for (const bool narrow : {false, true}) {
                    reduceWithNarrowVectorsOnly(narrow);
                    EXPECT_TRUE(sameImage(drawnPage(pages[page], path, matrix, false),
                                          drawnPage(pages[page], path, matrix, true)))
                        << photo.name << ", page " << page << (matrix ? ", vivid" : "")
                        << (narrow ? ", narrow vectors" : "");
                }
            }
        }
    }
    // The loop ends with the narrow code switched on, and the setting outlives the call, so it is
    // put back for tests that run later in the process.
    reduceWithNarrowVectorsOnly(false);
}

// The renderer's PNG of the benchmark's session pages, each photo cell filled from a camera-like
// JPEG, decodes to the pixels of the same page drawn from the whole decoded pictures.
TEST_F(PrintPictureTest, TheRenderedPrintDecodesToThePixelsOfWholePicturesDrawn) {
    const QString path = write("camera.jpg", encodeJpeg(3000, 2000, {}));
    const std::optional<ColorMatrix> vivid = PhotoFilter::byId(QStringLiteral("vivid"))->matrix();
    for (const int photos : {1, 4}) {
        const PrintLayout layout = mivo::bench::sessionPage(photos);
        for (const std::optional<ColorMatrix>& matrix : {std::optional<ColorMatrix>(), vivid}) {
            SCOPED_TRACE(std::to_string(photos) + " photos" + (matrix ? ", vivid" : ""));
            // All four photo numbers lead to the same file, to match drawnPage, which fills each
            // cell from a single path.
            const QByteArray png = PrintLayoutRenderer().renderPngNow(
                {.layout = layout,
                 .photoPaths = {{1, path}, {2, path}, {3, path}, {4, path}},
                 .photoColorMatrix = matrix});
            QImage decoded;
            ASSERT_TRUE(decoded.loadFromData(png, "PNG"));
            EXPECT_EQ(decoded.format(), QImage::Format_ARGB32);
            // QImage's comparison also looks at the format, and the page is premultiplied while
            // the PNG is not, so both are brought to RGBA8888. At full opacity premultiplied and
            // straight values are equal, so the conversion changes no colour.
            EXPECT_EQ(
                decoded.convertToFormat(QImage::Format_RGBA8888),
                drawnPage(layout, path, matrix, true).convertToFormat(QImage::Format_RGBA8888));
        }
    }
}

} // namespace
} // namespace mivo::design
