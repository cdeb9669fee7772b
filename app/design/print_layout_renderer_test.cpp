/*
 * Renders pages to PNG, decodes them and checks the colours of chosen pixels and areas. The
 * helpers element and page build a request, render runs it on the calling thread, and EXPECT_PIXEL
 * and count look at the result. Picture files are painted by the tests themselves into the
 * fixture's folder, so the expected colours are known in advance. The last two tests go through
 * renderPng instead, for its results, its failures and the number of threads it uses.
 */
#include "app/design/print_layout_renderer.h"
#include "core/hardware/tests/photo_fixtures.h"
#include "platform/scoped_temp_folder.h"
#include "testing/qr_reader.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QThreadPool>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace mivo::design {
namespace {

using mivo::testing::readQrCodes;
using Request = PrintLayoutRenderer::Request;
using Type = PrintLayoutElementType;

PrintLayoutElement element(Type type, double x, double y, double width, double height,
                           PrintLayoutElement::Fields more = {}) {
    // The type and the box overwrite whatever `more` holds for them, so `more` is only good for
    // the other fields, such as the rotation or the photo number.
    more.type = type;
    more.x = x;
    more.y = y;
    more.width = width;
    more.height = height;
    return PrintLayoutElement(std::move(more));
}

PrintLayout page(std::vector<PrintLayoutElement> elements, PhotoStyleMap styles = {}) {
    // The size is left at its default, so the pages made here are 1800 by 1200 and one layout unit
    // is one pixel.
    return PrintLayout({.elements = std::move(elements), .photoStyles = std::move(styles)});
}

QImage decoded(const QByteArray& png) {
    QImage image = QImage::fromData(png, "PNG");
    // An EXPECT, because the ASSERT macros return without a value and cannot stand in a function
    // that returns one.
    EXPECT_FALSE(image.isNull());
    // One fixed pixel format lets whole areas of two renders be compared directly.
    return image.convertToFormat(QImage::Format_ARGB32);
}

QImage render(const Request& request) {
    return decoded(PrintLayoutRenderer().renderPngNow(request));
}

// Every channel within the tolerance.
bool near(QRgb actual, QRgb expected, int tolerance = 2) {
    // Blending and scaling may round a channel by a step or two, which the default tolerance
    // allows. Alpha is compared too, so a transparent pixel does not pass for a solid one.
    return std::abs(qRed(actual) - qRed(expected)) <= tolerance &&
           std::abs(qGreen(actual) - qGreen(expected)) <= tolerance &&
           std::abs(qBlue(actual) - qBlue(expected)) <= tolerance &&
           std::abs(qAlpha(actual) - qAlpha(expected)) <= tolerance;
}

std::string hex(QRgb colour) {
    return QColor::fromRgba(colour).name(QColor::HexArgb).toStdString();
}

// A macro rather than a function, so that a failure is reported at the line of the test that made
// the check. The arguments are evaluated again for the failure message, so keep side effects out
// of them.
#define EXPECT_PIXEL(image, x, y, expected)                                                        \
    EXPECT_TRUE(near((image).pixel((x), (y)), (expected)))                                         \
        << "at " << (x) << "," << (y) << ": " << hex((image).pixel((x), (y))) << " expected "      \
        << hex(expected)

// How many pixels of the rectangle have exactly this colour.
int count(const QImage& image, const QRect& area, QRgb colour) {
    int n = 0;
    // QRect's bottom() and right() name the last row and column inside, top + height - 1, so the
    // loops must include them.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            n += image.pixel(x, y) == colour ? 1 : 0;
        }
    }
    return n;
}

QRgb opaque(int r, int g, int b) {
    return qRgba(r, g, b, 255);
}
const QRgb white = opaque(255, 255, 255);
const QRgb black = opaque(0, 0, 0);

