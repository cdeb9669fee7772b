/*
 * Shows the filter strip on a real stage and judges it by its pixels, its tiles' state and
 * simulated mouse input, then tests the thumbnail decoder alone. StripScreen holds the inputs and
 * builds a screen from them; a test changes the inputs and shows the screen again, as a rebuild
 * would. Decoding runs on another thread, so tests that need the photo wait for the decoded signal
 * before they look.
 */
#include "app/editor/filter_strip_tile.h"
#include "app/guest/stage/filter_thumbnail.h"
#include "app/guest/stage/guest_filter_strip.h"
#include "app/guest/stage/stage_fixture.h"
#include "app/l10n/localizations.h"
#include "testing/screenshots.h"

#include <QBuffer>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace mivo::guest {
namespace {

using namespace fixture;
using mivo::testing::colourAt;
using mivo::testing::sameColour;
using mivo::testing::shareOfColour;

const QColor kStage = QColor::fromRgb(0x11, 0x18, 0x27);
const QColor kPhotoRed = QColor::fromRgb(0xD0, 0x30, 0x30);

// A guest's photo: a red field with a white stripe down the middle, as JPEG bytes.
QByteArray photoJpeg(QSize size = QSize(1200, 800), QColor colour = kPhotoRed) {
    // The size and colour vary so that two photos can be told apart by their pixels.
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QPainter painter(&image);
    // At 1200 wide the stripe runs from 540 to 660, so pixels read near the left edge are plain
    // field.
    painter.fillRect(QRect(size.width() * 9 / 20, 0, size.width() / 10, size.height()), Qt::white);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "JPG", 95));
    return bytes;
}

// The id must be one that the catalogue knows, as the lookup's result is dereferenced at once.
const design::PhotoFilter& filterOf(const char* id) {
    return *design::PhotoFilter::byId(QString::fromLatin1(id));
}

design::FilterStripDesign horizontalStrip() {
    design::FilterStripDesign strip;
    strip.direction = QStringLiteral("horizontal");
    strip.box = box(60, 760, 1800, 280, 10);
    strip.spacing = 24;
    strip.hidden = false;
    return strip;
}

// Has thumbnails of its own rather than the process-wide ones, so that a photo decoded in one test
// can't appear in another.
struct StripScreen {
    GuestFilterStripInputs inputs;
    FilterThumbnails thumbnails;

    // The content takes a copy of the inputs, so a later change to them reaches the stage only
    // when this is called and shown again.
    DesignedScreen screen() {
        inputs.thumbnails = &thumbnails;
        inputs.texts = &l10n::lookupEditorLocalizations(u"en");
        return {design::ScreenCanvas{},
                colourBackground(QStringLiteral("#111827")),
                {{inputs.design.box, GuestFilterStrip::content(inputs),
                  QStringLiteral("filter-strip"), std::nullopt}}};
    }
};

// A miss is recorded as a failure and gives null, because the fatal ASSERT macros can't be used in
// a function that returns a value.
editor::FilterStripTile* tileOf(ShownStage& shown, const QString& id) {
    QGraphicsObject* strip = shown.element(QStringLiteral("filter-strip"));
    auto* guestStrip = qobject_cast<GuestFilterStrip*>(strip);
    if (!guestStrip) {
        ADD_FAILURE() << "no strip";
        return nullptr;
    }
    for (editor::FilterStripTile* tile : guestStrip->tiles()) {
        if (tile->objectName() == QStringLiteral("photo-filter-") + id) {
            return tile;
        }
    }
    ADD_FAILURE() << "no tile " << id.toStdString();
    return nullptr;
}

// The picture frame's inner area of a tile in the stage's pixels.
QRect pictureOf(ShownStage& shown, editor::FilterStripTile* tile) {
    const QRectF frame(QPointF(0, 0), tile->boundingRect().size());
    // Comes to 9.6 in the tile's own units, with the same 280 that horizontalStrip() gives its
    // box. It is taken off each side, so the area read lies inside the frame; viewPoint then maps
    // the corners to pixels.
    const double inset = 0.02 * 280 + 4;
    const QRectF inner = QRectF(QPointF(0, 0), QSizeF(frame.width(), frame.width() / 1.15))
                             .adjusted(inset, inset, -inset, -inset);
    return QRect(shown.stage.viewPoint(tile, inner.topLeft()),
                 shown.stage.viewPoint(tile, inner.bottomRight()));
}

