/*
 * Shows a real strip in a graphics view exactly as large as its box, drives it with mouse events
 * and reads back tile positions, tile states and pixels. StripStage does the set-up and turns tile
 * points into view points, so each test gives only its inputs and box size. Together the tests
 * cover the sizes, the direction, colour fallbacks, selection, the busy veil, tapping against
 * dragging, the preview without a callback and the fade between selections. The last one also
 * stores screenshots.
 */
#include "app/editor/filter_strip.h"
#include "app/editor/filter_strip_tile.h"
#include "app/l10n/localizations.h"
#include "testing/screenshots.h"
#include "testing/shown_widget.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

namespace mivo::editor {
namespace {

using mivo::testing::colourAt;
using mivo::testing::grabScreenshot;
using mivo::testing::sameColour;

// Shows wherever the strip draws nothing, so a pixel of this colour means that no frame is there.
const QColor kStage = QColor::fromRgb(17, 24, 39);
// The strip's own fallback for the selected frame, used whenever a design gives no readable
// colour.
const QColor kBlue = QColor::fromRgb(0x25, 0x63, 0xEB);

const l10n::EditorLocalizations& english() {
    return l10n::lookupEditorLocalizations(u"en");
}

design::FilterStripDesign stripDesign(const QString& direction, QStringList ids = {}) {
    design::FilterStripDesign design;
    design.direction = direction;
    // An empty list leaves the design's default filters in place; a test that wants no filters
    // must clear filterIds itself.
    if (!ids.isEmpty()) {
        design.filterIds = std::move(ids);
    }
    return design;
}

// The strip on a graphics stage the size of its box, as the result screen and the editor's
// preview show it, driven by mouse events on the view.
struct StripStage {
    // The scene rectangle equals the box, and the view has no frame or scroll bars and aligns to
    // the top left, so scene coordinates are view pixels. That lets tests use plain points for
    // drags and pixel checks. The scene owns the strip once it is added.
    StripStage(FilterStripInputs inputs, QSizeF box) {
        inputs.texts = &english();
        strip = new FilterStrip(std::move(inputs), box);
        scene.addItem(strip);
        scene.setSceneRect(QRectF(QPointF(0, 0), box));
        scene.setBackgroundBrush(kStage);
        view.setFrameShape(QFrame::NoFrame);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setAlignment(Qt::AlignLeft | Qt::AlignTop);
        view.setRenderHint(QPainter::Antialiasing);
        // Mouse events and grabs need a window that is really on show.
        EXPECT_TRUE(mivo::testing::showExposed(view, box.toSize()));
    }

    // An unknown id records a failure and returns null, so the caller's next use of the tile is
    // not meaningful.
    FilterStripTile* tile(const QString& id) const {
        for (FilterStripTile* tile : strip->tiles()) {
            if (tile->objectName() == QStringLiteral("photo-filter-") + id) {
                return tile;
            }
        }
        ADD_FAILURE() << "no tile " << id.toStdString();
        return nullptr;
    }
    // A point of a tile in the view's coordinates.
    QPoint at(const FilterStripTile* item, QPointF local) const {
        // Goes through the scene, so the point follows a tile that has been scrolled.
        return view.mapFromScene(item->mapToScene(local));
    }
    QPoint centreOf(const FilterStripTile* item) const {
        return at(item, QRectF(QPointF(0, 0), strip->metrics().frame).center());
    }
    void tap(QPoint point) {
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, point);
        // The strip queues the choice, so without a turn of the event loop the callback would not
        // have run when the test looks.
        QCoreApplication::processEvents();
    }
    void drag(QPoint from, QPoint to) {
        QTest::mousePress(view.viewport(), Qt::LeftButton, {}, from);
        // Ten equal moves, as a hand would make them: from y 450 to 150 the pointer goes up 30 at
        // a time, and the strip scrolls along the way instead of in one jump.
        for (int step = 1; step <= 10; ++step) {
            QTest::mouseMove(view.viewport(), from + (to - from) * step / 10);
        }
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, to);
        QCoreApplication::processEvents();
    }
    QImage image() { return view.grab().toImage().convertToFormat(QImage::Format_RGB32); }
    QStringList selectedIds() const {
        QStringList ids;
        for (const FilterStripTile* tile : strip->tiles()) {
            if (tile->isSelected()) {
                ids << tile->filter().id;
            }
        }
        return ids;
    }

