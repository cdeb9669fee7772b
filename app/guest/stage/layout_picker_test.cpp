#include "app/design/print_layout_for_test.h"
#include "app/guest/stage/layout_picker_block.h"
#include "app/guest/stage/layout_picker_tile.h"
#include "app/guest/stage/stage_fixture.h"
#include "testing/screenshots.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace mivo::guest {
namespace {

using namespace fixture;
using design::NamedPrintLayout;
using namespace design::page_test;

const QColor kBackdrop = QColor::fromRgb(0x0F, 0x17, 0x2A);
const QColor kSelected = QColor::fromRgb(0xF5, 0x9E, 0x0B);

PrintLayoutElement photoSlot(std::int64_t number, QRectF box) {
    return placedElement(QStringLiteral("slot%1").arg(number), PrintLayoutElementType::photo, box)
        .copyWith({.photoNumber = number});
}

// A page of the size with its photo photoSlots side by side (or stacked when it is tall).
NamedPrintLayout layout(const QString& id, const QString& name, QSizeF page, int photos) {
    std::vector<PrintLayoutElement> photoSlots;
    const bool tall = page.height() > page.width();
    for (int i = 0; i < photos; ++i) {
        const double share = 1.0 / photos;
        const QRectF box = tall ? QRectF(60, 60 + i * share * (page.height() - 60),
                                         page.width() - 120, share * (page.height() - 60) - 60)
                                : QRectF(60 + i * share * (page.width() - 60), 60,
                                         share * (page.width() - 60) - 60, page.height() - 120);
        photoSlots.push_back(photoSlot(i + 1, box));
    }
    return NamedPrintLayout(
        {.id = id,
         .name = name,
         .layout = PrintLayout(
             {.width = page.width(), .height = page.height(), .elements = std::move(photoSlots)})});
}

design::PrintLayoutSet offered(std::vector<NamedPrintLayout> layouts) {
    QStringList ids;
    for (const auto& l : layouts) {
        ids << l.id();
    }
    return design::PrintLayoutSet(std::move(layouts), std::nullopt,
                                  {.guestSelectionEnabled = true, .guestLayoutIds = ids});
}

design::LayoutPickerDesign pickerDesign(const design::ScreenBox& at, const QString& label = {}) {
    design::LayoutPickerDesign design;
    design.box = at;
    design.spacing = 20;
    design.selectedColor = QStringLiteral("#F59E0B");
    design.label = label;
    return design;
}

std::vector<NamedPrintLayout> threeLayouts() {
    return {layout("classic", "Classic 3:2", QSizeF(1800, 1200), 1),
            layout("duo", "Two photos side by side", QSizeF(1800, 1200), 2),
            layout("trio", "Three in a row", QSizeF(1800, 1200), 3)};
}

// The guest screen's part in the test: taps come back as a new selection and a rebuild, as the
// guest screen stores the id and rebuilds.
struct PickerScreen {
    LayoutPickerInputs inputs;
    QStringList tapped;
    ShownStage shown{QSize(1920, 1080)};

    // The three layouts in a box too narrow for them: a carousel.
    void showCarousel(const QString& selectedId) {
        inputs.design = pickerDesign(box(360, 300, 1200, 300));
        inputs.layouts = offered(threeLayouts());
        inputs.selectedId = selectedId;
        show();
    }
    void show() {
        showPicker<LayoutPickerBlock>(shown, inputs, tapped, QStringLiteral("#0F172A"),
                                      QStringLiteral("layout-picker"));
    }
    LayoutPickerBlock& block() {
        return shownPicker<LayoutPickerBlock>(shown, QStringLiteral("layout-picker"));
    }

    void tap(const QString& id) {
        LayoutPickerTile* tile = block().shownTile(id);
        ASSERT_NE(tile, nullptr) << id.toStdString();
        QTest::mouseClick(shown.stage.viewport(), Qt::LeftButton, {},
                          shown.stage.viewPoint(tile, tile->cardRect().center()));
        QApplication::processEvents();
    }

    void press(QGraphicsObject* item) {
        ASSERT_NE(item, nullptr);
        QTest::mouseClick(shown.stage.viewport(), Qt::LeftButton, {}, shown.stage.viewCentre(item));
    }

