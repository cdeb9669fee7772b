/*
 * Pins down the seed texts of the editor languages and their translation, from single strings up
 * to whole JSON documents. The first tests cover language codes, completeness of the tables and
 * layout names, on which the translator builds. The next ones check translate and isSeed on single
 * texts, and the last group checks when translateJson rewrites a document, when it declines and
 * when it throws. Each test makes its own translators, so the tests share only the constant Czech
 * sample.
 */
#include "app/design/json.h"
#include "app/design/seed_translator.h"

#include <gtest/gtest.h>

namespace mivo::design {
namespace {

// Expects case and surrounding whitespace to be ignored and only the part before the first dash or
// underscore to count: "fr-CA-x" gives "fr", while "-en" has an empty first part and falls back.
// "english" falls back too, so a mere prefix match is not enough.
TEST(EditorSeedStrings, NormalizesLanguageCodesWithCzechAsFallback) {
    struct Case {
        const char16_t* code;
        const char16_t* language;
    };
    const Case cases[] = {
        {u"en-US", u"en"}, {u"PT_br", u"cs"},     {u"  DE  ", u"de"},
        {u"", u"cs"},      {u"uk_UA", u"uk"},     {u"-en", u"cs"},
        {u"sk", u"sk"},    {u"\tfr-CA-x", u"fr"}, {u"english", u"cs"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(normalizeEditorLanguage(c.code), QString::fromUtf16(c.language))
            << QString::fromUtf16(c.code).toStdString();
    }
    EXPECT_EQ(normalizeEditorLanguage(), QStringLiteral("cs"));
    EXPECT_EQ(EditorSeedStrings::forLanguage(u"xx").language, QStringLiteral("cs"));
}

// The translator pairs captions of two languages by position, so a language with fewer texts would
// break it.
TEST(EditorSeedStrings, EveryLanguageHasAllTexts) {
    for (const QString& language : editorLanguages()) {
        const EditorSeedStrings& seeds = EditorSeedStrings::forLanguage(language);
        EXPECT_EQ(seeds.language, language);
        QStringList all = seeds.screenTexts();
        all << seeds.layoutWord << seeds.copyWord << seeds.newEventName << seeds.untitledEventName;
        // Four texts are appended to the screen texts, so 23 means 19 captions per language. A new
        // caption changes this number.
        EXPECT_EQ(all.size(), 23);
        for (const QString& text : all) {
            EXPECT_FALSE(text.trimmed().isEmpty()) << language.toStdString();
        }
    }
    // Spot values catch swapped fields or tables, which the check for blank texts cannot notice.
    EXPECT_EQ(EditorSeedStrings::forLanguage(u"cs").startButton, QStringLiteral("Začít focení"));
    EXPECT_EQ(EditorSeedStrings::forLanguage(u"uk").technicalPauseText,
              QStringLiteral("Зараз триває коротка технічна перерва."));
    EXPECT_EQ(EditorSeedStrings::forLanguage(u"fr").promptPickerLabel,
              QStringLiteral("Choisissez un style d'IA"));
}

// A blank name, empty or just spaces, is replaced by the language's layout word before the copy
// mark is added.
TEST(EditorSeedStrings, LayoutNames) {
    EXPECT_EQ(EditorSeedStrings::forLanguage(u"de").layoutName(3), QStringLiteral("Layout 3"));
    EXPECT_EQ(EditorSeedStrings::forLanguage(u"pl").layoutCopyName(QString()),
              QStringLiteral("Układ (kopia)"));
    EXPECT_EQ(EditorSeedStrings::forLanguage(u"pl").layoutCopyName(QStringLiteral("  ")),
              QStringLiteral("Układ (kopia)"));
    EXPECT_EQ(EditorSeedStrings::forLanguage(u"en").layoutCopyName(QStringLiteral("Party")),
              QStringLiteral("Party (copy)"));
}

// Text that is no seed comes back unchanged, and so does a seed spelled alike in both languages.
// Equal input and output therefore does not show which case applied; the isSeed test below tells
// them apart.
TEST(SeedTranslator, TranslatesSeedsAndLayoutNames) {
    struct Case {
        const char16_t* from;
        const char16_t* to;
        const char16_t* text;
        const char16_t* result;
    };
    // The refused names each fail at a different step: "Layout " has no digits, "2x" has a stray
    // letter, the twenty-digit number overflows, "layout" has the wrong case, and "(copy)" is not
    // the Czech copy mark, so it stays among the digits.
    const Case cases[] = {
        {u"cs", u"en", u"Začít focení", u"Start"},
        {u"cs", u"en", u"Layout 2 (kopie) (kopie)", u"Layout 2 (copy) (copy)"},
        {u"cs", u"en", u"Layout 007", u"Layout 7"},
        {u"cs", u"en", u"Layout", u"Layout"},
        {u"cs", u"en", u"Layout (kopie)", u"Layout (copy)"},
        {u"cs", u"en", u"Naše svatba", u"Naše svatba"},
        {u"cs", u"en", u"Layout 99999999999999999999", u"Layout 99999999999999999999"},
        {u"cs", u"en", u"Layout 2x", u"Layout 2x"},
        {u"cs", u"en", u"Layout ", u"Layout "},
        {u"cs", u"en", u"layout 2", u"layout 2"},
        {u"cs", u"en", u"Layout 2 (copy)", u"Layout 2 (copy)"},
        {u"cs", u"en", u"Nový event", u"Nový event"}, // event names are not rewritten
        {u"en", u"fr", u"Layout 1", u"Modèle 1"},
        {u"fr", u"en", u"Modèle 1 (copie)", u"Layout 1 (copy)"},
        {u"en", u"cs", u"Message", u"Zpráva"},
        {u"ru", u"uk", u"Обработать заново с помощью AI", u"Обробити ще раз за допомогою ШІ"},
        // Slovak has "Hotovo" and "Text" like Czech; the first field's mapping holds.
        {u"de", u"sk", u"Text", u"Text"},
        {u"de", u"es", u"Video", u"Video"},
    };
    for (const Case& c : cases) {
        const SeedTranslator translator(c.from, c.to);
        EXPECT_EQ(translator.translate(QString::fromUtf16(c.text)), QString::fromUtf16(c.result))
            << QString::fromUtf16(c.text).toStdString();
    }
}

TEST(SeedTranslator, SeedsAreScreenTextsAndLayoutNamesOfTheSourceLanguage) {
    const SeedTranslator translator(u"cs", u"en");
    for (const char* seed : {"Galerie", "Video", "Layout", "Layout 12 (kopie)", "Layout (kopie)"}) {
        EXPECT_TRUE(translator.isSeed(QString::fromUtf8(seed))) << seed;
    }
    // Matching is exact and bound to the source language: "Gallery" is the target's caption,
    // "kopie" alone is no layout name, and the leading space in " Galerie" is not trimmed away.
    for (const char* other : {"Gallery", "Layout 1 (copy)", "Nový event", "kopie", " Galerie"}) {
        EXPECT_FALSE(translator.isSeed(QString::fromUtf8(other))) << other;
    }
}

// The delimiter j is needed because "Layout 3 (kopie)" contains a closing parenthesis followed by
// a quote, which would end a plain raw string.
constexpr const char* czechDesign = R"j({
  "welcome": {
    "start": {"text": "Začít focení", "color": "#fff"},
    "gallery": {"label": "Galerie", "hint": "", "id": "Galerie"}
  },
  "pause": {"text": "Právě probíhá technická pauza.", "size": 12.0},
  "names": ["Video", {"label": "Video"}],
  "layout": {"name": "Layout 3 (kopie)"}
})j";

// The layout name stays Czech because "name" is not among the keys, and so does the "id" although
// its value is a seed. The empty hint does not count as a hand edit, or nothing would be
// translated.
TEST(SeedTranslatorJson, RewritesAnAllSeededDesign) {
    const SeedTranslator translator(u"cs", u"en");
    const std::optional<std::string> result = translator.translateJson(
        czechDesign, {QStringLiteral("text"), QStringLiteral("label"), QStringLiteral("hint")});
    ASSERT_TRUE(result.has_value());
    // The comparison is on the exact text, so it also fixes the key order, the compact form and
    // 12.0 staying 12.0.
    EXPECT_EQ(*result,
              R"({"welcome":{"start":{"text":"Start","color":"#fff"},)"
              R"("gallery":{"label":"Gallery","hint":"","id":"Galerie"}},)"
              R"("pause":{"text":"We are taking a short technical break.","size":12.0},)"
              R"j("names":["Video",{"label":"Video"}],"layout":{"name":"Layout 3 (kopie)"}})j");
}

TEST(SeedTranslatorJson, OneHandEditedTextStopsEverything) {
    std::string edited = czechDesign;
    // The first "Galerie" in the sample is the label's value, which is under a wanted key.
    // Replacing the later one under "id" would not stop the translation.
    edited.replace(edited.find("Galerie"), 7, "Naše fotky");
    const SeedTranslator translator(u"cs", u"en");
    EXPECT_FALSE(
        translator.translateJson(edited, {QStringLiteral("text"), QStringLiteral("label")}));
    // The hand-edited text may come after translated ones or before them.
    EXPECT_FALSE(translator.translateJson(R"([{"label":"Mine"},{"label":"Galerie"}])",
                                          {QStringLiteral("label")}));
}

// "Video" and "E-mail" are the same in Czech and Slovak and the third label is blank, so there is
// neither a change nor a hand edit, and the result is none rather than an identical copy.
TEST(SeedTranslatorJson, NothingToTranslateGivesNone) {
    const SeedTranslator czechToSlovak(u"cs", u"sk");
    EXPECT_FALSE(czechToSlovak.translateJson(
        R"({"a":{"label":"Video"},"b":{"label":"E-mail"},"c":{"label":"  "}})",
        {QStringLiteral("label")}));
    // Texts directly inside lists are never translated, even under a key.
    const SeedTranslator czechToEnglish(u"cs", u"en");
    EXPECT_FALSE(czechToEnglish.translateJson(R"({"label":["Galerie","Zpráva"],"x":"Galerie"})",
                                              {QStringLiteral("label")}));
    // A number under a key is left alone and is no hand edit.
    EXPECT_EQ(czechToEnglish.translateJson(R"({"label":3,"text":"Hotovo"})",
                                           {QStringLiteral("label"), QStringLiteral("text")}),
              std::optional<std::string>(R"({"label":3,"text":"Done"})"));
}

// The names sit in objects inside a list, so each is reached through its own "name" key. The ids
// and the width must come through untouched.
TEST(SeedTranslatorJson, TranslatesLayoutNamesOfASet) {
    const SeedTranslator translator(u"cs", u"pl");
    EXPECT_EQ(
        translator.translateJson(
            R"j({"width":1800.0,"layouts":[{"id":"a","name":"Layout 1"},{"id":"b","name":"Layout (kopie)"}]})j",
            {QStringLiteral("name")}),
        std::optional<std::string>(
            R"j({"width":1800.0,"layouts":[{"id":"a","name":"Układ 1"},{"id":"b","name":"Układ (kopia)"}]})j"));
}

// A lone opening brace fails in the parser, before any text is looked at, and the exception
// reaches the caller instead of turning into none.
TEST(SeedTranslatorJson, UndecodableTextFails) {
    EXPECT_THROW(SeedTranslator(u"cs", u"en").translateJson("{", {QStringLiteral("text")}),
                 FormatError);
}

} // namespace
} // namespace mivo::design