    // The view is declared after the scene and so destroyed before it; the scene then deletes the
    // strip.
    QGraphicsScene scene;
    QGraphicsView view{&scene};
    FilterStrip* strip = nullptr;
};

TEST(FilterStripTest, TileAndLabelSizesFollowTheThicknessInBothDirections) {
    const struct {
        const char* direction;
        QSizeF box;
        double spacing;
        double scale;
        QSizeF frame;
        double thickness;
    } cases[] = {
        {"vertical", QSizeF(200, 2000), 10, 1.5, QSizeF(200, 200 / 1.15), 200},
        // 250 - 1.5 x 30 - 10 = 195 high, 1.15 times that wide.
        {"horizontal", QSizeF(2000, 250), 20, 0.5, QSizeF(1.15 * 195, 195), 250},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.direction);
        FilterStripInputs inputs;
        inputs.design = stripDesign(QString::fromLatin1(c.direction));
        inputs.design.spacing = c.spacing;
        inputs.scale = c.scale;
        StripStage stage(std::move(inputs), c.box);
        const FilterStripMetrics& m = stage.strip->metrics();
        const double t = c.thickness;
        EXPECT_DOUBLE_EQ(m.fontSize, 0.12 * t);
        EXPECT_DOUBLE_EQ(m.labelGap, 0.04 * t);
        EXPECT_DOUBLE_EQ(m.frameWidth, 0.02 * t);
        EXPECT_DOUBLE_EQ(m.outerRadius, 0.07 * t);
        EXPECT_DOUBLE_EQ(m.innerRadius, 0.05 * t);
        EXPECT_DOUBLE_EQ(m.spinnerSide, 0.2 * t);
        EXPECT_NEAR(m.frame.width(), c.frame.width(), 1e-9);
        EXPECT_NEAR(m.frame.height(), c.frame.height(), 1e-9);

        const auto tiles = stage.strip->tiles();
        // The default design offers six filters.
        ASSERT_EQ(tiles.size(), 6u);
        const QSizeF tile = tiles[0]->boundingRect().size();
        EXPECT_NEAR(tile.width(), c.frame.width(), 1e-9);
        // Frame, gap and one label line: 173.91 + 8 + 28.8 = 210.71 for the vertical case, and 195
        // + 10 + 36 = 241 for the horizontal one.
        EXPECT_NEAR(tile.height(), c.frame.height() + 0.04 * t + 1.2 * 0.12 * t, 1e-9);
        // A gap of spacing x scale between neighbours, nothing before the first.
        const bool vertical = m.vertical;
        // The vertical tiles start every 210.71 + 10 x 1.5 = 225.71, the horizontal ones every
        // 224.25 + 20 x 0.5 = 234.25.
        const double step = (vertical ? tile.height() : tile.width()) + c.spacing * c.scale;
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            const QPointF expected = vertical ? QPointF(0, i * step) : QPointF(i * step, 0);
            EXPECT_NEAR(tiles[i]->scenePos().x(), expected.x(), 1e-9) << i;
            EXPECT_NEAR(tiles[i]->scenePos().y(), expected.y(), 1e-9) << i;
        }
    }
}

// The comparison is exact: another case, a leading space, an empty or an unknown word all give a
// vertical strip.
TEST(FilterStripTest, OnlyExactlyHorizontalGivesAHorizontalStrip) {
    const struct {
        const char* direction;
        bool vertical;
    } cases[] = {{"vertical", true},    {"", true},
                 {"Horizontal", true},  {"diagonal", true},
                 {" horizontal", true}, {"horizontal", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.direction);
        FilterStripInputs inputs;
        inputs.design = stripDesign(QString::fromLatin1(c.direction));
        StripStage stage(std::move(inputs), QSizeF(400, 400));
        EXPECT_EQ(stage.strip->metrics().vertical, c.vertical);
        const auto tiles = stage.strip->tiles();
        ASSERT_GE(tiles.size(), 2u);
        // The second tile shows the axis, because the first one sits at the origin either way.
        EXPECT_EQ(tiles[1]->pos().y() > 0, c.vertical);
        EXPECT_EQ(tiles[1]->pos().x() > 0, !c.vertical);
    }
}