// GoogleTest makes a new fixture object for each test, so folder_ is never shared between two of
// them.
class PrintLayoutRendererTest : public ::testing::Test {
  protected:
    QString writePng(const std::string& name, const QImage& image) {
        const std::filesystem::path file = folder_.path() / name;
        EXPECT_TRUE(image.save(QString::fromStdString(file.string()), "PNG"));
        return QString::fromStdString(file.string());
    }
    QString solidPng(const std::string& name, int width, int height, QRgb colour) {
        QImage image(width, height, QImage::Format_ARGB32);
        image.fill(colour);
        return writePng(name, image);
    }
    // Only builds the path and creates nothing. That suits files written by other helpers as well
    // as names such as "gone.png" that must lead to no file.
    QString pathOf(const std::string& name) const {
        return QString::fromStdString((folder_.path() / name).string());
    }

    platform::ScopedTempFolder folder_{"render-test"};
};

TEST_F(PrintLayoutRendererTest, AnEmptyPageIsOpaqueWhiteRgbaPngOfTheRoundedPageSize) {
    struct Case {
        double width, height;
        int pixelsWide, pixelsHigh;
    };
    // 1799.6 rounds up, 1200.4 rounds down and the half in 479.5 goes up to 480. The count below
    // demands exact white to the last column, which a page 1799.6 wide covers only in part.
    for (const Case& c : {Case{1800, 1200, 1800, 1200}, Case{1799.6, 1200.4, 1800, 1200},
                          Case{640.2, 479.5, 640, 480}}) {
        SCOPED_TRACE(std::to_string(c.width) + " by " + std::to_string(c.height));
        const QByteArray png = PrintLayoutRenderer().renderPngNow(
            {.layout = PrintLayout({.width = c.width, .height = c.height, .elements = {}})});
        // IHDR: 8 bits per channel, colour type 6 (RGBA).
        ASSERT_GT(png.size(), 26);
        // A PNG starts with an 8-byte signature, then the header chunk's length and type (4 bytes
        // each), then width and height (4 each), which puts the bit depth at offset 24 and the
        // colour type at 25.
        EXPECT_EQ(png.at(24), 8);
        EXPECT_EQ(png.at(25), 6);
        const QImage image = decoded(png);
        EXPECT_EQ(image.width(), c.pixelsWide);
        EXPECT_EQ(image.height(), c.pixelsHigh);
        EXPECT_EQ(count(image, image.rect(), white), c.pixelsWide * c.pixelsHigh);
    }
}

TEST_F(PrintLayoutRendererTest, SlotColoursRoundThePaletteAndTintTowardsWhite) {
    struct Case {
        std::int64_t number;
        QRgb colour;
    };
    // The colour follows the distance from 1 modulo 8: 9 is 8 away and wraps to the first colour,
    // while 0 is 1 away and gets the second. The smallest 64-bit number is 2^63 + 1 away,
    // remainder 1, so it gets the second as well; a plain signed subtraction would overflow there.
    for (const Case& c :
         {Case{1, 0x2563EB}, Case{2, 0xEF3D4D}, Case{3, 0x10B981}, Case{4, 0xF59E0B},
          Case{5, 0x8B5CF6}, Case{6, 0x06B6D4}, Case{7, 0xEC4899}, Case{8, 0x64748B},
          Case{9, 0x2563EB}, Case{0, 0xEF3D4D}, Case{-1, 0x10B981}, Case{17, 0x2563EB},
          Case{INT64_MIN, 0xEF3D4D}}) {
        SCOPED_TRACE(c.number);
        const QColor colour = PrintLayoutRenderer::photoSlotColor(c.number);
        EXPECT_EQ(colour.rgba(), qRgba(qRed(c.colour), qGreen(c.colour), qBlue(c.colour), 255));
        const QColor tint = PrintLayoutRenderer::photoSlotTint(colour);
        // White gives 0.84 and the colour 0.16 of its channel: for photo 1 the red channel is 37,
        // so 0.84 + 0.16 * 37 / 255 is about 0.863. The tolerance covers the steps in which QColor
        // stores channels.
        EXPECT_NEAR(tint.redF(), 0.84 + 0.16 * qRed(c.colour) / 255.0, 1e-4);
        EXPECT_NEAR(tint.greenF(), 0.84 + 0.16 * qGreen(c.colour) / 255.0, 1e-4);
        EXPECT_NEAR(tint.blueF(), 0.84 + 0.16 * qBlue(c.colour) / 255.0, 1e-4);
        EXPECT_EQ(tint.alpha(), 255);
    }
}

