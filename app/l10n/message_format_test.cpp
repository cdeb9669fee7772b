#include "app/l10n/message_format.h"

#include <gtest/gtest.h>

namespace mivo::l10n::detail {
namespace {

using enum PluralCategory;

struct PluralCase {
    const char16_t* locale;
    qint64 count;
    PluralCategory expected;
};

void PrintTo(const PluralCase& c, std::ostream* os) {
    *os << QString::fromUtf16(c.locale).toStdString() << ' ' << c.count;
}

class PluralCategoryTest : public ::testing::TestWithParam<PluralCase> {};

TEST_P(PluralCategoryTest, FollowsCldr) {
    const PluralCase& c = GetParam();
    EXPECT_EQ(pluralCategory(c.locale, c.count), c.expected)
        << QString::fromUtf16(c.locale).toStdString() << " " << c.count;
}

INSTANTIATE_TEST_SUITE_P(
    Languages, PluralCategoryTest,
    ::testing::Values(
        // Czech and Slovak: one, few (2-4), other.
        PluralCase{u"cs", 0, other}, PluralCase{u"cs", 1, one}, PluralCase{u"cs", 2, few},
        PluralCase{u"cs", 4, few}, PluralCase{u"cs", 5, other}, PluralCase{u"cs", 21, other},
        PluralCase{u"sk", 3, few}, PluralCase{u"sk", 1, one}, PluralCase{u"sk", 11, other},
        // Polish: one only for 1; few 2-4 except 12-14; many otherwise.
        PluralCase{u"pl", 1, one}, PluralCase{u"pl", 2, few}, PluralCase{u"pl", 5, many},
        PluralCase{u"pl", 12, many}, PluralCase{u"pl", 21, many}, PluralCase{u"pl", 22, few},
        PluralCase{u"pl", 0, many},
        // Russian and Ukrainian: one for 1, 21, 31...; few 2-4, 22-24...; many otherwise.
        PluralCase{u"ru", 1, one}, PluralCase{u"ru", 21, one}, PluralCase{u"ru", 11, many},
        PluralCase{u"ru", 2, few}, PluralCase{u"ru", 5, many}, PluralCase{u"ru", 0, many},
        PluralCase{u"uk", 21, one}, PluralCase{u"uk", 22, few}, PluralCase{u"uk", 25, many},
        // French takes one for 0 and 1; English only for 1.
        PluralCase{u"fr", 0, one}, PluralCase{u"fr", 1, one}, PluralCase{u"fr", 2, other},
        PluralCase{u"en", 0, other}, PluralCase{u"en", 1, one}, PluralCase{u"de", 1, one},
        PluralCase{u"es", 2, other}));

TEST(PluralCategory, UnknownLocaleFallsBackToOther) {
    // ICU answers the root rules for an unknown language: everything is other.
    EXPECT_EQ(pluralCategory(u"zz", 1), other);
}

struct GroupingCase {
    const char16_t* locale;
    const char16_t* expected;
};

void PrintTo(const GroupingCase& c, std::ostream* os) {
    *os << QString::fromUtf16(c.locale).toStdString();
}

class DecimalGroupingTest : public ::testing::TestWithParam<GroupingCase> {};

TEST_P(DecimalGroupingTest, Groups12345) {
    const GroupingCase& c = GetParam();
    EXPECT_EQ(formatDecimal(c.locale, 12345), QString::fromUtf16(c.expected));
}

// CLDR grouping separators: no-break space (U+00A0) in Czech, Slovak, Polish,
// Russian and Ukrainian, narrow no-break space (U+202F) in French.
INSTANTIATE_TEST_SUITE_P(
    Languages, DecimalGroupingTest,
    ::testing::Values(GroupingCase{u"en", u"12,345"}, GroupingCase{u"de", u"12.345"},
                      GroupingCase{u"es", u"12.345"}, GroupingCase{u"cs", u"12\u00a0345"},
                      GroupingCase{u"sk", u"12\u00a0345"}, GroupingCase{u"pl", u"12\u00a0345"},
                      GroupingCase{u"ru", u"12\u00a0345"}, GroupingCase{u"uk", u"12\u00a0345"},
                      GroupingCase{u"fr", u"12\u202f345"}));

TEST(DecimalFormat, SmallNumbersAndMinimumGrouping) {
    EXPECT_EQ(formatDecimal(u"en", 7), u"7"_qs);
    EXPECT_EQ(formatDecimal(u"en", 1234), u"1,234"_qs);
    // Polish and Spanish group only from five digits on.
    EXPECT_EQ(formatDecimal(u"pl", 1234), u"1234"_qs);
    EXPECT_EQ(formatDecimal(u"es", 1234), u"1234"_qs);
    EXPECT_EQ(formatDecimal(u"en", -1234567), u"-1,234,567"_qs);
}

} // namespace
} // namespace mivo::l10n::detail
