/*
 * Checks the code-to-message maps against real tables, mostly the English one. The row tests run
 * every pair through one shared loop that prints the failing code, and they include codes without
 * a row to pin the fallback texts. Some checks use a second language, to show that the text
 * follows the table passed in.
 */
#include "app/l10n/localizations.h"
#include "app/l10n/message_maps.h"
#include "app/l10n/table_rows_for_test.h"

#include <gtest/gtest.h>

namespace mivo::l10n {
namespace {

using namespace table_test;

TEST(MessageMaps, LanguageNamesWithCzechForEverythingElse) {
    const AppLocalizations& en = lookupAppLocalizations(u"en");
    // The last four rows have no entry in the map. "DE" among them shows that case matters.
    const NameRow rows[] = {
        {u"de", u"German"}, {u"en", u"English"}, {u"es", u"Spanish"}, {u"fr", u"French"},
        {u"pl", u"Polish"}, {u"ru", u"Russian"}, {u"sk", u"Slovak"},  {u"uk", u"Ukrainian"},
        {u"cs", u"Czech"},  {u"pt", u"Czech"},   {u"", u"Czech"},     {u"DE", u"Czech"},
    };
    expectNames(rows, [&en](const char16_t* code) { return languageName(en, code); });
    // The code names the language and the table decides how it is written: "sk" is "Slovak" in
    // English and "Slovenština" in Czech.
    EXPECT_EQ(languageName(lookupAppLocalizations(u"cs"), u"sk"), u"Slovenština"_qs);
}

TEST(MessageMaps, CameraDriverNames) {
    const AppLocalizations& en = lookupAppLocalizations(u"en");
    const NameRow rows[] = {
        {u"mivobox", u"Mivobox (libusbK)"},
        {u"dslrbooth", u"Other software (manufacturer driver)"},
        {u"sony", u"Sony Remote Control (libusbK)"},
        {u"sony-wrong-driver", u"Wrong Sony driver"},
        {u"absent", u"Camera not connected"},
        {u"winusb", u"Unknown"},
        {u"", u"Unknown"},
    };
    expectNames(rows, [&en](const char16_t* code) { return cameraDriverName(en, code); });
}

TEST(MessageMaps, StarterPromptNames) {
    const AppLocalizations& en = lookupAppLocalizations(u"en");
    EXPECT_EQ(starterPromptName(en, u"prompt-default-cartoon"), u"Storybook cartoon"_qs);
    EXPECT_EQ(starterPromptName(en, u"prompt-default-popart"), u"Pop art comic"_qs);
    EXPECT_EQ(starterPromptName(en, u"prompt-default-party"), u"Party sparkle"_qs);
    EXPECT_EQ(starterPromptName(lookupAppLocalizations(u"de"), u"prompt-default-oil"),
              u"Ölgemälde"_qs);
    // An unknown id must give no value, rather than an empty or default name.
    EXPECT_EQ(starterPromptName(en, u"prompt-custom-1"), std::nullopt);
}

} // namespace
} // namespace mivo::l10n