// A colour is read with or without the leading # and in either case. One that is too short, has
// other letters or is empty falls back, and the frame and the label do so independently.
TEST(FilterStripTest, ColoursOfTheDesignElseBlueAndWhite) {
    const struct {
        const char* selected;
        const char* text;
        QColor frame;
        QColor label;
    } cases[] = {
        {"#FF00FF", "00ff00", QColor(Qt::magenta), QColor(Qt::green)},
        {"#12", "white-ish", kBlue, QColor(Qt::white)},
        {"", "#GGHHII", kBlue, QColor(Qt::white)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selected);
        FilterStripInputs inputs;
        inputs.design = stripDesign(QStringLiteral("vertical"), {QStringLiteral("original")});
        inputs.design.selectedColor = QString::fromLatin1(c.selected);
        inputs.design.textColor = QString::fromLatin1(c.text);
        inputs.selectedId = QStringLiteral("original");
        StripStage stage(std::move(inputs), QSizeF(300, 400));
        const FilterStripTile* tile = stage.tile(QStringLiteral("original"));
        const QImage image = stage.image();
        const FilterStripMetrics& m = stage.strip->metrics();
        // The middle of the frame's left side.
        const QPoint frame = stage.at(tile, QPointF(m.frameWidth / 2, m.frame.height() / 2));
        EXPECT_TRUE(sameColour(colourAt(image, frame), c.frame, 2))
            << colourAt(image, frame).name().toStdString();
        const QRect label = QRectF(stage.at(tile, QPointF(0, m.frame.height() + m.labelGap)),
                                   QSizeF(m.frame.width(), m.labelHeight))
                                .toAlignedRect();
        // Searches the label's whole rectangle, since the place of the letters depends on the
        // font; the wider tolerance allows for their smoothed edges.
        EXPECT_TRUE(mivo::testing::boundingBoxOf(image, c.label, 8, label)) << "no label colour";
    }
}

TEST(FilterStripTest, ADesignWithoutFiltersShowsTheOriginalTile) {
    FilterStripInputs inputs;
    inputs.design = stripDesign(QStringLiteral("vertical"));
    // Cleared here because stripDesign takes an empty list to mean the defaults.
    inputs.design.filterIds = {};
    StripStage stage(std::move(inputs), QSizeF(200, 600));
    const auto tiles = stage.strip->tiles();
    ASSERT_EQ(tiles.size(), 1u);
    EXPECT_EQ(tiles[0]->objectName(), QStringLiteral("photo-filter-original"));
    EXPECT_EQ(tiles[0]->property("filterName").toString(),
              design::PhotoFilter::byId(QStringLiteral("original"))->label(english()));
}

TEST(FilterStripTest, ASelectedIdOfNoFilterSelectsNoTile) {
    FilterStripInputs inputs;
    inputs.design = stripDesign(QStringLiteral("horizontal"));
    inputs.selectedId = QStringLiteral("sepia");
    StripStage stage(std::move(inputs), QSizeF(1400, 200));
    EXPECT_TRUE(stage.selectedIds().isEmpty());
    const QImage image = stage.image();
    // Searching the whole picture rules out a frame around any tile, not just around the first.
    EXPECT_FALSE(mivo::testing::boundingBoxOf(image, kBlue, 4)) << "a frame is drawn";
}