TEST_F(PrintLayoutRendererTest, AMissingPhotoShowsItsNumberedPlaceholder) {
    // Photo 2 (red) in a 600 by 400 box centred at 400,300: circle radius 96.
    const QImage image =
        render({.layout = page({element(Type::photo, 100, 100, 600, 400, {.photoNumber = 2})})});
    // The same 16 % blend in 0 to 255 steps: 0xEF is 239, and 214.2 + 38.24 rounds to 252.
    const auto tintChannel = [](int c) { return int(std::lround(0.84 * 255 + 0.16 * c)); };
    const QRgb tint = opaque(tintChannel(0xEF), tintChannel(0x3D), tintChannel(0x4D));
    const QRgb red = opaque(0xEF, 0x3D, 0x4D);
    EXPECT_PIXEL(image, 105, 105, tint);
    EXPECT_PIXEL(image, 695, 495, tint);
    EXPECT_PIXEL(image, 99, 99, white);
    // The radius is 0.24 * 400 = 96, so 90 from the centre lies inside the circle and 102 outside,
    // each clear of the smoothed edge.
    EXPECT_PIXEL(image, 400 + 90, 300, red);
    EXPECT_PIXEL(image, 400, 300 - 90, red);
    EXPECT_PIXEL(image, 400 + 102, 300, tint);
    EXPECT_PIXEL(image, 400, 300 + 102, tint);
    // The white "2", 120 units high, around the centre and inside the circle.
    const int digit = count(image, QRect(340, 240, 120, 120), white);
    // A lower bound only, as the exact pixel count depends on how the font draws the digit.
    EXPECT_GT(digit, 800);
    // This corner of the box ends before the circle begins at x 304 and y 204, so white here would
    // mean a digit drawn in the wrong place.
    EXPECT_EQ(count(image, QRect(100, 100, 200, 100), white), 0);
}

TEST_F(PrintLayoutRendererTest, QrCodeFillsAWhiteSquareWithItsMarginAndDecodes) {
    const QString data = QStringLiteral("https://photos.example.com/d/ABC123?code=42");
    // A placeholder underneath shows where the QR element leaves its box alone.
    const QImage image = render({
        .layout = page({element(Type::photo, 200, 100, 300, 500, {.photoNumber = 3}),
                        element(Type::qr, 200, 100, 300, 500)}),
        .qrData = data,
    });
    // The square: x 200..500, y 200..500; the code: 224..476 both ways.
    const QRgb tint =
        PrintLayoutRenderer::photoSlotTint(PrintLayoutRenderer::photoSlotColor(3)).rgba();
    // Both points are inside the 300 by 500 box but above and below the centred 300 by 300 square,
    // so the slot underneath must still show.
    EXPECT_PIXEL(image, 350, 150, tint);
    EXPECT_PIXEL(image, 350, 550, tint);
    QRect inked;
    for (int y = 200; y < 500; ++y) {
        for (int x = 200; x < 500; ++x) {
            const QRgb p = image.pixel(x, y);
            // No greys are allowed: a smoothed module edge would show up as one. ASSERT stops at
            // the first bad pixel instead of reporting up to 90,000 of them.
            ASSERT_TRUE(p == white || p == black) << x << "," << y << " " << hex(p);
            if (p == black) {
                // Uniting with a null rectangle returns the other one, so the first black pixel
                // starts the bounds and later ones widen them.
                inked = inked.united(QRect(x, y, 1, 1));
            }
        }
    }
    // The margin is 0.08 * 300 = 24 on each side, which leaves 300 - 48 = 252 for the code. Its
    // corner patterns are black at the outer edge, so the black bounds equal the code's area.
    EXPECT_EQ(inked, QRect(224, 224, 252, 252));
    EXPECT_EQ(readQrCodes(image), std::vector<std::string>{data.toStdString()});
}

