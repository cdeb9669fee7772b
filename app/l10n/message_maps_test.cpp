#include "app/l10n/localizations.h"
#include "app/l10n/message_maps.h"

#include <gtest/gtest.h>

namespace mivo::l10n {
namespace {

TEST(MessageMaps, LanguageNamesWithCzechForEverythingElse) {
    const AppLocalizations& en = lookupAppLocalizations(u"en");
    const std::pair<const char16_t*, const char16_t*> rows[] = {
        {u"de", u"German"}, {u"en", u"English"}, {u"es", u"Spanish"}, {u"fr", u"French"},
        {u"pl", u"Polish"}, {u"ru", u"Russian"}, {u"sk", u"Slovak"},  {u"uk", u"Ukrainian"},
        {u"cs", u"Czech"},  {u"pt", u"Czech"},   {u"", u"Czech"},     {u"DE", u"Czech"},
    };
    for (const auto& [code, name] : rows) {
        EXPECT_EQ(languageName(en, code), QString::fromUtf16(name))
            << QString::fromUtf16(code).toStdString();
    }
    EXPECT_EQ(languageName(lookupAppLocalizations(u"cs"), u"sk"), u"Slovenština"_qs);
}

TEST(MessageMaps, CameraDriverNames) {
    const AppLocalizations& en = lookupAppLocalizations(u"en");
    const std::pair<const char16_t*, const char16_t*> rows[] = {
        {u"mivobox", u"Mivobox (libusbK)"},
        {u"dslrbooth", u"Other software (manufacturer driver)"},
        {u"sony", u"Sony Remote Control (libusbK)"},
        {u"sony-wrong-driver", u"Wrong Sony driver"},
        {u"absent", u"Camera not connected"},
        {u"winusb", u"Unknown"},
        {u"", u"Unknown"},
    };
    for (const auto& [code, name] : rows) {
        EXPECT_EQ(cameraDriverName(en, code), QString::fromUtf16(name))
            << QString::fromUtf16(code).toStdString();
    }
}

TEST(MessageMaps, StarterPromptNames) {
    const AppLocalizations& en = lookupAppLocalizations(u"en");
    EXPECT_EQ(starterPromptName(en, u"prompt-default-cartoon"), u"Storybook cartoon"_qs);
    EXPECT_EQ(starterPromptName(en, u"prompt-default-popart"), u"Pop art comic"_qs);
    EXPECT_EQ(starterPromptName(en, u"prompt-default-party"), u"Party sparkle"_qs);
    EXPECT_EQ(starterPromptName(lookupAppLocalizations(u"de"), u"prompt-default-oil"),
              u"Ölgemälde"_qs);
    EXPECT_EQ(starterPromptName(en, u"prompt-custom-1"), std::nullopt);
}

} // namespace
} // namespace mivo::l10n
