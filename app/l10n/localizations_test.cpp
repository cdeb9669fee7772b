/*
 * Checks the path from a locale string to its message tables: mapping to a supported code,
 * replacing deprecated codes, looking up both tables, and the error for a language without one.
 * The mapping turns unknown codes into Czech, whereas the lookups reject them, and the tests keep
 * the two behaviours apart. The last test changes the process-wide table and puts Czech back,
 * since the setting outlives the test.
 */
#include "app/l10n/booth_locale.h"
#include "app/l10n/localizations.h"

#include <gtest/gtest.h>

namespace mivo::l10n {
namespace {

struct CodeCase {
    const char16_t* code;
    const char16_t* locale;
};

// GoogleTest finds this by argument-dependent lookup to print the parameter; without it a failure
// would show the struct's raw bytes.
void PrintTo(const CodeCase& c, std::ostream* os) {
    *os << '"' << QString::fromUtf16(c.code).toStdString() << '"';
}

class BoothLocaleForLanguageCodeTest : public ::testing::TestWithParam<CodeCase> {};

TEST_P(BoothLocaleForLanguageCodeTest, MapsToOneOfTheNine) {
    const CodeCase& c = GetParam();
    EXPECT_EQ(boothLocaleForLanguageCode(QString::fromUtf16(c.code)), QString::fromUtf16(c.locale))
        << "code \"" << QString::fromUtf16(c.code).toStdString() << "\"";
}

// Surrounding spaces and case do not count, and the code ends at the first hyphen or underscore: "
// DE-at " gives "de" and "fr-CA_x" gives "fr". A leading separator leaves no code, so "-en" is
// Czech.
INSTANTIATE_TEST_SUITE_P(Codes, BoothLocaleForLanguageCodeTest,
                         ::testing::Values(CodeCase{u"", u"cs"}, CodeCase{u"   ", u"cs"},
                                           CodeCase{u"  DE-at ", u"de"}, CodeCase{u"en_US", u"en"},
                                           CodeCase{u"uk", u"uk"}, CodeCase{u"SK", u"sk"},
                                           CodeCase{u"fr-CA_x", u"fr"}, CodeCase{u"pt", u"cs"},
                                           CodeCase{u"-en", u"cs"}, CodeCase{u"_en", u"cs"},
                                           // Deprecated codes are not replaced here.
                                           CodeCase{u"iw", u"cs"}, CodeCase{u"english", u"cs"}));

TEST(SupportedLocales, InDeclaredOrder) {
    EXPECT_EQ(supportedLocales(), QStringList({u"cs"_qs, u"de"_qs, u"en"_qs, u"es"_qs, u"fr"_qs,
                                               u"pl"_qs, u"ru"_qs, u"sk"_qs, u"uk"_qs}));
}

// "in" becomes "id" although neither has a table: the replacement does not depend on what is
// supported.
TEST(DeprecatedLanguageCodes, ReplacedByPreferredValue) {
    EXPECT_EQ(replaceDeprecatedLanguageCode(u"iw"), u"he"_qs);
    EXPECT_EQ(replaceDeprecatedLanguageCode(u"in"), u"id"_qs);
    EXPECT_EQ(replaceDeprecatedLanguageCode(u"mo"), u"ro"_qs);
    EXPECT_EQ(replaceDeprecatedLanguageCode(u"yuu"), u"yug"_qs);
    EXPECT_EQ(replaceDeprecatedLanguageCode(u"aam"), u"aas"_qs);
    EXPECT_EQ(replaceDeprecatedLanguageCode(u"cs"), u"cs"_qs);
    // Case-sensitive, like the comparison that follows it.
    EXPECT_EQ(replaceDeprecatedLanguageCode(u"IW"), u"IW"_qs);
}

// Comparing localeName with the requested code catches a table filed under the wrong language;
// "en_US" must answer plain "en".
TEST(LookupAppLocalizations, FindsEachLanguageIgnoringCountry) {
    for (const QString& locale : supportedLocales()) {
        EXPECT_EQ(lookupAppLocalizations(locale).localeName(), locale);
        EXPECT_EQ(lookupEditorLocalizations(locale).localeName(), locale);
    }
    EXPECT_EQ(lookupAppLocalizations(u"en_US").localeName(), u"en"_qs);
    EXPECT_EQ(lookupAppLocalizations(u"en-GB").languageNameEnglish(), u"English"_qs);
    EXPECT_EQ(lookupAppLocalizations(u"uk_Cyrl_UA").localeName(), u"uk"_qs);
}

struct FailureCase {
    const char16_t* locale;
    const char* appText;
};

TEST(LookupAppLocalizations, UnsupportedLanguagesFailWithTheGeneratorText) {
    const FailureCase cases[] = {
        {u"iw", "AppLocalizations.delegate failed to load unsupported locale \"iw\". This is "
                "likely an issue with "
                "the localizations generation tool."},
        {u"pt_BR",
         "AppLocalizations.delegate failed to load unsupported locale \"pt_BR\". This is likely an "
         "issue with the localizations generation tool."},
        // The comparison is exact: an upper-case code is not Czech.
        {u"CS", "AppLocalizations.delegate failed to load unsupported locale \"CS\". This is "
                "likely an issue with "
                "the localizations generation tool."},
    };
    for (const FailureCase& c : cases) {
        try {
            lookupAppLocalizations(c.locale);
            // Reached only if the lookup returned; ADD_FAILURE records that and lets the remaining
            // cases run.
            ADD_FAILURE() << "no failure for " << QString::fromUtf16(c.locale).toStdString();
        } catch (const UnsupportedLocaleError& e) {
            const std::string text = e.what();
            // A backward search starting at position 0 can match only there, so a result of 0
            // means the text begins with appText.
            EXPECT_EQ(text.rfind(c.appText, 0), 0u) << text;
            EXPECT_GT(text.size(), std::string(c.appText).size())
                << "the closing request for a report is missing";
        }
        // The query must agree with the lookup that has just thrown for the same locale.
        EXPECT_FALSE(isSupportedLocale(c.locale));
    }
}

// Both lookups share one text builder, so this pins the table name that the editor lookup passes
// in.
TEST(LookupEditorLocalizations, UnsupportedLanguageNamesTheEditorTable) {
    try {
        lookupEditorLocalizations(u"he");
        ADD_FAILURE() << "no failure";
    } catch (const UnsupportedLocaleError& e) {
        EXPECT_EQ(std::string(e.what()).rfind(
                      "EditorLocalizations.delegate failed to load unsupported locale \"he\". "
                      "This is likely an issue with the localizations generation tool. ",
                      0),
                  0u)
            << e.what();
    }
}

TEST(IsSupportedLocale, AfterDeprecatedReplacement) {
    EXPECT_TRUE(isSupportedLocale(u"de_AT"));
    EXPECT_FALSE(isSupportedLocale(u"iw"));
    EXPECT_FALSE(isSupportedLocale(u""));
}

TEST(EditorStrings, CzechWithoutAScope) {
    const EditorLocalizations& strings = editorStrings(nullptr);
    EXPECT_EQ(strings.localeName(), u"cs"_qs);
    // Three falls in the Czech few category (2 to 4), so this checks a plural form as well as the
    // choice of table.
    EXPECT_EQ(strings.selectedElementCount(3), u"Vybrány 3 prvky"_qs);
}

TEST(BoothLocalizationsHandle, CzechUntilSetAndFollowsTheSetter) {
    // Holds only while nothing earlier in the process has set another table.
    EXPECT_EQ(boothLocalizations().localeName(), u"cs"_qs);
    setBoothLocalizations(u"pl");
    EXPECT_EQ(boothLocalizations().localeName(), u"pl"_qs);
    setBoothLocalizations(u"cs");
}

} // namespace
} // namespace mivo::l10n