TEST_F(PrintLayoutRendererTest, QrElementWithoutDataShowsTheGreyPlaceholder) {
    // Two different values, no text at all and a text that is empty, which must both lead to the
    // placeholder.
    for (const std::optional<QString>& data :
         {std::optional<QString>(), std::optional(QString())}) {
        const QImage image =
            render({.layout = page({element(Type::qr, 0, 0, 400, 300)}), .qrData = data});
        const QRgb grey = opaque(0xE5, 0xE7, 0xEB);
        EXPECT_PIXEL(image, 2, 2, grey);
        EXPECT_PIXEL(image, 397, 297, grey);
        EXPECT_PIXEL(image, 401, 150, white);
        // "QR" at size 80 around the centre 200,150.
        EXPECT_GT(count(image, QRect(120, 100, 160, 100), opaque(0x6B, 0x72, 0x80)), 500);
        EXPECT_EQ(count(image, QRect(0, 0, 100, 300), opaque(0x6B, 0x72, 0x80)), 0);
    }
}

TEST_F(PrintLayoutRendererTest, QrDataTooLongForAnyVersionFailsTheRender) {
    // A lower-case x needs the QR byte mode, and the largest QR version holds at most 2953 bytes
    // in it, so 8000 cannot fit.
    const Request request{.layout = page({element(Type::qr, 0, 0, 400, 400)}),
                          .qrData = QString(8000, QLatin1Char('x'))};
    EXPECT_THROW(PrintLayoutRenderer().renderPngNow(request), FormatError);
}

TEST_F(PrintLayoutRendererTest, ARotatedElementCoversTheTurnedBoxAfterItsCoverCrop) {
    // 400 by 200: red left half, blue right half; no crop at that aspect.
    QImage photo(400, 200, QImage::Format_RGB32);
    photo.fill(opaque(220, 0, 0));
    // The unnamed painter is destroyed at the end of this statement, so painting is over before
    // the image is saved.
    QPainter(&photo).fillRect(200, 0, 200, 200, opaque(0, 0, 220));
    const QString path = writePng("halves.png", photo);
    // Centred at 900,600, turned a quarter clockwise: its left end points up.
    const QImage image = render({
        .layout = page({element(Type::photo, 700, 500, 400, 200, {.rotation = 90})}),
        .photoPaths = {{1, path}},
    });
    // Upright, the box spans x 800 to 1000 and y 400 to 800. The points 95 across and 195 along
    // lie just inside its corners, those at 105 and 205 just outside, so the clip has to turn
    // together with the picture.
    EXPECT_PIXEL(image, 900, 600 - 150, opaque(220, 0, 0));
    EXPECT_PIXEL(image, 900, 600 + 150, opaque(0, 0, 220));
    EXPECT_PIXEL(image, 900 - 95, 600 - 195, opaque(220, 0, 0));
    EXPECT_PIXEL(image, 900 + 95, 600 + 195, opaque(0, 0, 220));
    EXPECT_PIXEL(image, 900 - 105, 600 - 150, white);
    EXPECT_PIXEL(image, 900 + 105, 600 + 150, white);
    EXPECT_PIXEL(image, 900, 600 - 205, white);
    EXPECT_PIXEL(image, 900, 600 + 205, white);
}

TEST_F(PrintLayoutRendererTest, RowsALaterTurnedElementReachesAreEncodedAfterItIsDrawn) {
    // The page's top rows are compressed while later elements are drawn. The
    // second element stands upright on rows 500 to 900 although its unturned
    // box spans only 600 to 800; its large picture takes a while to decode,
    // so rows compressed too early would show the white page there.
    const QString top = solidPng("top.png", 200, 100, opaque(0, 160, 0));
    const QString turned = solidPng("turned.png", 4000, 2000, opaque(0, 0, 220));
    const QImage image = render({
        .layout =
            page({element(Type::photo, 100, 20, 200, 100),
                  element(Type::photo, 700, 600, 400, 200, {.rotation = 90, .photoNumber = 2})}),
        .photoPaths = {{1, top}, {2, turned}},
    });
    EXPECT_PIXEL(image, 200, 70, opaque(0, 160, 0));
    // The first four rows lie above the unturned box, which starts at 600, and 895 lies below its
    // end at 800. They are blue only if the row span is taken from the turned box.
    for (const int y : {505, 520, 560, 598, 700, 895}) {
        EXPECT_PIXEL(image, 900, y, opaque(0, 0, 220));
    }
    EXPECT_PIXEL(image, 900, 495, white);
}