// The veil needs both the selection and the busy flag, so one tile has it. Busy does not turn the
// strip into a preview: every tile remains a button, and a tap on another one is still reported.
TEST(FilterStripTest, WhileBusyOnlyTheSelectedTileIsVeiledAndTheOthersStayTappable) {
    std::vector<QString> chosen;
    FilterStripInputs inputs;
    inputs.design = stripDesign(QStringLiteral("horizontal"));
    inputs.selectedId = QStringLiteral("warm");
    inputs.busy = true;
    inputs.onChoice = [&](const design::PhotoFilter& filter) { chosen.push_back(filter.id); };
    StripStage stage(std::move(inputs), QSizeF(1400, 220));
    for (const FilterStripTile* tile : stage.strip->tiles()) {
        EXPECT_EQ(tile->isVeiled(), tile->filter().id == QStringLiteral("warm"))
            << tile->filter().id.toStdString();
        EXPECT_TRUE(tile->isButton());
    }
    // The veiled sample is darker than the same sample unveiled in the top band.
    const QImage image = stage.image();
    const FilterStripMetrics& m = stage.strip->metrics();
    // A fifth across and a tenth down: inside the frame's side, within the top quarter that the
    // first band fills, and well away from the centre.
    const QPointF topBand(m.frame.width() * 0.2, m.frameWidth + m.frame.height() * 0.1);
    const QColor veiled = colourAt(image, stage.at(stage.tile(QStringLiteral("warm")), topBand));
    const QColor plain = colourAt(image, stage.at(stage.tile(QStringLiteral("vivid")), topBand));
    // The two samples come from different filters and would differ a little anyway, so the veiled
    // one must be darker by a clear margin.
    EXPECT_LT(veiled.lightness(), plain.lightness() * 0.7)
        << veiled.name().toStdString() << " " << plain.name().toStdString();

    stage.tap(stage.centreOf(stage.tile(QStringLiteral("cool"))));
    // Exactly one report: a tap must not be delivered twice.
    EXPECT_EQ(chosen, std::vector<QString>{QStringLiteral("cool")});
}

TEST(FilterStripTest, WithACallbackATapReportsItsFilterAndADragScrolls) {
    std::vector<QString> chosen;
    FilterStripInputs inputs;
    inputs.design = stripDesign(QStringLiteral("vertical"));
    inputs.selectedId = QStringLiteral("original");
    inputs.onChoice = [&](const design::PhotoFilter& filter) { chosen.push_back(filter.id); };
    // A tile is 210.71 high here, so six need at least 1264.3 and the box of 500 leaves 764.3 or
    // more to scroll.
    StripStage stage(std::move(inputs), QSizeF(200, 500));

    stage.tap(stage.centreOf(stage.tile(QStringLiteral("vivid"))));
    EXPECT_EQ(chosen, std::vector<QString>{QStringLiteral("vivid")});
    // The strip keeps no selection of its own.
    EXPECT_EQ(stage.selectedIds(), QStringList{QStringLiteral("original")});

    chosen.clear();
    const FilterStripTile* retro = stage.tile(QStringLiteral("retro"));
    const double before = retro->scenePos().y();
    stage.drag(QPoint(100, 450), QPoint(100, 150));
    EXPECT_TRUE(chosen.empty()) << "a drag is no tap";
    // The tiles follow the pointer one to one: 300 up gives an offset of 300, still short of the
    // limit.
    EXPECT_DOUBLE_EQ(stage.strip->scrollOffset(), 300);
    EXPECT_DOUBLE_EQ(retro->scenePos().y(), before - 300);

    // Dragged far beyond the end, the last tile stops at the box's end.
    stage.drag(QPoint(100, 480), QPoint(100, 5));
    // One drag inside the view can travel 475, and 300 + 475 = 775 barely passes the 764.3 the
    // tiles need even without gaps. The second makes sure that the end is reached.
    stage.drag(QPoint(100, 480), QPoint(100, 5));
    const FilterStripTile* last = stage.strip->tiles().back();
    EXPECT_NEAR(last->scenePos().y() + last->boundingRect().height(), 500, 1e-9);

    stage.tap(stage.centreOf(last));
    // After a scroll the tap must find the tile now under the pointer, and the earlier drags must
    // not keep it from counting as a tap.
    EXPECT_EQ(chosen, std::vector<QString>{last->filter().id});
}

// Repeats the drag that scrolls a strip with a callback, so the missing callback is what makes the
// difference. The offset must be exactly 0, not just small.
TEST(FilterStripTest, WithoutACallbackNothingReactsAndNothingScrolls) {
    FilterStripInputs inputs;
    inputs.design = stripDesign(QStringLiteral("vertical"));
    inputs.selectedId = QStringLiteral("original");
    StripStage stage(std::move(inputs), QSizeF(200, 500));
    for (const FilterStripTile* tile : stage.strip->tiles()) {
        EXPECT_FALSE(tile->isButton());
    }
    const FilterStripTile* retro = stage.tile(QStringLiteral("retro"));
    const double before = retro->scenePos().y();
    stage.drag(QPoint(100, 450), QPoint(100, 150));
    stage.tap(stage.centreOf(stage.tile(QStringLiteral("vivid"))));
    EXPECT_EQ(stage.strip->scrollOffset(), 0);
    EXPECT_EQ(retro->scenePos().y(), before);
    EXPECT_EQ(stage.selectedIds(), QStringList{QStringLiteral("original")});
}

