/*
 * Checks the pickers' layout arithmetic on plain numbers, without a scene or any item. Most
 * carousel cases share one setup, three 3:2 tiles 300 high with gaps of 20, so a cycle is 1410
 * long and the middle copy starts at 1410. The expected positions are counted from the start of
 * the first of three copies. Tables put values on both sides of each limit, and SCOPED_TRACE names
 * the case that failed.
 */
#include "app/guest/stage/layout_picker_geometry.h"
#include "app/guest/stage/prompt_picker_geometry.h"

#include <gtest/gtest.h>

namespace mivo::guest {
namespace {

// Width divided by height: at 300 high each tile is 450 wide.
const std::vector<double> kThreeLandscape{1.5, 1.5, 1.5};

TEST(LayoutPickerGeometryTest, AHorizontalRowFitsWithHalfAUnitToSpareElseItBecomesACarousel) {
    struct Case {
        double boxWidth;
        bool carousel;
        double cycle;
        double firstX; // where the first tile stands
    };
    // Three 3:2 tiles 300 high are 450 wide: 1350 + 2 × 20 = 1390.
    for (const Case& c :
         {Case{1200, true, 1410, 0}, Case{1400, false, 0, 5}, Case{1390, false, 0, 0},
          Case{1389.5, false, 0, -0.25}, Case{1389.4, true, 1410, 0}}) {
        SCOPED_TRACE(c.boxWidth);
        const LayoutPickerGeometry g =
            layoutPickerGeometry(false, QSizeF(c.boxWidth, 300), kThreeLandscape, 20);
        EXPECT_EQ(g.carousel(), c.carousel);
        EXPECT_DOUBLE_EQ(g.cycle, c.cycle);
        // Stops the test here on a wrong count, before the tiles are indexed.
        ASSERT_EQ(g.tiles.size(), 3u);
        for (const QRectF& tile : g.tiles) {
            EXPECT_DOUBLE_EQ(tile.width(), 450);
            EXPECT_DOUBLE_EQ(tile.height(), 300);
        }
        EXPECT_DOUBLE_EQ(g.tiles[0].x(), c.firstX);
        EXPECT_DOUBLE_EQ(g.tiles[1].x() - g.tiles[0].right(), 20);
        if (c.carousel) {
            // One offset more than there are tiles: the last equals the cycle, where the next
            // copy's first tile starts.
            EXPECT_EQ(g.offsets, (std::vector<double>{0, 470, 940, 1410}));
        } else {
            EXPECT_TRUE(g.offsets.empty());
        }
    }
}

TEST(LayoutPickerGeometryTest, TilesTakeTheirPagesShapeInTheBox) {
    // A portrait strip beside a landscape page: widths follow each page's ratio.
    const LayoutPickerGeometry g =
        layoutPickerGeometry(false, QSizeF(1000, 300), {2.0 / 6.0, 1.5}, 10);
    ASSERT_EQ(g.tiles.size(), 2u);
    EXPECT_DOUBLE_EQ(g.tiles[0].width(), 100);
    EXPECT_DOUBLE_EQ(g.tiles[1].width(), 450);
    // The row is 100 + 10 + 450 = 560 wide, so 220 stays free on each side.
    EXPECT_DOUBLE_EQ(g.tiles[0].x(), (1000 - 560) / 2.0);
}

TEST(LayoutPickerGeometryTest, TheWrapKeepsTheViewInTheMiddleCopy) {
    struct Case {
        double position;
        double wrapped;
    };
    // Below 1410 a cycle is added, above 2820 one is taken off: 1409 becomes 2819 and 3000 becomes
    // 1590. Both limits themselves stay put, so a view resting on either doesn't jump.
    for (const Case& c : {Case{1409, 2819}, Case{0, 1410}, Case{1410, 1410}, Case{2000, 2000},
                          Case{2820, 2820}, Case{2821, 1411}, Case{3000, 1590}}) {
        SCOPED_TRACE(c.position);
        EXPECT_DOUBLE_EQ(wrapCarouselPosition(c.position, 1410), c.wrapped);
    }
    // A cycle of 0 means a plain row, whose position comes back unchanged.
    EXPECT_DOUBLE_EQ(wrapCarouselPosition(12, 0), 12);
}

TEST(LayoutPickerGeometryTest, CentringPutsTheSelectedTileOfTheMiddleCopyInTheMiddle) {
    const LayoutPickerGeometry g =
        layoutPickerGeometry(false, QSizeF(1200, 300), kThreeLandscape, 20);
    // An index past the last tile, such as 7, is expected to centre the first one.
    struct Case {
        std::size_t selected;
        double target;
    };
    // C + o_c − (1200 − 450) / 2
    for (const Case& c : {Case{0, 1410 - 375}, Case{1, 1410 + 470 - 375}, Case{2, 1410 + 940 - 375},
                          Case{7, 1410 - 375}}) {
        SCOPED_TRACE(c.selected);
        EXPECT_DOUBLE_EQ(carouselCentringTarget(g, c.selected, 1200), c.target);
    }
    // Three copies make 4230, and the view takes up 1200 of that, leaving 3030.
    EXPECT_DOUBLE_EQ(g.maxScroll(1200), 3 * 1410 - 1200);
}

TEST(LayoutPickerGeometryTest, ArrowsStepToTheStartOfTheNextOrPreviousTile) {
    const LayoutPickerGeometry g =
        layoutPickerGeometry(false, QSizeF(1200, 300), kThreeLandscape, 20);
    struct Case {
        double position;
        int direction;
        double target;
    };
    for (const Case& c : {
             // Half a unit of tolerance keeps a scroll that stopped slightly off a start from
             // stepping to the tile it already shows. It works both ways: 1880.4 goes forward to
             // 2350, and 1410.3 goes back to 940.
             Case{1410 + 470, 1, 1410 + 940},   // at the exact start of a tile: the next one
             Case{1410 + 470.4, 1, 1410 + 940}, // within half a unit of it, still the next
             Case{1410 + 100, 1, 1410 + 470},
             Case{1410 + 940, 1, 2820},        // the last tile: the next cycle's first
             Case{1410 + 470, -1, 1410},       // back to the previous tile's start
             Case{1410 + 600, -1, 1410 + 470}, // within a tile: its own start
             Case{1410, -1, 940},              // first tile of a cycle: last of the one before
             Case{1410.3, -1, 940},
         }) {
        SCOPED_TRACE(testing::Message() << c.position << " " << c.direction);
        const std::optional<double> target = carouselStepTarget(g, c.position, c.direction);
        ASSERT_TRUE(target);
        EXPECT_DOUBLE_EQ(*target, c.target);
    }
    const LayoutPickerGeometry row =
        layoutPickerGeometry(false, QSizeF(1400, 300), kThreeLandscape, 20);
    // A row that fits has no offsets to step through, so it gives no target.
    EXPECT_FALSE(carouselStepTarget(row, 0, 1));
}

TEST(LayoutPickerGeometryTest, AVerticalPickerShrinksTilesAndGapsByOneFactor) {
    // Two 2:1 pages 400 wide are 200 high: 200 + 200 + 100 = 500 in a box 250 high, factor 0.5.
    const LayoutPickerGeometry g = layoutPickerGeometry(true, QSizeF(400, 250), {2, 2}, 100);
    ASSERT_EQ(g.tiles.size(), 2u);
    EXPECT_FALSE(g.carousel());
    EXPECT_DOUBLE_EQ(g.gap, 50);
    // Each page becomes 200 × 100 and is centred across the box at (400 − 200) / 2 = 100; the
    // second starts at 100 + 50 = 150.
    EXPECT_EQ(g.tiles[0], QRectF(100, 0, 200, 100));
    EXPECT_EQ(g.tiles[1], QRectF(100, 150, 200, 100));
    // One that fits is centred at full size.
    const LayoutPickerGeometry fits = layoutPickerGeometry(true, QSizeF(400, 1000), {2, 2}, 100);
    EXPECT_DOUBLE_EQ(fits.gap, 100);
    // The content is 500 high in a box of 1000, so 250 is left above it; tiles are not enlarged to
    // fill the box.
    EXPECT_EQ(fits.tiles[0], QRectF(0, 250, 400, 200));
}

TEST(LayoutPickerGeometryTest, TheNameUnderATileFollowsItsHeight) {
    struct Case {
        double height;
        double fontSize;
        double above;
        double below;
    };
    // The values agree with a fifth, a tenth and a fortieth of the height, capped at 18, 8 and 2:
    // a height of 80 just reaches all three caps, and 200 stays at them.
    for (const Case& c : {Case{50, 10, 5, 1.25}, Case{200, 18, 8, 2}, Case{80, 16, 8, 2}}) {
        SCOPED_TRACE(c.height);
        const LayoutTileText text = layoutTileText(c.height);
        EXPECT_DOUBLE_EQ(text.fontSize, c.fontSize);
        EXPECT_DOUBLE_EQ(text.above, c.above);
        EXPECT_DOUBLE_EQ(text.below, c.below);
    }
}

TEST(PromptPickerGeometryTest, CardsAndStripFollowTheBoxWithinTheirClamps) {
    struct Case {
        bool vertical;
        QSizeF box;
        int styles;
        double spacing;
        double gap;
        QSizeF card;
        QRectF strip;
    };
    // Cards are centred while they fit: one 520 wide in 1200 starts at 340. In the vertical cases
    // a card is at most 760 wide, and its height of 330 drops to 200 when the box is only that
    // high.
    for (const Case& c : {
             // (1600 − 30) / 2 = 785, at most 520: the strip is 2 × 520 + 30 wide.
             Case{false, QSizeF(1600, 500), 2, 30, 30, QSizeF(520, 460),
                  QRectF(265, 20, 1070, 460)},
             // Spacing 2 is used as 8 and 100 as 48.
             Case{false, QSizeF(1000, 400), 3, 2, 8, QSizeF(328, 400), QRectF(0, 0, 1000, 400)},
             Case{false, QSizeF(1200, 400), 1, 2, 8, QSizeF(520, 400), QRectF(340, 0, 520, 400)},
             // (900 − 2 × 48) / 3 = 268, at least 300; five cards overflow the box and scroll.
             Case{false, QSizeF(900, 400), 5, 100, 48, QSizeF(300, 400), QRectF(0, 0, 900, 400)},
             Case{true, QSizeF(1000, 900), 4, 24, 24, QSizeF(760, 330), QRectF(120, 0, 760, 900)},
             Case{true, QSizeF(500, 200), 4, 24, 24, QSizeF(500, 200), QRectF(0, 0, 500, 200)},
         }) {
        SCOPED_TRACE(testing::Message() << c.box.width() << " " << c.styles);
        const PromptPickerGeometry g = promptPickerGeometry(c.vertical, c.box, c.styles, c.spacing);
        EXPECT_DOUBLE_EQ(g.gap, c.gap);
        EXPECT_EQ(g.card, c.card);
        EXPECT_EQ(g.strip, c.strip);
    }
}

} // namespace
} // namespace mivo::guest