TEST_F(PrintLayoutRendererTest, APhotoIsCroppedToTheCentreThatCoversItsBox) {
    // The part that should show is red then blue along the long side, framed
    // by black that must stay out of the 1000 by 1000 box.
    for (const bool wide : {true, false}) {
        SCOPED_TRACE(wide ? "4000 by 3000" : "3000 by 4000");
        QImage photo(wide ? 4000 : 3000, wide ? 3000 : 4000, QImage::Format_RGB32);
        photo.fill(black);
        {
            // The inner block ends the painter before the image is written to its file.
            QPainter painter(&photo);
            // A square box takes the central 3000 by 3000: 500 to 3500 along the long side, with
            // red up to 2000 and blue after it. The 500 pixels left at either end stay black.
            painter.fillRect(wide ? QRect(500, 0, 1500, 3000) : QRect(0, 500, 3000, 1500),
                             opaque(220, 0, 0));
            painter.fillRect(wide ? QRect(2000, 0, 1500, 3000) : QRect(0, 2000, 3000, 1500),
                             opaque(0, 0, 220));
        }
        const QImage image = render({
            .layout = page({element(Type::photo, 100, 100, 1000, 1000)}),
            .photoPaths = {{1, writePng("photo.png", photo)}},
        });
        // Takes positions along and across the photo's long side, so the same checks serve both
        // orientations.
        const auto at = [&](int along, int across) {
            return wide ? image.pixel(100 + along, 100 + across)
                        : image.pixel(100 + across, 100 + along);
        };
        // The crop shrinks 3000 pixels to 1000, so the colours meet at 500; 497 and 503 keep clear
        // of the blur from scaling. Positions 0 and 999 are the box's first and last pixels, where
        // a shifted crop would let the black in.
        for (const int across : {0, 500, 999}) {
            EXPECT_TRUE(near(at(0, across), opaque(220, 0, 0))) << hex(at(0, across));
            EXPECT_TRUE(near(at(497, across), opaque(220, 0, 0))) << hex(at(497, across));
            EXPECT_TRUE(near(at(503, across), opaque(0, 0, 220))) << hex(at(503, across));
            EXPECT_TRUE(near(at(999, across), opaque(0, 0, 220))) << hex(at(999, across));
        }
    }
}

TEST_F(PrintLayoutRendererTest, ThePhotoIsTurnedUprightByItsExifOrientation) {
    using namespace nativecore::hardware::testing;
    // 600 by 400 stored, orientation 6: shown 400 by 600, its stored top
    // (red and green) on the right.
    const auto jpeg = withExifOrientation(encodeCameraJpeg(quadrantImage(600, 400), 95), 6);
    writeBytes(folder_.path() / "turned.jpg", jpeg);
    const QImage image = render({
        .layout = page({element(Type::photo, 0, 0, 400, 600)}),
        .photoPaths = {{1, pathOf("turned.jpg")}},
    });
    // Orientation 6 means a quarter turn clockwise for display: the stored top left goes to the
    // top right, and the stored top right to the bottom right. The points are the middles of
    // two-by-two fields or well inside them, away from edges that JPEG blurs.
    EXPECT_PIXEL(image, 300, 100, opaque(255, 0, 0));
    EXPECT_PIXEL(image, 100, 100, opaque(0, 0, 255));
    EXPECT_PIXEL(image, 300, 500, opaque(0, 255, 0));
    EXPECT_PIXEL(image, 100, 500, white);
}

