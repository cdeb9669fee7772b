/*
 * Checks the filter catalogue, the matrix built from each entry, the selection by ids and the
 * labels. The matrices are tested twice: against the formula written out again here, and against
 * literal numbers for three filters, so an error shared by both formulas could still show up.
 * Labels are compared with the editor tables of several languages.
 */
#include "app/design/photo_filter.h"
#include "app/l10n/localizations.h"

#include <gtest/gtest.h>
#include <iterator>

namespace mivo::design {
namespace {

QStringList idsOf(const std::vector<PhotoFilter>& filters) {
    QStringList ids;
    for (const PhotoFilter& f : filters) {
        ids.append(f.id);
    }
    return ids;
}

// The tolerance absorbs rounding, since literals such as -35.7 need not equal the computed product
// to the last bit. The id only names the filter in a failure message.
void expectMatrix(const ColorMatrix& actual, const ColorMatrix& expected, const char* id) {
    for (std::size_t i = 0; i < 20; ++i) {
        EXPECT_NEAR(actual[i], expected[i], 1e-12) << id << " entry " << i;
    }
}

TEST(PhotoFilter, CatalogueHoldsTheFourteenFiltersWithTheirMatricesByTheFormula) {
    struct Row {
        const char* id;
        double s, c, b, gR, gG, gB;
    };
    // Repeats the catalogue's numbers in its order, so a changed, added or moved filter has to be
    // entered here as well.
    const Row rows[] = {
        {"original", 1.0, 1.0, 0.0, 1.0, 1.0, 1.0},
        {"vivid", 1.35, 1.08, 0.0, 1.0, 1.0, 1.0},
        {"vivid_warm", 1.32, 1.08, 0.0, 1.055, 1.012, 0.955},
        {"vivid_cool", 1.3, 1.08, 0.0, 0.965, 1.01, 1.065},
        {"retro", 0.72, 0.92, 0.04, 1.07, 1.015, 0.9},
        {"warm", 1.15, 1.04, 0.01, 1.075, 1.018, 0.925},
        {"cool", 1.12, 1.05, 0.0, 0.94, 1.012, 1.09},
        {"color", 1.18, 1.12, 0.0, 1.025, 1.0, 0.985},
        {"silver", 0.25, 1.12, 0.01, 0.985, 1.0, 1.025},
        {"monochrome", 0.0, 1.0, 0.0, 1.0, 1.0, 1.0},
        {"black_white", 0.0, 1.28, 0.0, 1.0, 1.0, 1.0},
        {"minimal", 0.72, 0.88, 0.06, 1.0, 1.0, 1.0},
        {"cinema", 0.92, 1.18, -0.01, 1.025, 1.015, 1.035},
        {"instagram", 1.16, 1.06, 0.02, 1.045, 0.995, 1.015},
    };
    const std::vector<PhotoFilter>& catalogue = PhotoFilter::catalogue();
    // Stops on a different count, because the loop below uses one index for both tables.
    ASSERT_EQ(catalogue.size(), std::size(rows));
    for (std::size_t i = 0; i < catalogue.size(); ++i) {
        const Row& r = rows[i];
        EXPECT_EQ(catalogue[i].id, QString::fromUtf8(r.id));
        // Expected values are worked out from the row's own numbers, not from the catalogue entry,
        // so a wrong number in the catalogue shows up as a matrix difference too.
        const double wR = 0.299 * (1 - r.s);
        const double wG = 0.587 * (1 - r.s);
        const double wB = 0.114 * (1 - r.s);
        const double o = (1 - r.c) * 0.5;
        const ColorMatrix expected{(wR + r.s) * r.c * r.gR,
                                   wG * r.c * r.gR,
                                   wB * r.c * r.gR,
                                   0,
                                   (r.gR * o + r.b) * 255,
                                   wR * r.c * r.gG,
                                   (wG + r.s) * r.c * r.gG,
                                   wB * r.c * r.gG,
                                   0,
                                   (r.gG * o + r.b) * 255,
                                   wR * r.c * r.gB,
                                   wG * r.c * r.gB,
                                   (wB + r.s) * r.c * r.gB,
                                   0,
                                   (r.gB * o + r.b) * 255,
                                   0,
                                   0,
                                   0,
                                   1,
                                   0};
        const ColorMatrix m = catalogue[i].matrix();
        expectMatrix(m, expected, r.id);
        // A grey input stays balanced: each row sums to contrast times its gain.
        const double gains[] = {r.gR, r.gG, r.gB};
        // Adds the red, green and blue columns of the three colour rows, leaving out alpha and
        // offset. For retro the red row must give 0.92 * 1.07 = 0.9844, whatever the saturation.
        for (int row = 0; row < 3; ++row) {
            EXPECT_NEAR(m[row * 5] + m[row * 5 + 1] + m[row * 5 + 2], r.c * gains[row], 1e-12)
                << r.id;
        }
    }
}

TEST(PhotoFilter, KnownMatrices) {
    // Neutral numbers must give the identity matrix, so "original" leaves colours unchanged.
    expectMatrix(PhotoFilter::byId(QStringLiteral("original"))->matrix(),
                 {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0}, "original");
    // Without saturation each colour row is just the luminance weights, and contrast 1 leaves no
    // offset.
    expectMatrix(PhotoFilter::byId(QStringLiteral("monochrome"))->matrix(),
                 {0.299, 0.587, 0.114, 0, 0, 0.299, 0.587, 0.114, 0, 0,
                  0.299, 0.587, 0.114, 0, 0, 0,     0,     0,     1, 0},
                 "monochrome");
    // The contrast of "black_white" scales the weights, and its offset is (1 - 1.28) * 0.5 * 255 =
    // -35.7.
    const double k = 1.28;
    expectMatrix(PhotoFilter::byId(QStringLiteral("black_white"))->matrix(),
                 {0.299 * k, 0.587 * k, 0.114 * k, 0,         -35.7,     0.299 * k, 0.587 * k,
                  0.114 * k, 0,         -35.7,     0.299 * k, 0.587 * k, 0.114 * k, 0,
                  -35.7,     0,         0,         0,         1,         0},
                 "black_white");
}

TEST(PhotoFilter, FiltersForIdsDropRepeatsAndUnknownsAndPutOriginalFirst) {
    struct Case {
        QStringList ids;
        QStringList result;
    };
    // The cases cover an unknown id among known ones, an "original" that is not first, an empty
    // list, and a list with nothing usable. "Warm" is dropped because ids are compared with case.
    const Case cases[] = {
        {{"warm", "sepia", "warm", "cool"}, {"original", "warm", "cool"}},
        {{"cool", "original"}, {"cool", "original"}},
        {{}, {"original"}},
        {{"nothing"}, {"original"}},
        {{"original", "original", "Warm"}, {"original"}},
        {{"instagram", "black_white", "instagram"}, {"original", "instagram", "black_white"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(idsOf(photoFiltersFor(c.ids)), c.result) << c.ids.join(u',').toStdString();
    }
}

TEST(PhotoFilter, LabelsComeFromTheEditorTable) {
    const l10n::EditorLocalizations& en = l10n::lookupEditorLocalizations(u"en");
    const std::pair<const char*, const char*> english[] = {
        {"vivid", "Vivid"},
        {"vivid_warm", "Vivid warm"},
        {"vivid_cool", "Vivid cool"},
        {"warm", "Warm"},
        {"cool", "Cool"},
        {"silver", "Silver"},
        {"black_white", "Black & white"},
        {"cinema", "Cinema"},
        {"original", "Original"},
        {"instagram", "Instagram"},
    };
    for (const auto& [id, label] : english) {
        EXPECT_EQ(PhotoFilter::byId(QString::fromUtf8(id))->label(en), QString::fromUtf8(label));
    }
    // Only the id is given; the other members take their defaults, and label reads nothing but the
    // id.
    const PhotoFilter unknown{QStringLiteral("sepia")};
    // The expected name is taken from each table itself, so the check holds for any translation,
    // while "Instagram" has to be the same text in all three.
    for (const char* language : {"cs", "de", "uk"}) {
        const l10n::EditorLocalizations& texts =
            l10n::lookupEditorLocalizations(QString::fromUtf8(language));
        EXPECT_EQ(unknown.label(texts), texts.photoFilterOriginal());
        EXPECT_EQ(PhotoFilter::byId(QStringLiteral("instagram"))->label(texts),
                  QStringLiteral("Instagram"));
    }
    // Every filter has a name of its own.
    QStringList names;
    // A filter without its own branch in label would repeat the name of "original", and removing
    // duplicates would then leave fewer than 14 names.
    for (const PhotoFilter& filter : PhotoFilter::catalogue()) {
        names.append(filter.label(l10n::lookupEditorLocalizations(u"cs")));
    }
    names.removeDuplicates();
    EXPECT_EQ(names.size(), 14);
}

} // namespace
} // namespace mivo::design
