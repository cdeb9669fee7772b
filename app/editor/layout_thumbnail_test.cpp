/*
 * Checks the thumbnails by the pixels they produce: pages are built from small picture files,
 * painted offscreen and sampled at chosen points. Most tests go through the widget, and the tile
 * test also renders the graphics item in a scene. Nothing in the drawing helper waits for
 * pictureArrived, so the expected colours depend on file pictures being ready at the first paint.
 * Sample points are given in page coordinates and converted to pixels, and they are chosen clear
 * of edges and digits, where smoothing would mix colours.
 */
#include "app/design/print_layout_for_test.h"
#include "app/design/print_layout_renderer.h"
#include "app/editor/layout_thumbnail.h"
#include "app/editor/picture_cache.h"
#include "testing/screenshots.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace mivo::editor {
namespace {

using namespace design::page_test;

PrintLayoutElement element(PrintLayoutElementType type, QRectF box, std::int64_t zIndex = 0,
                           double rotation = 0) {
    // The id comes from zIndex alone, so elements with equal zIndex share an id; tests here must
    // not tell elements apart by it.
    return placedElement(QStringLiteral("e%1").arg(zIndex), type, box, zIndex, rotation);
}

PrintLayoutElement picture(const QString& path, QRectF box, std::int64_t zIndex = 0,
                           double rotation = 0) {
    return element(PrintLayoutElementType::image, box, zIndex, rotation)
        .copyWith({.assetPath = path});
}

PrintLayoutElement photo(std::int64_t number, QRectF box, std::int64_t zIndex = 0) {
    return element(PrintLayoutElementType::photo, box, zIndex).copyWith({.photoNumber = number});
}

// The default size has the same 3:2 shape as the default 600 x 400 drawing, so the page fills it
// without margins and at() needs only a division by 3.
PrintLayout page(std::vector<PrintLayoutElement> elements, PhotoStyleMap styles = {},
                 QSizeF size = QSizeF(1800, 1200)) {
    return PrintLayout({.width = size.width(),
                        .height = size.height(),
                        .elements = std::move(elements),
                        .photoStyles = std::move(styles)});
}

// Pictures are files of a temporary folder; the resolver answers the path it is given.
class LayoutThumbnailTest : public ::testing::Test {
  protected:
    QString pictureFile(const QString& name, QSize size, const std::function<void(QImage&)>& draw) {
        QImage image(size, QImage::Format_ARGB32);
        // Whatever the callback leaves undrawn stays transparent, which the foreground test needs
        // for its clear upper half.
        image.fill(Qt::transparent);
        draw(image);
        const QString path = dir.filePath(name + QStringLiteral(".png"));
        EXPECT_TRUE(image.save(path));
        return path;
    }
    QString solidFile(const QString& name, QColor colour, QSize size = QSize(40, 40)) {
        return pictureFile(name, size, [&](QImage& image) { image.fill(colour); });
    }

    LayoutThumbnailInputs inputs(PrintLayout layout) const {
        LayoutThumbnailInputs in;
        in.page = std::move(layout);
        // Asset ids are ignored, and any path gives a source even if no such file exists. A
        // missing file therefore fails in the cache, not in the resolver, while an element or
        // style without a path fails here.
        in.resolver = [](const std::optional<QString>&,
                         const std::optional<QString>& path) -> std::optional<PictureSource> {
            if (!path) {
                return std::nullopt;
            }
            return PictureSource::file(*path);
        };
        return in;
    }