TEST_F(PrintLayoutRendererTest, TheColourMatrixChangesPhotosOnly) {
    const QRgb photoColour = opaque(180, 120, 60);
    const QString photo = solidPng("photo.png", 300, 300, photoColour);
    // The overlay: opaque green left half, clear right half.
    QImage overlay(300, 300, QImage::Format_ARGB32);
    overlay.fill(Qt::transparent);
    QPainter(&overlay).fillRect(0, 0, 150, 300, opaque(0, 160, 0));
    const QString foreground = writePng("overlay.png", overlay);

    // One element for each case: a photo under a half-clear overlay, the same file as a plain
    // picture, a photo without a file, whose overlay is missing too, and a QR code.
    const PrintLayout layout =
        page({element(Type::photo, 0, 0, 300, 300),
              element(Type::image, 400, 0, 300, 300, {.assetPath = photo}),
              element(Type::photo, 800, 0, 300, 300, {.photoNumber = 2}),
              element(Type::qr, 1200, 0, 300, 300)},
             PhotoStyleMap{{1, PhotoStyle({.foregroundPath = foreground})},
                           {2, PhotoStyle({.foregroundPath = pathOf("missing.png")})}});
    const Request plain{.layout = layout,
                        .photoPaths = {{1, photo}},
                        .qrData = QStringLiteral("https://example.com/x")};
    const QImage before = render(plain);

    for (const char* id : {"retro", "black_white", "cinema", "vivid_cool"}) {
        SCOPED_TRACE(id);
        const ColorMatrix m = PhotoFilter::byId(QString::fromLatin1(id))->matrix();
        Request filtered = plain;
        filtered.photoColorMatrix = m;
        const QImage after = render(filtered);

        // Row i of the matrix holds five numbers: the factors for red, green, blue and alpha, then
        // an offset. The photo is opaque, hence the 255, and the sum is clamped because a strong
        // filter can leave the channel range.
        const auto row = [&](int i) {
            const double v = m[i * 5] * qRed(photoColour) + m[i * 5 + 1] * qGreen(photoColour) +
                             m[i * 5 + 2] * qBlue(photoColour) + m[i * 5 + 3] * 255 + m[i * 5 + 4];
            return int(std::lround(std::clamp(v, 0.0, 255.0)));
        };
        // x 250 is under the clear half of the overlay, so the filtered photo shows; x 50 is under
        // its solid half, which must keep its own green.
        EXPECT_PIXEL(after, 250, 150, opaque(row(0), row(1), row(2)));
        EXPECT_PIXEL(after, 50, 150, opaque(0, 160, 0));
        // These areas must equal the unfiltered render exactly: the overlay's solid half, the
        // picture made from the photo's own file, the placeholder, the QR code and the empty rest
        // of the page.
        for (const QRect& untouched :
             {QRect(0, 0, 150, 300), QRect(400, 0, 300, 300), QRect(800, 0, 300, 300),
              QRect(1200, 0, 300, 300), QRect(0, 300, 1800, 900)}) {
            EXPECT_EQ(after.copy(untouched), before.copy(untouched))
                << untouched.x() << "," << untouched.y();
        }
    }
}

