// C++ generated from tools/testdata/sample: the constructs the real tables
// use as they grow, checked on their output.
#include "app/l10n/sample_localizations.h"

#include <gtest/gtest.h>

namespace mivo::l10n {
namespace {

// The lookup returns a pointer that is null for a code without a table, as the last check of these
// tests shows for "he"; the helper is meant for codes that have one.
const SampleLocalizations& sample(const char16_t* code) {
    const SampleLocalizations* table = detail::sampleLocalizationsFor(code);
    EXPECT_NE(table, nullptr);
    return *table;
}

// Each choice is made on its own, and only the exact text "on" selects the first branch: an empty
// text and "ON" both give off.
TEST(GeneratedTable, SelectTakesOtherForUnlistedValues) {
    EXPECT_EQ(sample(u"en").summaryLine(3, u"on"_qs, u"off"_qs),
              u"[en] 3s · printing on · QR off"_qs);
    EXPECT_EQ(sample(u"en").summaryLine(3, QString(), u"on"_qs),
              u"[en] 3s · printing off · QR on"_qs);
    EXPECT_EQ(sample(u"cs").summaryLine(12345, u"ON"_qs, u"on"_qs),
              u"[cs] 12345s · printing off · QR on"_qs);
}

TEST(GeneratedTable, FormattedNumbersUseTheTablesLanguage) {
    EXPECT_EQ(sample(u"en").totalPrints(12345), u"12,345 total"_qs);
    EXPECT_EQ(sample(u"cs").totalPrints(12345), u"12\u00a0345 total"_qs);
    EXPECT_EQ(sample(u"de").totalPrints(12345), u"12.345 total"_qs);
}

// The text picks the branch first, then the count picks the plural form inside it. With "busy" and
// 21, Russian takes one and Polish many; in English 3 takes the form without a prefix. "idle" has
// a branch of its own, and "gone" falls to other.
TEST(GeneratedTable, PluralInsideSelect) {
    EXPECT_EQ(sample(u"ru").mixedChoice(u"busy"_qs, 21), u"one busy: 21"_qs);
    EXPECT_EQ(sample(u"ru").mixedChoice(u"busy"_qs, 25), u"many busy: 25"_qs);
    EXPECT_EQ(sample(u"pl").mixedChoice(u"busy"_qs, 21), u"many busy: 21"_qs);
    EXPECT_EQ(sample(u"cs").mixedChoice(u"busy"_qs, 3), u"few busy: 3"_qs);
    EXPECT_EQ(sample(u"en").mixedChoice(u"busy"_qs, 3), u"busy: 3"_qs);
    EXPECT_EQ(sample(u"en").mixedChoice(u"idle"_qs, 1), u"idle 1"_qs);
    EXPECT_EQ(sample(u"en").mixedChoice(u"gone"_qs, 1), u"other 1"_qs);
}

TEST(GeneratedTable, ValuesSettingsAndEscapes) {
    EXPECT_EQ(sample(u"fr").valueLine(QVariant(42)), u"Camera: 42"_qs);
    EXPECT_EQ(sample(u"fr").valueLine(u"Canon EOS"_qs), u"Camera: Canon EOS"_qs);
    EXPECT_EQ(sample(u"uk").contactLine(), u"Mail help@example.test \"now\"\\ ok"_qs);
    // The last character lies outside the Basic Multilingual Plane, so it takes two UTF-16 units
    // that must stay together.
    for (const char16_t* code : {u"cs", u"de", u"en", u"es", u"fr", u"pl", u"ru", u"sk", u"uk"}) {
        EXPECT_EQ(sample(code).sameEverywhere(), u"X ✓ 😀"_qs);
        EXPECT_EQ(sample(code).localeName(), QString::fromUtf16(code));
    }
    EXPECT_EQ(detail::sampleLocalizationsFor(u"he"), nullptr);
}

} // namespace
} // namespace mivo::l10n
