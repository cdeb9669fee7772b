/*
 * Checks the layout presets from three sides: the list with its labels, the cells each preset
 * yields for a page size, and the page that results from applying one. The tests fetch presets by
 * id from a freshly built English list and share no state, so they can run in any order.
 */
#include "app/design/errors.h"
#include "app/design/layout_preset.h"
#include "app/l10n/localizations.h"

#include <gtest/gtest.h>

namespace mivo::design {
namespace {} // namespace

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stand in the namespace of
// LayoutRect itself. Inside the unnamed namespace it would not be found, and a failed comparison
// would print raw bytes instead of the edges.
void PrintTo(const LayoutRect& r, std::ostream* out) {
    *out << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

namespace {

const l10n::EditorLocalizations& english() {
    return l10n::lookupEditorLocalizations(u"en");
}

// Returns a copy, since the list is a temporary that lives only as long as the loop. An id that is
// not in the list throws, which fails the calling test.
LayoutPreset preset(const char* id) {
    for (const LayoutPreset& p : layoutPresetsFor(english())) {
        if (p.id == QString::fromUtf8(id)) {
            return p;
        }
    }
    throw std::logic_error(id);
}

TEST(LayoutPresets, FiveInOrderWithTheirLabels) {
    const std::vector<LayoutPreset> presets = layoutPresetsFor(english());
    const std::pair<const char*, const char*> expected[] = {
        {"full-bleed", "1 photo, full bleed"},
        {"one-photo-twice", "1 photo, 2× side by side"},
        {"two-photos-twice", "2 photos (each 2×)"},
        {"three-photos-twice", "3 photos (each 2×)"},
        {"four-photos-twice", "4 photos (each 2×)"},
    };
    ASSERT_EQ(presets.size(), 5u);
    for (std::size_t i = 0; i < presets.size(); ++i) {
        EXPECT_EQ(presets[i].id, QString::fromUtf8(expected[i].first));
        EXPECT_EQ(presets[i].label, QString::fromUtf8(expected[i].second));
    }
    // The German text at index 2 shows that labels come from the table passed in, not from a fixed
    // language.
    EXPECT_EQ(layoutPresetsFor(l10n::lookupEditorLocalizations(u"de"))[2].label,
              QStringLiteral("2 Fotos (je 2×)"));
}

TEST(LayoutPresets, CellsHaveTheirExactRectangles) {
    struct Case {
        const char* id;
        double width;
        double height;
        std::vector<LayoutCell> cells;
    };
    // Apart from full-bleed, the edges follow from a margin of 40 and a gap of 40 between cells.
    // Two columns on 1800 leave (1800 - 3 * 40) / 2 = 840 each, so they run from 40 to 880 and
    // from 920 to 1760; four rows on 1800 get (1800 - 5 * 40) / 4 = 400 each. Both cells of a row
    // carry the same photo number.
    const Case cases[] = {
        {"full-bleed", 1800, 1200, {{{0, 0, 1800, 1200}, 1}}},
        {"one-photo-twice", 1800, 1200, {{{40, 40, 880, 1160}, 1}, {{920, 40, 1760, 1160}, 1}}},
        {"two-photos-twice",
         1800,
         1200,
         {{{40, 40, 880, 580}, 1},
          {{920, 40, 1760, 580}, 1},
          {{40, 620, 880, 1160}, 2},
          {{920, 620, 1760, 1160}, 2}}},
        // 1240 high, so that three rows of 360 fit exactly between the margins.
        {"three-photos-twice",
         1800,
         1240,
         {{{40, 40, 880, 400}, 1},
          {{920, 40, 1760, 400}, 1},
          {{40, 440, 880, 800}, 2},
          {{920, 440, 1760, 800}, 2},
          {{40, 840, 880, 1200}, 3},
          {{920, 840, 1760, 1200}, 3}}},
        {"four-photos-twice",
         1200,
         1800,
         {{{40, 40, 580, 440}, 1},
          {{620, 40, 1160, 440}, 1},
          {{40, 480, 580, 880}, 2},
          {{620, 480, 1160, 880}, 2},
          {{40, 920, 580, 1320}, 3},
          {{620, 920, 1160, 1320}, 3},
          {{40, 1360, 580, 1760}, 4},
          {{620, 1360, 1160, 1760}, 4}}},
    };
    for (const Case& c : cases) {
        const std::vector<LayoutCell> cells = preset(c.id).cells(c.width, c.height);
        ASSERT_EQ(cells.size(), c.cells.size()) << c.id;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            // Edges are compared as exact doubles without a tolerance, which works because the
            // page sizes above give whole-number edges.
            EXPECT_EQ(cells[i].rect, c.cells[i].rect) << c.id << " cell " << i;
            EXPECT_EQ(cells[i].photoNumber, c.cells[i].photoNumber) << c.id << " cell " << i;
        }
    }
}

TEST(LayoutPresets, UnknownIdIsAStateError) {
    EXPECT_THROW(LayoutPreset{QStringLiteral("nine-up")}.cellsBuilder(), StateError);
}

TEST(LayoutPresets, FullBleedGivesOneSlotCoveringThePage) {
    const PrintLayout page =
        applyLayoutPreset(preset("full-bleed"), PrintLayout({.width = 640, .height = 480}));
    ASSERT_EQ(page.elements().size(), 1u);
    // Comparing the text also pins the key order and the number kinds: positions and sizes as
    // doubles, zIndex and photoNumber as integers.
    EXPECT_EQ(json::dump(page.elements()[0].toJson()),
              R"({"id":"photo-preset-1","type":"photo","x":0.0,"y":0.0,"width":640.0,)"
              R"("height":480.0,"rotation":0.0,"zIndex":0,"photoNumber":1})");
}

// The new slots take zIndex 0 to 3 and the old photo slot goes away. The kept elements are
// numbered on from there in list order, not by their former zIndex: qr had 4 and gets 4, logo had
// 0 and gets 5.
TEST(LayoutPresets, ApplyingKeepsPicturesAndQrAfterTheNewSlotsAndDropsStyles) {
    const PrintLayout page = PrintLayout::fromJson(json::parse(
        R"({"width":1800,"height":1200,"elements":[)"
        R"({"id":"qr","type":"qr","x":5,"width":200,"height":200,"zIndex":4},)"
        R"({"id":"old","type":"photo","photoNumber":3},)"
        R"({"id":"logo","type":"image","rotation":12,"zIndex":0,"assetPath":"/l.png"}],)"
        R"("photoStyles":{"1":{"foregroundPath":"/f.png"}},"aiPhotoNumbers":[2]})"));
    const PrintLayout applied = applyLayoutPreset(preset("two-photos-twice"), page);
    ASSERT_EQ(applied.elements().size(), 6u);
    for (std::size_t i = 0; i < 4; ++i) {
        const PrintLayoutElement& slot = applied.elements()[i];
        EXPECT_EQ(slot.id(), QStringLiteral("photo-preset-%1").arg(i + 1));
        EXPECT_EQ(slot.type(), PrintLayoutElementType::photo);
        EXPECT_EQ(slot.zIndex(), static_cast<std::int64_t>(i));
        EXPECT_EQ(slot.width(), 840);
        EXPECT_EQ(slot.height(), 540);
    }
    const PrintLayoutElement& qr = applied.elements()[4];
    const PrintLayoutElement& logo = applied.elements()[5];
    EXPECT_EQ(qr.id(), QStringLiteral("qr"));
    EXPECT_EQ(qr.zIndex(), 4);
    EXPECT_EQ(qr.x(), 5);
    EXPECT_EQ(logo.id(), QStringLiteral("logo"));
    EXPECT_EQ(logo.zIndex(), 5);
    EXPECT_EQ(logo.rotation(), 12);
    EXPECT_EQ(logo.assetPath(), QStringLiteral("/l.png"));
    EXPECT_TRUE(applied.photoStyles().empty());
    EXPECT_EQ(applied.aiPhotoNumbers(), std::vector<std::int64_t>{2});
    // Photo 3 was needed only by the replaced slot, and 1 and 2 are listed once although two cells
    // show each.
    EXPECT_EQ(applied.requiredPhotoNumbers(), (std::vector<std::int64_t>{1, 2}));
}

} // namespace
} // namespace mivo::design