TEST_F(PrintLayoutRendererTest, AMissingFileDrawsNothingButAnUnreadableOneFailsTheRender) {
    const QString red = solidPng("red.png", 50, 50, opaque(220, 0, 0));
    {
        const QImage image = render({
            .layout =
                page({element(Type::photo, 0, 0, 100, 100),
                      element(Type::image, 200, 0, 100, 100, {.assetPath = pathOf("gone.png")})},
                     PhotoStyleMap{{1, PhotoStyle({.foregroundPath = red})}}),
            .photoPaths = {{1, pathOf("gone.jpg")}},
        });
        // The photo has a path but no file, which draws nothing, not even the numbered placeholder
        // that a number without a path gets. The foreground is still drawn over it.
        EXPECT_PIXEL(image, 50, 50, opaque(220, 0, 0));
        EXPECT_PIXEL(image, 250, 50, white);
    }

    nativecore::hardware::testing::writeText(folder_.path() / "broken.jpg", "not a picture");
    const QString broken = pathOf("broken.jpg");
    struct Case {
        const char* what;
        Request request;
    };
    // The same broken file takes each role in turn. In the last case the photo itself is readable,
    // so the failure can only come from its foreground.
    const Case cases[] = {
        {"photo",
         {.layout = page({element(Type::photo, 0, 0, 100, 100)}), .photoPaths = {{1, broken}}}},
        {"picture",
         {.layout = page({element(Type::image, 0, 0, 100, 100, {.assetPath = broken})})}},
        {"foreground",
         {.layout = page({element(Type::photo, 0, 0, 100, 100)},
                         PhotoStyleMap{{1, PhotoStyle({.foregroundPath = broken})}}),
          .photoPaths = {{1, red}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Caught by hand rather than with EXPECT_THROW, because the message has to name the file
        // that failed.
        try {
            PrintLayoutRenderer().renderPngNow(c.request);
            ADD_FAILURE() << "rendered";
        } catch (const FormatError& error) {
            EXPECT_NE(std::string(error.what()).find(broken.toStdString()), std::string::npos)
                << error.what();
        }
    }
}

TEST_F(PrintLayoutRendererTest, TheAsynchronousRenderDeliversTheSameBytesOrTheFailure) {
    const Request request{
        .layout = page({element(Type::photo, 100, 100, 300, 200, {.photoNumber = 4}),
                        element(Type::qr, 500, 100, 300, 300)}),
        .qrData = QStringLiteral("ABC"),
    };
    // The temporary renderer is gone after this statement; the task holds its own request and
    // makes its own renderer, so nothing dangles.
    QFuture<QByteArray> future = PrintLayoutRenderer().renderPng(request);
    // Equal bytes, not just equal pixels: the encoded file must not depend on the thread or on
    // when the page's bands were compressed.
    EXPECT_EQ(future.result(), PrintLayoutRenderer().renderPngNow(request));

    nativecore::hardware::testing::writeText(folder_.path() / "broken.png", "garbage");
    QFuture<QByteArray> failing =
        PrintLayoutRenderer().renderPng({.layout = page({element(Type::photo, 0, 0, 100, 100)}),
                                         .photoPaths = {{1, pathOf("broken.png")}}});
    // Waiting is enough to throw the stored exception again, so no result has to be asked for.
    EXPECT_THROW(failing.waitForFinished(), FormatError);
}

// How many times the process maps the print's bold font file: each thread that draws text
// opens the font for itself. -1 where the process's maps cannot be read.
int boldFontMaps() {
    std::ifstream maps("/proc/self/maps");
    if (!maps) {
        return -1;
    }
    int count = 0;
    for (std::string line; std::getline(maps, line);) {
        // A line of the maps file ends with the path of the mapped file, so this adds one for each
        // mapping of the font.
        count += line.ends_with("/DejaVuSans-Bold.ttf") ? 1 : 0;
    }
    return count;
}

TEST_F(PrintLayoutRendererTest, PrintsRenderOnTwoThreadsHoweverManyAreAskedFor) {
    if (boldFontMaps() < 0) {
        GTEST_SKIP() << "no /proc/self/maps";
    }
    // The QR placeholder's label is set in the bold print font.
    const Request request{.layout = page({element(Type::qr, 100, 100, 300, 300)})};
    // Earlier tests in the same process may have left the font mapped, so only the increase from
    // here on counts.
    const int before = boldFontMaps();
    std::vector<QFuture<QByteArray>> prints;
    // All twelve are queued before any result is awaited, so a pool that allowed more threads
    // would have reason to start them.
    for (int i = 0; i < 12; ++i) {
        prints.push_back(PrintLayoutRenderer().renderPng(request));
    }
    for (QFuture<QByteArray>& print : prints) {
        // result() waits, so the prints are finished and have drawn their text before the maps are
        // counted.
        EXPECT_FALSE(print.result().isEmpty());
    }
    EXPECT_LE(PrintLayoutRenderer::renderThreads().maxThreadCount(), 2);
    // The font caches of a thread are kept as long as it lives: two threads keep two sets, not
    // one for every thread of a pool shared with all other work.
    EXPECT_LE(boldFontMaps(), before + 2);
}

} // namespace
} // namespace mivo::design