TEST(GuestFilterStripTest, WithoutAPhotoTheTilesShowTheirLabelsAndEmptyPictures) {
    ShownStage shown(QSize(1280, 720));
    StripScreen screen;
    screen.inputs.design = horizontalStrip();
    screen.inputs.chosen = filterOf("vivid");
    screen.inputs.onSelect = [](const design::PhotoFilter&) {};
    shown.show(screen.screen());
    const QImage image = shown.grab();
    const QStringList ids = design::FilterStripDesign::defaultFilterIds();
    // horizontalStrip() names no filters, so the tiles expected are those of the default list.
    for (const QString& id : ids) {
        SCOPED_TRACE(id.toStdString());
        editor::FilterStripTile* tile = tileOf(shown, id);
        ASSERT_NE(tile, nullptr);
        EXPECT_EQ(tile->filterName(),
                  design::PhotoFilter::byId(id)->label(l10n::lookupEditorLocalizations(u"en")));
        EXPECT_FALSE(tile->filterName().isEmpty());
        EXPECT_EQ(tile->isSelected(), id == u"vivid");
        // Nothing is drawn in the picture: the stage shows through, or the chosen tile's frame.
        const QColor under = id == u"vivid" ? QColor(0x25, 0x63, 0xEB) : kStage;
        // A share below 1 leaves room for a few blended pixels along the frame's edge.
        EXPECT_GT(shareOfColour(image, pictureOf(shown, tile), under, 6), 0.97) << "empty";
    }
}

TEST(GuestFilterStripTest, ThumbnailsShowThePhotoThroughEachFilterAndTheChosenOneWaitsWhileBusy) {
    ShownStage shown(QSize(1280, 720));
    StripScreen screen;
    screen.inputs.design = horizontalStrip();
    screen.inputs.thumbnailPhoto = photoJpeg();
    screen.inputs.chosen = filterOf("black_white");
    screen.inputs.busy = true;
    std::vector<QString> chosen;
    screen.inputs.onSelect = [&chosen](const design::PhotoFilter& filter) {
        chosen.push_back(filter.id);
    };
    // Created before the stage is shown, because painting the tiles is what starts the decode.
    QSignalSpy decoded(&screen.thumbnails, &FilterThumbnails::decoded);
    shown.show(screen.screen());
    ASSERT_TRUE(decoded.wait(5000));
    // The signal only asks the tiles to repaint; this lets that happen before the picture is
    // taken.
    QApplication::processEvents();
    const QImage image = shown.grab(QStringLiteral("filter-strip"));

    editor::FilterStripTile* original = tileOf(shown, QStringLiteral("original"));
    editor::FilterStripTile* blackWhite = tileOf(shown, QStringLiteral("black_white"));
    ASSERT_TRUE(original && blackWhite);
    // Busy is one flag for the strip, yet it veils the chosen tile alone.
    EXPECT_FALSE(original->isVeiled());
    EXPECT_TRUE(blackWhite->isVeiled());
    // The photo's red, unfiltered on "original", to the left of the white stripe.
    const QRect originalPicture = pictureOf(shown, original);
    EXPECT_TRUE(
        sameColour(colourAt(image, originalPicture.topLeft() + QPoint(8, 8)), kPhotoRed, 16));
    // Grey on black and white, and darkened by the veil.
    const QColor grey = colourAt(image, pictureOf(shown, blackWhite).topLeft() + QPoint(8, 8));
    // The channels are compared with each other rather than with a fixed grey, so the test doesn't
    // depend on how much the veil darkens.
    EXPECT_LE(std::abs(grey.red() - grey.green()), 6);
    EXPECT_LE(std::abs(grey.green() - grey.blue()), 6);

    // Busy is still set here: a click on another tile must be reported all the same, and once.
    QTest::mouseClick(shown.stage.viewport(), Qt::LeftButton, {},
                      pictureOf(shown, tileOf(shown, QStringLiteral("warm"))).center());
    QApplication::processEvents();
    EXPECT_EQ(chosen, std::vector<QString>{QStringLiteral("warm")});
}