    // A point of the block (its own units) in the stage's pixels.
    QPoint at(QPointF local) { return shown.stage.viewPoint(&block(), local); }
};

TEST(LayoutPickerTest, LayoutsThatFitStandInACentredRowWithTheirNamesAndPrices) {
    PickerScreen screen;
    screen.inputs.design =
        pickerDesign(box(110, 300, 1700, 380), QStringLiteral("Pick your print"));
    screen.inputs.layouts = offered(threeLayouts());
    screen.inputs.selectedId = QStringLiteral("duo");
    screen.inputs.priceFor = [](const NamedPrintLayout& l) -> std::optional<std::int64_t> {
        if (l.id() == QStringLiteral("classic")) {
            return 5000;
        }
        if (l.id() == QStringLiteral("trio")) {
            return 12050;
        }
        return std::nullopt;
    };
    screen.show();

    LayoutPickerBlock& block = screen.block();
    EXPECT_FALSE(block.geometry().carousel());
    EXPECT_EQ(block.arrow(-1), nullptr);
    EXPECT_EQ(block.arrow(1), nullptr);
    ASSERT_EQ(block.tiles().size(), 3u);
    // The label takes the top; the tiles are as high as the rest and centred across.
    const double tileHeight = block.tileArea().height();
    EXPECT_LT(tileHeight, 380);
    EXPECT_DOUBLE_EQ(block.tiles()[0]->size().width(), 1.5 * tileHeight);
    const double row = 3 * 1.5 * tileHeight + 40;
    EXPECT_NEAR(block.tiles()[0]->mapToItem(&block, QPointF(0, 0)).x(), (1700 - row) / 2, 0.01);
    EXPECT_EQ(block.tiles()[0]->priceText(), QStringLiteral("50\u00a0Kč"));
    EXPECT_EQ(block.tiles()[1]->priceText(), QString());
    EXPECT_EQ(block.tiles()[2]->priceText(), QStringLiteral("120,50\u00a0Kč"));

    const QImage image = screen.shown.grab(QStringLiteral("layout-picker-row"));
    // The selected tile's frame in the selected colour, the others' a faint white.
    LayoutPickerTile* duo = block.tiles()[1];
    EXPECT_TRUE(duo->isSelected());
    const QRectF card = duo->cardRect();
    EXPECT_TRUE(sameColour(colourAt(image, screen.shown.stage.viewPoint(
                                               duo, QPointF(card.center().x(), card.top() + 3))),
                           kSelected, 24));
    LayoutPickerTile* classic = block.tiles()[0];
    EXPECT_FALSE(
        sameColour(colourAt(image, screen.shown.stage.viewPoint(
                                       classic, QPointF(classic->cardRect().center().x(), 1))),
                   kSelected, 60));
    // The page's miniature is on white inside the card.
    EXPECT_GT(
        shareOfColour(image,
                      QRect(screen.shown.stage.viewPoint(classic, card.topLeft() + QPointF(12, 12)),
                            QSize(8, 8)),
                      Qt::white),
        0.9);
    // Left and right of the row, the backdrop.
    EXPECT_TRUE(sameColour(colourAt(image, screen.at(QPointF(2, tileHeight / 2 + 60))), kBackdrop));
}

TEST(LayoutPickerTest, TappingATileCallsTheActionAndDoesNotMoveTheStrip) {
    PickerScreen screen;
    screen.showCarousel(QStringLiteral("classic"));
    LayoutPickerBlock& block = screen.block();
    ASSERT_TRUE(block.geometry().carousel());
    // C + o_0 − (1200 − 450) / 2 lies below C, so the wrap moves it on by C: the first tile of
    // the last copy is centred, which shows the same.
    const double centred = carouselCentringTarget(block.geometry(), 0, 1200);
    EXPECT_DOUBLE_EQ(centred, 1035);
    EXPECT_DOUBLE_EQ(block.scrollPosition(), 1035 + 1410);

    screen.tap(QStringLiteral("duo"));
    EXPECT_EQ(screen.tapped, QStringList{QStringLiteral("duo")});
    LayoutPickerBlock& after = screen.block();
    EXPECT_EQ(&after, &block); // kept from build to build
    EXPECT_DOUBLE_EQ(after.scrollPosition(), 1035 + 1410);
    for (LayoutPickerTile* tile : after.tiles()) {
        EXPECT_EQ(tile->isSelected(), tile->layoutId() == QStringLiteral("duo"));
    }
    // The already selected tile: the action is called, the guest screen ignores it.
    screen.tap(QStringLiteral("duo"));
    EXPECT_EQ(screen.tapped.size(), 2);
    EXPECT_DOUBLE_EQ(screen.block().scrollPosition(), 1035 + 1410);
}

TEST(LayoutPickerTest, ANewSetOfOfferedLayoutsIsCentredOnTheSelectedOneOnceMore) {
    PickerScreen screen;
    screen.showCarousel(QStringLiteral("classic"));
    screen.block().scrollTo(1500);
    screen.show(); // the same layouts: no centring
    EXPECT_DOUBLE_EQ(screen.block().scrollPosition(), 1500);

    std::vector<NamedPrintLayout> four = threeLayouts();
    four.push_back(layout("strip", "Strip", QSizeF(600, 1800), 4));
    screen.inputs.layouts = offered(four);
    screen.inputs.selectedId = QStringLiteral("trio");
    screen.show();
    const LayoutPickerBlock& block = screen.block();
    EXPECT_EQ(block.tiles().size(), 12u);
    EXPECT_DOUBLE_EQ(block.scrollPosition(), carouselCentringTarget(block.geometry(), 2, 1200));
    // The selected tile is in the middle of the box.
    LayoutPickerTile* trio = block.shownTile(QStringLiteral("trio"));
    ASSERT_NE(trio, nullptr);
    const double middle = trio->mapToItem(&block, QPointF(trio->size().width() / 2, 0)).x();
    EXPECT_NEAR(middle, 600, 0.01);
}

TEST(LayoutPickerTest, TheCarouselWrapsFadesAtItsEndsAndItsArrowsStepTileByTile) {
    PickerScreen screen;
    screen.showCarousel(QStringLiteral("duo"));
    LayoutPickerBlock& block = screen.block();
    ASSERT_NE(block.arrow(-1), nullptr);
    EXPECT_EQ(block.arrow(-1)->objectName(), QStringLiteral("layout-arrow-left"));
    EXPECT_EQ(block.arrow(1)->objectName(), QStringLiteral("layout-arrow-right"));
    const double cycle = block.geometry().cycle;
    EXPECT_DOUBLE_EQ(cycle, 1410);

    const QImage centred = screen.shown.grab(QStringLiteral("layout-picker-carousel"));
    // The tile cut by the left edge fades out there; a little further in it is its white card.
    LayoutPickerTile* cut = nullptr;
    for (LayoutPickerTile* tile : block.tiles()) {
        const double left = tile->mapToItem(&block, QPointF(0, 0)).x();
        if (left < 0 && left + tile->size().width() > 200) {
            cut = tile;
        }
    }
    ASSERT_NE(cut, nullptr);
    const double y = 9; // the card's white margin above the page's photo
    EXPECT_TRUE(sameColour(colourAt(centred, screen.at(QPointF(1, y))), kBackdrop, 16));
    EXPECT_TRUE(sameColour(colourAt(centred, screen.at(QPointF(150, y))), Qt::white, 16));
    const QColor halfway = colourAt(centred, screen.at(QPointF(36, y)));
    EXPECT_FALSE(sameColour(halfway, kBackdrop, 16));
    EXPECT_FALSE(sameColour(halfway, Qt::white, 16));
    // The arrows: dark rounds over the strip.
    EXPECT_LT(colourAt(centred, screen.shown.stage.viewPoint(block.arrow(1), QPointF(10, 28)))
                  .lightness(),
              140);

    // Just below C the view moves on by C, beyond 2C back by C: the same tiles show.
    block.scrollTo(cycle - 1);
    EXPECT_DOUBLE_EQ(block.scrollPosition(), 2 * cycle - 1);
    block.scrollTo(2 * cycle + 5);
    EXPECT_DOUBLE_EQ(block.scrollPosition(), cycle + 5);

    // The right arrow at the exact start of a tile goes to the next tile.
    block.scrollTo(cycle + 470);
    screen.press(block.arrow(1));
    QTRY_COMPARE(block.scrollPosition(), cycle + 940);
    // The left arrow at the start of the first tile of a cycle: the last tile of the one
    // before, which the wrap shows in the middle copy.
    block.scrollTo(cycle);
    screen.press(block.arrow(-1));
    QTRY_COMPARE(block.scrollPosition(), cycle + 940);
    LayoutPickerTile* trio = block.shownTile(QStringLiteral("trio"));
    ASSERT_NE(trio, nullptr);
    EXPECT_NEAR(trio->mapToItem(&block, QPointF(0, 0)).x(), 0, 0.01);
    // And back by one more.
    screen.press(block.arrow(-1));
    QTRY_COMPARE(block.scrollPosition(), cycle + 470);
}

TEST(LayoutPickerTest, DraggingScrollsTheCarouselWithoutEndAndIsNoTap) {
    PickerScreen screen;
    screen.showCarousel(QStringLiteral("classic"));
    LayoutPickerBlock& block = screen.block();
    const double before = block.scrollPosition();
    QWidget* viewport = screen.shown.stage.viewport();
    const double scale = screen.shown.stage.scale();
    QPoint point = screen.at(QPointF(900, 100));
    QTest::mousePress(viewport, Qt::LeftButton, {}, point);
    // Drag to the right, 2000 units in steps: further back than the middle copy goes.
    for (int i = 0; i < 40; ++i) {
        point += QPoint(int(50 * scale), 0);
        QMouseEvent move(QEvent::MouseMove, point, viewport->mapToGlobal(point), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
    }
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, point);
    EXPECT_TRUE(screen.tapped.isEmpty());
    const double dragged = before - 40 * int(50 * scale) / scale;
    EXPECT_NEAR(block.scrollPosition(), wrapCarouselPosition(dragged, 1410), 1);
    EXPECT_GE(block.scrollPosition(), 1410);
}

TEST(LayoutPickerTest, TilesShowTheirTilePictureOrThePageWithItsPicturesByPathAlone) {
    QTemporaryDir folder;
    const QString tilePicture = writePicture(folder.filePath("tile.png"), QColor(20, 160, 90));
    const QString logo = writePicture(folder.filePath("logo.png"), QColor(150, 30, 160));
    NamedPrintLayout withTile =
        layout("tiled", "Tiled", QSizeF(1800, 1200), 1).copyWith({.tileImagePath = tilePicture});
    PrintLayoutElement::Fields picture;
    picture.id = QStringLiteral("logo");
    picture.type = PrintLayoutElementType::image;
    picture.width = 1800;
    picture.height = 1200;
    picture.assetPath = logo;
    picture.assetId = QStringLiteral("asset-not-on-this-booth");
    NamedPrintLayout withPicture(
        {.id = QStringLiteral("logo"),
         .name = QStringLiteral("Logo"),
         .layout = PrintLayout(
             {.width = 1800, .height = 1200, .elements = {PrintLayoutElement(picture)}})});
    PickerScreen screen;
    screen.inputs.design = pickerDesign(box(460, 300, 1000, 300));
    screen.inputs.layouts = offered({withTile, withPicture});
    screen.show();
    const QImage image = screen.shown.grab();
    for (const auto& [id, colour] : {std::pair{QStringLiteral("tiled"), QColor(20, 160, 90)},
                                     std::pair{QStringLiteral("logo"), QColor(150, 30, 160)}}) {
        SCOPED_TRACE(id.toStdString());
        LayoutPickerTile* tile = screen.block().shownTile(id);
        ASSERT_NE(tile, nullptr);
        EXPECT_TRUE(sameColour(
            colourAt(image, screen.shown.stage.viewPoint(tile, tile->cardRect().center())),
            colour));
    }
}

TEST(LayoutPickerTest, AVerticalPickerIsAShrunkColumnWithoutArrows) {
    PickerScreen screen;
    design::LayoutPickerDesign design = pickerDesign(box(760, 100, 400, 600));
    design.direction = QStringLiteral("vertical");
    screen.inputs.design = design;
    screen.inputs.layouts = offered(threeLayouts());
    screen.show();
    const LayoutPickerBlock& block = screen.block();
    EXPECT_EQ(block.arrow(1), nullptr);
    // 3 × 400 / 1.5 + 40 = 840 in 600: all shrunk by 600 / 840.
    const double factor = 600.0 / 840;
    ASSERT_EQ(block.tiles().size(), 3u);
    EXPECT_NEAR(block.tiles()[0]->size().height(), 400 / 1.5 * factor, 0.01);
    EXPECT_NEAR(block.tiles()[2]->mapToItem(&block, QPointF(0, 0)).y() +
                    block.tiles()[2]->size().height(),
                600, 0.01);
}

} // namespace
} // namespace mivo::guest