    QImage draw(const LayoutThumbnailInputs& in, QSize size = QSize(600, 400)) {
        // The widget is never shown; grab() paints it offscreen. It uses the fixture's cache
        // rather than the shared one, so pictures do not carry over between tests.
        LayoutThumbnailWidget widget(in, nullptr, &pictures);
        widget.resize(size);
        return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    // A point of the 1800 x 1200 page in a 600 x 400 drawing.
    static QPoint at(double x, double y) { return QPoint(int(x / 3), int(y / 3)); }

    // GoogleTest makes a new fixture for each test, so folder and cache start empty and a file
    // name such as "green" can be used again with other content.
    QTemporaryDir dir;
    PictureCache pictures;
};

TEST_F(LayoutThumbnailTest, ATileImageCoversTheBoxAndHidesEveryElement) {
    auto in = inputs(page({photo(1, QRectF(0, 0, 1800, 1200)),
                           element(PrintLayoutElementType::qr, QRectF(100, 100, 300, 300))}));
    // A 90 x 30 tile covering 300 x 300 is scaled by 10 to 900 x 300 and cropped at the sides.
    // Fitting it inside instead would leave bands, and the share of its colour would drop below 1.
    in.tileImage =
        PictureSource::file(solidFile(QStringLiteral("tile"), Qt::darkCyan, QSize(90, 30)));
    const QImage image = draw(in, QSize(300, 300));
    EXPECT_EQ(mivo::testing::shareOfColour(image, image.rect(), Qt::darkCyan, 1), 1.0);

    // The same on a graphics stage.
    QGraphicsScene scene;
    // The scene takes ownership of the item; the cache belongs to the fixture and outlives both.
    scene.addItem(new LayoutThumbnail(in, QSizeF(300, 300), nullptr, &pictures));
    scene.setSceneRect(0, 0, 300, 300);
    QImage staged(300, 300, QImage::Format_RGB32);
    // Black shows up any pixel the item fails to paint.
    staged.fill(Qt::black);
    QPainter painter(&staged);
    scene.render(&painter);
    // Painting must be finished before the image is read.
    painter.end();
    EXPECT_EQ(mivo::testing::shareOfColour(staged, staged.rect(), Qt::darkCyan, 1), 1.0);

    // A tile picture that cannot be had leaves the page to be seen.
    in.tileImage = PictureSource::file(dir.filePath(QStringLiteral("gone.png")));
    // The page is now 300 x 200, starting at y 50, at scale 1/6. Pixel (150, 240) is page point
    // (900, 1140), below the badge, which ends at 600 + 252 = 852, and clear of the QR box, so the
    // slot's tint is expected.
    const QImage fallback = draw(in, QSize(300, 300));
    EXPECT_TRUE(
        sameColour(colourAt(fallback, QPoint(150, 240)),
                   PrintLayoutRenderer::photoSlotTint(PrintLayoutRenderer::photoSlotColor(1)), 2));
}

TEST_F(LayoutThumbnailTest, ElementsAreDrawnByZIndexAndEqualValuesKeepListOrder) {
    const QString red = solidFile(QStringLiteral("red"), Qt::red);
    const QString blue = solidFile(QStringLiteral("blue"), Qt::blue);
    const QString green = solidFile(QStringLiteral("green"), Qt::green);
    const QString yellow = solidFile(QStringLiteral("yellow"), Qt::yellow);
    const QImage image = draw(inputs(page({
        picture(red, QRectF(0, 0, 900, 600), 5), // first, but highest
        picture(blue, QRectF(300, 300, 900, 600), 1), picture(green, QRectF(900, 600, 600, 600), 2),
        picture(yellow, QRectF(1200, 600, 600, 600), 2), // equal: the later on top
    })));
    // Red and blue overlap here, and red wins with zIndex 5 although it is listed first.
    EXPECT_TRUE(sameColour(colourAt(image, at(600, 450)), Qt::red, 1));
    // Green (2) lies over blue (1).
    EXPECT_TRUE(sameColour(colourAt(image, at(1000, 800)), Qt::green, 1));
    // Green and yellow overlap with equal zIndex, so this point fails if the sort is not stable.
    EXPECT_TRUE(sameColour(colourAt(image, at(1300, 800)), Qt::yellow, 1));
    EXPECT_TRUE(sameColour(colourAt(image, at(1700, 300)), Qt::white, 1)); // the page's ground
}

TEST_F(LayoutThumbnailTest, ARotatedElementTurnsAboutItsCentre) {
    const QString green = solidFile(QStringLiteral("green"), Qt::green);
    // A 600 x 120 bar centred on (900, 600).
    const QRectF bar(600, 540, 600, 120);
    const QImage flat = draw(inputs(page({picture(green, bar, 0, 0)})));
    const QImage turned = draw(inputs(page({picture(green, bar, 0, 90)})));
    // The flat bar spans x 600 to 1200 and y 540 to 660; turned by 90 degrees it spans x 840 to
    // 960 and y 300 to 900. The points at (1150, 600) and (900, 850) therefore swap colours
    // between the two drawings.
    EXPECT_TRUE(sameColour(colourAt(flat, at(1150, 600)), Qt::green, 1));
    EXPECT_TRUE(sameColour(colourAt(flat, at(900, 850)), Qt::white, 1));
    EXPECT_TRUE(sameColour(colourAt(turned, at(900, 600)), Qt::green, 1));
    EXPECT_TRUE(sameColour(colourAt(turned, at(900, 850)), Qt::green, 1));
    EXPECT_TRUE(sameColour(colourAt(turned, at(900, 350)), Qt::green, 1));
    EXPECT_TRUE(sameColour(colourAt(turned, at(1150, 600)), Qt::white, 1));
    const auto box = mivo::testing::boundingBoxOf(turned, Qt::green, 1);
    ASSERT_TRUE(box);
    // In pixels, a third of page units, the turned bar is 40 x 200 around (300, 200). A pivot
    // other than the centre would shift this box.
    EXPECT_NEAR(box->center().x(), 300, 1);
    EXPECT_NEAR(box->center().y(), 200, 1);
    EXPECT_NEAR(box->width(), 40, 2);
    EXPECT_NEAR(box->height(), 200, 2);
}

TEST_F(LayoutThumbnailTest, PhotoNineHasPhotoOnesColourAndAMissingPictureIsGrey) {
    const QImage image = draw(inputs(page({
        photo(1, QRectF(0, 0, 600, 600)),
        photo(9, QRectF(600, 0, 600, 600)),
        photo(2, QRectF(1200, 0, 600, 600)),
        picture(dir.filePath(QStringLiteral("missing.png")), QRectF(0, 600, 600, 600)),
    })));
    const QColor one = PrintLayoutRenderer::photoSlotColor(1);
    const QColor tint = PrintLayoutRenderer::photoSlotTint(one);
    for (const double left : {0.0, 600.0}) {
        EXPECT_TRUE(sameColour(colourAt(image, at(left + 30, 30)), tint, 1)) << left;
        // The badge has a radius of 0.42 * 600 / 2 = 126 around (left + 300, 300), so it starts at
        // y 174. Its number fills at most the middle 84 units, from y 258, so y 220 hits plain
        // badge colour.
        EXPECT_TRUE(sameColour(colourAt(image, at(left + 300, 220)), one, 1)) << left;
    }
    // The wide tolerance demands a clear difference: photo 2 must not merely be a near shade of
    // photo 1's colour.
    EXPECT_FALSE(sameColour(colourAt(image, at(1500, 220)), one, 8));
    EXPECT_TRUE(
        sameColour(colourAt(image, at(1500, 220)), PrintLayoutRenderer::photoSlotColor(2), 1));
    // The badge: a circle of 42 % of the slot, the number in white inside it.
    const auto badge = mivo::testing::boundingBoxOf(image, one, 1, QRect(at(0, 0), at(600, 600)));
    ASSERT_TRUE(badge);
    // The slot is 200 pixels wide in the drawing, so the circle should measure 84; the margin of 2
    // allows for smoothed edge pixels that miss the colour match.
    EXPECT_NEAR(badge->width(), 0.42 * 200, 2);
    EXPECT_NEAR(badge->center().x(), 100, 1);
    EXPECT_TRUE(mivo::testing::boundingBoxOf(image, Qt::white, 8, *badge));
    EXPECT_TRUE(sameColour(colourAt(image, at(300, 900)), kMissingPicture, 1));
}

TEST_F(LayoutThumbnailTest, AForegroundWithoutBackgroundShowsTheTintAndCoversTheBadge) {
    // The foreground's lower half is opaque purple, its upper half clear.
    const QString foreground = pictureFile(QStringLiteral("frame"), QSize(60, 60), [](QImage& i) {
        // The temporary painter ends with this statement, before pictureFile saves the image.
        QPainter(&i).fillRect(0, 30, 60, 30, QColor(Qt::darkMagenta));
    });
    const QImage image =
        draw(inputs(page({photo(3, QRectF(0, 0, 1800, 1200))},
                         PhotoStyleMap{{3, PhotoStyle({.foregroundPath = foreground})}})));
    const QColor colour = PrintLayoutRenderer::photoSlotColor(3);
    // The style exists but has no background path, so the tint must still be drawn. This corner
    // lies under the clear half of the foreground.
    EXPECT_TRUE(
        sameColour(colourAt(image, at(60, 60)), PrintLayoutRenderer::photoSlotTint(colour), 1));
    // The badge is 504 units across, from y 348 to 852, with the number between 516 and 684. At y
    // 380 the foreground is clear, so the badge shows through.
    EXPECT_TRUE(sameColour(colourAt(image, at(900, 380)), colour, 1)); // the badge's upper part
    // Still inside the badge circle but below the page's middle at y 600, where the foreground
    // turns opaque: purple here proves it is drawn after the badge.
    EXPECT_TRUE(sameColour(colourAt(image, at(900, 700)), Qt::darkMagenta, 1));
    EXPECT_TRUE(sameColour(colourAt(image, at(60, 1150)), Qt::darkMagenta, 1));
}

TEST_F(LayoutThumbnailTest, APhotoStyleBackgroundReplacesTheTint) {
    const QString backdrop = solidFile(QStringLiteral("backdrop"), Qt::darkGreen);
    const QImage image =
        draw(inputs(page({photo(1, QRectF(0, 0, 1800, 1200))},
                         PhotoStyleMap{{1, PhotoStyle({.backgroundPath = backdrop})}})));
    EXPECT_TRUE(sameColour(colourAt(image, at(60, 60)), Qt::darkGreen, 1));
    // The badge must remain on top of a background picture, just as it does on the tint.
    EXPECT_TRUE(
        sameColour(colourAt(image, at(900, 380)), PrintLayoutRenderer::photoSlotColor(1), 1));
}

TEST_F(LayoutThumbnailTest, ScreenshotOfAPageWithSlotsPicturesAndTheQrBox) {
    const QString landscape =
        pictureFile(QStringLiteral("landscape"), QSize(160, 90), [](QImage& i) {
            QPainter painter(&i);
            QLinearGradient sky(0, 0, 0, 90);
            sky.setColorAt(0, QColor(0xF5, 0x9E, 0x0B));
            sky.setColorAt(1, QColor(0xEF, 0x3D, 0x4D));
            painter.fillRect(i.rect(), sky);
            painter.setBrush(QColor(0x1F, 0x29, 0x37));
            painter.setPen(Qt::NoPen);
            painter.drawEllipse(QPointF(50, 110), 70, 50);
            painter.drawEllipse(QPointF(130, 120), 60, 55);
        });
    LayoutThumbnailWidget widget(
        inputs(page({
            photo(1, QRectF(60, 60, 800, 1080), 0),
            photo(2, QRectF(940, 60, 800, 640), 1),
            picture(landscape, QRectF(980, 760, 460, 300), 2, -12),
            picture(dir.filePath(QStringLiteral("missing.png")), QRectF(1300, 1020, 300, 140), 3),
            element(PrintLayoutElementType::qr, QRectF(1540, 760, 200, 200), 4),
        })),
        nullptr, &pictures);
    const QImage image = mivo::testing::grabScreenshot(
        widget, QSize(720, 540), QStringLiteral("editor"), QStringLiteral("layout-thumbnail"));
    // 1800 x 1200 fitted into 720 x 540: scale 0.4, centred with 30 pixels above and below.
    const auto pagePoint = [](double x, double y) {
        return QPoint(int(x * 0.4), int(30 + y * 0.4));
    };
    // The slots begin at 60, so (20, 20) is bare page; it maps to pixel (8, 38).
    EXPECT_TRUE(sameColour(colourAt(image, pagePoint(20, 20)), Qt::white, 1));
    EXPECT_TRUE(
        sameColour(colourAt(image, pagePoint(100, 100)),
                   PrintLayoutRenderer::photoSlotTint(PrintLayoutRenderer::photoSlotColor(1)), 1));
    EXPECT_TRUE(
        sameColour(colourAt(image, pagePoint(1000, 100)),
                   PrintLayoutRenderer::photoSlotTint(PrintLayoutRenderer::photoSlotColor(2)), 1));
    EXPECT_TRUE(sameColour(colourAt(image, pagePoint(1550, 1140)), kMissingPicture, 1));
    // The box starts at (1540, 760) and is scaled by 200 / 80 = 2.5. The inset takes 20 units and
    // the grid's 3 empty cells another 20, so ink starts 40 units in and a point 10 units from the
    // corner is white.
    EXPECT_TRUE(sameColour(colourAt(image, pagePoint(1550, 770)), Qt::white, 1)); // the QR box
    // Black at alpha 222 over white gives 33 in each channel; finding it anywhere in the box shows
    // that the symbol was drawn.
    EXPECT_TRUE(mivo::testing::boundingBoxOf(image, QColor(33, 33, 33), 12,
                                             QRect(pagePoint(1540, 760), pagePoint(1740, 960))));
}

} // namespace
} // namespace mivo::editor
