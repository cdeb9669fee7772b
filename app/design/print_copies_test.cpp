/*
 * Checks the copy arithmetic with and without cut paper: finished prints, printer sheets and the
 * largest count on offer. Each test walks a table of inputs and expected results and puts the
 * failing row's inputs in its message, so a new case is one more row.
 */
#include "app/design/print_copies.h"

#include <gtest/gtest.h>

namespace mivo::design {
namespace {

TEST(PrintCopies, FinishedCountComesInPairsWithCutPaper) {
    struct Case {
        bool cut;
        int copies;
        std::optional<int> maxCopies;
        int expected;
    };
    // With cut paper 7 copies would round up to 8, but a maximum of 5 rounds down to 4 and wins; a
    // maximum of 1 or -3 still leaves one pair.
    const Case cases[] = {
        {true, 3, {}, 4},    {true, 0, {}, 2},  {true, -4, {}, 2},  {true, 2, {}, 2},
        {true, 7, 5, 4},     {true, 7, 1, 2},   {true, 7, -3, 2},   {true, 5, 20, 6},
        {true, 20, 20, 20},  {false, 0, {}, 1}, {false, -2, {}, 1}, {false, 7, {}, 7},
        {false, 25, 20, 20}, {false, 5, 0, 1},  {false, 5, -9, 1},  {false, 3, 5, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(normalizeFinishedCopyCount(c.cut, c.copies, c.maxCopies), c.expected)
            << "cut " << c.cut << " copies " << c.copies << " max "
            << (c.maxCopies ? std::to_string(*c.maxCopies) : "none");
    }
}

TEST(PrintCopies, PrinterGetsHalfTheSheetsWithCutPaper) {
    struct Case {
        bool cut;
        int copies;
        int sheets;
    };
    // Three cut prints become 4 finished ones, so 2 sheets; a count of 0 still prints one sheet
    // either way.
    const Case cases[] = {{true, 3, 2}, {true, 1, 1},  {true, 0, 1},
                          {true, 8, 4}, {false, 3, 3}, {false, 0, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(printerSheetCount(c.cut, c.copies), c.sheets)
            << "cut " << c.cut << " copies " << c.copies;
    }
}

TEST(PrintCopies, SelectableMaximumStaysWithinTwentyAndEvenWithCutPaper) {
    struct Case {
        int maximum;
        bool cut;
        int expected;
    };
    // With cut paper 21 is held to 20 and 7 drops to 6.
    const Case cases[] = {{25, false, 20}, {0, false, 1},  {-5, false, 1}, {7, false, 7},
                          {1, true, 2},    {21, true, 20}, {7, true, 6},   {0, true, 2}};
    for (const Case& c : cases) {
        EXPECT_EQ(selectableFinishedCopyMaximum(c.maximum, c.cut), c.expected)
            << "maximum " << c.maximum << " cut " << c.cut;
    }
}

} // namespace
} // namespace mivo::design