TEST(FilterStripTest, ANewSelectionKeepsTheTilesAndFadesTheFrameOver) {
    FilterStripInputs inputs;
    inputs.design = stripDesign(QStringLiteral("vertical"));
    inputs.selectedId = QStringLiteral("original");
    // Copied before the inputs are moved into the stage. The stage sets the language only on the
    // inputs it is given, so this copy needs its own.
    FilterStripInputs next = inputs;
    next.selectedId = QStringLiteral("cool");
    next.texts = &english();
    StripStage stage(std::move(inputs), QSizeF(200, 1400));
    const auto tiles = stage.strip->tiles();
    stage.strip->setInputs(next);
    // Compares pointers: the same tile objects must survive, because a new tile would have no
    // earlier frame to fade from.
    EXPECT_EQ(stage.strip->tiles(), tiles);
    EXPECT_EQ(stage.selectedIds(), QStringList{QStringLiteral("cool")});

    const FilterStripMetrics& m = stage.strip->metrics();
    const QPointF frameSide(m.frameWidth / 2, m.frame.height() / 2);
    const QPoint cool = stage.at(stage.tile(QStringLiteral("cool")), frameSide);
    const QPoint original = stage.at(stage.tile(QStringLiteral("original")), frameSide);
    // The fade takes time, so the picture is grabbed again until both ends are reached: the new
    // frame is fully blue and the old one has gone, leaving the bare stage. Two seconds is the
    // limit, not the expected length.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const QImage image = stage.image();
            return sameColour(colourAt(image, cool), kBlue, 2) &&
                   sameColour(colourAt(image, original), kStage, 2);
        },
        2000));
}

// The result screen's strips as a guest sees them, on a dark stage.
TEST(FilterStripTest, Screenshots) {
    {
        FilterStripInputs inputs;
        inputs.design = stripDesign(QStringLiteral("vertical"));
        inputs.selectedId = QStringLiteral("warm");
        // Does nothing, but its presence makes the tiles buttons, as a guest gets them.
        inputs.onChoice = [](const design::PhotoFilter&) {};
        StripStage stage(std::move(inputs), QSizeF(220, 1000));
        const QImage image =
            grabScreenshot(stage.view, QSize(220, 1000), "editor", "filter-strip-vertical");
        const FilterStripTile* warm = stage.tile(QStringLiteral("warm"));
        // The frame is 0.02 x 220 = 4.4 wide and 191.3 high, so this point lies in its left side
        // near the middle.
        EXPECT_TRUE(sameColour(colourAt(image, stage.at(warm, QPointF(2, 90))), kBlue, 2));
    }
    {
        FilterStripInputs inputs;
        inputs.design = stripDesign(QStringLiteral("horizontal"));
        inputs.design.filterIds = {QStringLiteral("original"),    QStringLiteral("vivid"),
                                   QStringLiteral("vivid_warm"),  QStringLiteral("vivid_cool"),
                                   QStringLiteral("black_white"), QStringLiteral("cinema")};
        // Six tiles of 179.4 and five gaps of 16 make 1156.4, so the whole strip fits into the
        // 1200 of the picture.
        inputs.design.spacing = 16;
        inputs.selectedId = QStringLiteral("vivid");
        inputs.busy = true;
        inputs.onChoice = [](const design::PhotoFilter&) {};
        StripStage stage(std::move(inputs), QSizeF(1200, 200));
        const QImage image =
            grabScreenshot(stage.view, QSize(1200, 200), "editor", "filter-strip-horizontal");
        const FilterStripTile* vivid = stage.tile(QStringLiteral("vivid"));
        // The frame is 4 wide and 156 high here. Its side must stay pure blue although the tile is
        // busy, so the veil may not cover it.
        EXPECT_TRUE(sameColour(colourAt(image, stage.at(vivid, QPointF(2, 80))), kBlue, 2));
    }
}

} // namespace
} // namespace mivo::editor