TEST(GuestFilterStripTest, AChoiceRebuildsTheStageAndTheStripKeepsItsScrollPosition) {
    ShownStage shown(QSize(1280, 720));
    StripScreen screen;
    screen.inputs.design = horizontalStrip();
    // The full catalogue replaces the default list, to make the strip long enough to scroll well
    // past 500.
    screen.inputs.design.filterIds.clear();
    for (const design::PhotoFilter& filter : design::PhotoFilter::catalogue()) {
        screen.inputs.design.filterIds.append(filter.id);
    }
    screen.inputs.chosen = filterOf("original");
    // As the guest screen does: a choice marks the tile at once, busy until its result shows.
    screen.inputs.onSelect = [&](const design::PhotoFilter& filter) {
        // This runs inside the tile's own click and rebuilds the stage from there, so the strip
        // has to survive a rebuild that it started itself.
        screen.inputs.chosen = filter;
        screen.inputs.busy = true;
        shown.show(screen.screen());
    };
    shown.show(screen.screen());
    auto* strip = qobject_cast<GuestFilterStrip*>(shown.element(QStringLiteral("filter-strip")));
    ASSERT_NE(strip, nullptr);
    // The drag covers 600 units to the left. The test asks for more than 500, which leaves some
    // for the distance a drag may use up before it scrolls.
    const QPoint from = shown.at(1500, 880);
    const QPoint to = shown.at(900, 880);
    QTest::mousePress(shown.stage.viewport(), Qt::LeftButton, {}, from);
    for (int step = 1; step <= 10; ++step) {
        // Ten steps of 60 units each, so the strip sees a moving drag and not one jump.
        QTest::mouseMove(shown.stage.viewport(), from + (to - from) * step / 10);
    }
    QTest::mouseRelease(shown.stage.viewport(), Qt::LeftButton, {}, to);
    const double scrolled = strip->scrollOffset();
    EXPECT_GT(scrolled, 500);

    editor::FilterStripTile* colour = tileOf(shown, QStringLiteral("color"));
    ASSERT_NE(colour, nullptr);
    QTest::mouseClick(shown.stage.viewport(), Qt::LeftButton, {},
                      pictureOf(shown, colour).center());
    QApplication::processEvents();
    EXPECT_EQ(screen.inputs.chosen.id, QStringLiteral("color"));
    // The same pointer shows that the item was kept; a new strip would also have started with its
    // scroll position lost.
    EXPECT_EQ(shown.element(QStringLiteral("filter-strip")), strip) << "the same strip";
    EXPECT_DOUBLE_EQ(strip->scrollOffset(), scrolled);
    EXPECT_TRUE(tileOf(shown, QStringLiteral("color"))->isSelected());
    EXPECT_TRUE(tileOf(shown, QStringLiteral("color"))->isVeiled());
    EXPECT_FALSE(tileOf(shown, QStringLiteral("original"))->isSelected());

    // The result is shown: the spinner goes.
    screen.inputs.busy = false;
    // Only the busy flag differs from the build before, and the kept strip must take it over.
    shown.show(screen.screen());
    EXPECT_FALSE(tileOf(shown, QStringLiteral("color"))->isVeiled());
}

TEST(FilterThumbnailsTest, DecodesAt260WideAndKeepsThePreviousPhotoUntilTheNextIsDecoded) {
    FilterThumbnails thumbnails;
    QSignalSpy decoded(&thumbnails, &FilterThumbnails::decoded);
    const QByteArray first = photoJpeg(QSize(1200, 800), kPhotoRed);
    const design::PhotoFilter& original = filterOf("original");
    // The first ask starts the decode and returns at once with nothing to show.
    EXPECT_FALSE(thumbnails.picture(first, original)) << "nothing before the first decode";
    ASSERT_TRUE(decoded.wait(5000));
    const std::optional<QImage> red = thumbnails.picture(first, original);
    ASSERT_TRUE(red);
    EXPECT_EQ(red->width(), FilterThumbnails::kDecodeWidth);
    // The integer division gives 173 and the exact height is 173.33, so one pixel either way is
    // allowed.
    EXPECT_NEAR(red->height(), 260 * 800 / 1200, 1);

    const QColor blue = QColor::fromRgb(0x20, 0x40, 0xD0);
    // Upright where the first was wide, and blue where it was red: the width must still come out
    // as 260, and the colour tells which photo is shown.
    const QByteArray second = photoJpeg(QSize(800, 1200), blue);
    const std::optional<QImage> meanwhile = thumbnails.picture(second, original);
    ASSERT_TRUE(meanwhile);
    // At 260 wide the white stripe starts at 117, so this pixel near the corner is field.
    EXPECT_TRUE(sameColour(meanwhile->pixelColor(4, 4), kPhotoRed, 16)) << "the previous photo";
    ASSERT_TRUE(decoded.wait(5000));
    const std::optional<QImage> now = thumbnails.picture(second, original);
    ASSERT_TRUE(now);
    EXPECT_EQ(now->width(), 260);
    EXPECT_TRUE(sameColour(now->pixelColor(4, 4), blue, 16));
    // Any other filter goes through its matrix.
    const std::optional<QImage> mono = thumbnails.picture(second, filterOf("monochrome"));
    // The matrix is applied within the call to the picture already decoded, so there is no second
    // signal to wait for.
    ASSERT_TRUE(mono);
    const QColor grey = mono->pixelColor(4, 4);
    EXPECT_LE(std::abs(grey.red() - grey.blue()), 4);

    // Bytes that are no picture end in an empty picture, once decoded.
    const QByteArray broken("no picture");
    // While these bytes are being tried, the blue photo is still given.
    EXPECT_TRUE(thumbnails.picture(broken, original));
    // A failed decode sends the signal too, and the old photo is dropped with it.
    ASSERT_TRUE(decoded.wait(5000));
    EXPECT_FALSE(thumbnails.picture(broken, original));
}

} // namespace
} // namespace mivo::guest
