// The generated editor table: plural forms per language, texts that are the
// same everywhere, the price tag and the names of the photo filters.
#include "app/l10n/booth_locale.h"
#include "app/l10n/localizations.h"
#include "app/l10n/message_format.h"
#include "app/l10n/photo_filter_names.h"
#include "app/l10n/table_rows_for_test.h"

#include <QSet>
#include <gtest/gtest.h>

namespace mivo::l10n {
namespace {

using namespace table_test;

// Shorthand for locales written as UTF-16 literals; the loops over supportedLocales() hold a
// QString and call the lookup themselves.
const EditorLocalizations& editor(const char16_t* locale) {
    return lookupEditorLocalizations(locale);
}

// The counts sit at the edges where the languages' rules part. Czech and Slovak look at the whole
// number, so 2 to 4 share a form and 22 goes with 5. Polish looks at the last digits: 22 goes with
// 3, but 12 goes with 5. Russian even puts 21 with 1, while 11 goes with 5. French gives 0 the
// singular, which English, German and Spanish do not.
TEST(EditorTable, SelectedElementCountTakesTheFormOfEachLanguage) {
    const PluralRow rows[] = {
        {u"cs", 1, u"Vybrán 1 prvek"},
        {u"cs", 2, u"Vybrány 2 prvky"},
        {u"cs", 3, u"Vybrány 3 prvky"},
        {u"cs", 4, u"Vybrány 4 prvky"},
        {u"cs", 0, u"Vybráno 0 prvků"},
        {u"cs", 5, u"Vybráno 5 prvků"},
        {u"cs", 22, u"Vybráno 22 prvků"},
        {u"de", 1, u"1 Element ausgewählt"},
        {u"de", 0, u"0 Elemente ausgewählt"},
        {u"de", 2, u"2 Elemente ausgewählt"},
        {u"en", 1, u"1 element selected"},
        {u"en", 0, u"0 elements selected"},
        {u"en", 2, u"2 elements selected"},
        {u"en", 21, u"21 elements selected"},
        {u"es", 1, u"1 elemento seleccionado"},
        {u"es", 0, u"0 elementos seleccionados"},
        {u"es", 7, u"7 elementos seleccionados"},
        // A category the message has no form for (Spanish "many" for a
        // million) takes the other form.
        {u"es", 1000000, u"1000000 elementos seleccionados"},
        {u"fr", 0, u"0 élément sélectionné"},
        {u"fr", 1, u"1 élément sélectionné"},
        {u"fr", 2, u"2 éléments sélectionnés"},
        {u"pl", 1, u"Wybrano 1 element"},
        {u"pl", 3, u"Wybrano 3 elementy"},
        {u"pl", 22, u"Wybrano 22 elementy"},
        {u"pl", 5, u"Wybrano 5 elementów"},
        {u"pl", 12, u"Wybrano 12 elementów"},
        {u"pl", 0, u"Wybrano 0 elementów"},
        {u"ru", 1, u"Выбран 1 элемент"},
        {u"ru", 21, u"Выбран 21 элемент"},
        {u"ru", 2, u"Выбрано 2 элемента"},
        {u"ru", 11, u"Выбрано 11 элементов"},
        {u"ru", 5, u"Выбрано 5 элементов"},
        {u"sk", 1, u"Vybraný 1 prvok"},
        {u"sk", 4, u"Vybrané 4 prvky"},
        {u"sk", 5, u"Vybraných 5 prvkov"},
        {u"sk", 0, u"Vybraných 0 prvkov"},
        {u"uk", 1, u"Вибрано 1 елемент"},
        {u"uk", 3, u"Вибрано 3 елементи"},
        {u"uk", 14, u"Вибрано 14 елементів"},
        {u"uk", 25, u"Вибрано 25 елементів"},
        // Counts are plain digits, never grouped.
        {u"cs", 12345, u"Vybráno 12345 prvků"},
    };
    // The lambda ties the rows to one message; it looks up the table for the locale it is handed,
    // so rows of different languages can share one list.
    expectCounts(rows, [](const char16_t* locale, qint64 count) {
        return editor(locale).selectedElementCount(count);
    });
}

// The number is passed as an integer and the label does the writing. 1000 is the smallest number
// that could gain a thousands separator, so it shows that none is added.
TEST(EditorTable, NumberedLabelsWritePlainDigits) {
    EXPECT_EQ(editor(u"en").photoElementLabel(1), u"Photo 1"_qs);
    EXPECT_EQ(editor(u"cs").photoElementLabel(2), u"Foto 2"_qs);
    EXPECT_EQ(editor(u"en").layoutElementOrder(1000), u"Order 1000"_qs);
    EXPECT_EQ(editor(u"cs").layoutElementOrder(3), u"Pořadí 3"_qs);
    EXPECT_EQ(editor(u"en").photoSettingsTitle(4), u"Settings for photo 4"_qs);
    EXPECT_EQ(editor(u"cs").photoSettingsTitle(4), u"Nastavení pro fotku 4"_qs);
    // Languages without a written-out expectation are still held to two rules: the number stands
    // last, and it has no separator. A text with 12,345 does not end in 12345 and fails, and so
    // does a translation that puts words after the number.
    for (const QString& locale : supportedLocales()) {
        const EditorLocalizations& t = lookupEditorLocalizations(locale);
        EXPECT_TRUE(t.photoElementLabel(12345).endsWith(u"12345"_qs)) << locale.toStdString();
        EXPECT_TRUE(t.layoutElementOrder(12345).endsWith(u"12345"_qs)) << locale.toStdString();
        EXPECT_TRUE(t.photoSettingsTitle(12345).endsWith(u"12345"_qs)) << locale.toStdString();
    }
}

// The type name is an argument, not part of the line, so it is taken from the same table to keep
// both halves in one language.
TEST(EditorTable, TypeLineNamesTheElementType) {
    const EditorLocalizations& en = editor(u"en");
    EXPECT_EQ(en.elementTypeLine(en.elementQr()), u"Type: QR"_qs);
    EXPECT_EQ(en.elementTypeLine(en.elementImage()), u"Type: Image"_qs);
    const EditorLocalizations& cs = editor(u"cs");
    EXPECT_EQ(cs.elementTypeLine(cs.elementPhoto()), u"Typ: Foto"_qs);
    // French keeps the colon off the start of a line with a no-break space.
    EXPECT_EQ(editor(u"fr").elementTypeLine(u"QR"_qs), u"Type\u00a0: QR"_qs);
}

TEST(EditorTable, SomeTextsAreTheSameInEveryLanguage) {
    for (const QString& locale : supportedLocales()) {
        const EditorLocalizations& t = lookupEditorLocalizations(locale);
        // A translated label fails here, and the streamed locale tells which table holds it.
        EXPECT_EQ(t.fieldX(), u"X"_qs) << locale.toStdString();
        EXPECT_EQ(t.fieldY(), u"Y"_qs) << locale.toStdString();
        EXPECT_EQ(t.elementQr(), u"QR"_qs) << locale.toStdString();
        EXPECT_EQ(t.photoFilterInstagram(), u"Instagram"_qs) << locale.toStdString();
    }
}

// The price arrives as finished text: the decimal point or comma is the caller's, and the table
// adds only the space and its own name for the currency, CZK in English and Kč in Czech.
TEST(EditorTable, PriceTagPutsThePriceBeforeTheCurrency) {
    EXPECT_EQ(editor(u"en").templatePriceTag(u"49.90"_qs), u"49.90 CZK"_qs);
    EXPECT_EQ(editor(u"cs").templatePriceTag(u"49,90"_qs), u"49,90 Kč"_qs);
    for (const QString& locale : supportedLocales()) {
        // A price in angle brackets is no number, so it comes through unchanged only if the text
        // is neither parsed nor escaped. The space in the expected prefix also checks the gap
        // before the currency.
        const QString tag = lookupEditorLocalizations(locale).templatePriceTag(u"<50>"_qs);
        EXPECT_TRUE(tag.startsWith(u"<50> "_qs)) << tag.toStdString();
    }
}

TEST(EditorTable, PriceRangeWritesTheLimitAsTheLanguageWritesNumbers) {
    // The upper limit is written as the locale's own decimal pattern writes
    // 1000, so the hint looks like the numbers around it.
    for (const QString& locale : supportedLocales()) {
        // The hint takes no arguments, so the limit is compared with what formatDecimal gives for
        // the same locale. A change to the number pattern alone, or to the translated text alone,
        // fails here.
        const QString text = lookupEditorLocalizations(locale).templatePriceOutOfRange();
        EXPECT_TRUE(text.contains(detail::formatDecimal(locale, 1000)))
            << locale.toStdString() << ": " << text.toStdString();
        EXPECT_TRUE(text.contains(u"15"_qs)) << text.toStdString();
    }
}

TEST(EditorTable, EveryStandardTextDiffersBetweenTheDialogButtons) {
    // Save, Cancel and Apply sit side by side; in no language may two read alike.
    for (const QString& locale : supportedLocales()) {
        const EditorLocalizations& t = lookupEditorLocalizations(locale);
        // The set drops repeats, so two equal labels among the five leave 4 entries against 5. The
        // comparison is exact: labels that differ only in letter case count as different.
        const QStringList buttons{t.editorSave(), t.editorCancel(), t.editorApply(),
                                  t.editorDelete(), t.editorAdd()};
        EXPECT_EQ(QSet<QString>(buttons.begin(), buttons.end()).size(), buttons.size())
            << locale.toStdString();
    }
}

TEST(PhotoFilterNames, EachIdentifierByItsName) {
    const EditorLocalizations& en = editor(u"en");
    const NameRow rows[] = {
        {u"vivid", u"Vivid"},
        {u"vivid_warm", u"Vivid warm"},
        {u"vivid_cool", u"Vivid cool"},
        {u"retro", u"Retro"},
        {u"warm", u"Warm"},
        {u"cool", u"Cool"},
        {u"color", u"Color"},
        {u"silver", u"Silver"},
        {u"monochrome", u"Monochrome"},
        {u"black_white", u"Black & white"},
        {u"minimal", u"Minimal"},
        {u"cinema", u"Cinema"},
        {u"instagram", u"Instagram"},
        {u"original", u"Original"},
        // Unknown identifiers, near misses included, are the original photo.
        {u"sepia", u"Original"},
        {u"", u"Original"},
        {u"Vivid", u"Original"},
        {u"vivid-warm", u"Original"},
        {u" warm", u"Original"},
    };
    expectNames(rows, [&en](const char16_t* id) { return photoFilterName(en, id); });
}

// The fallback for an unknown identifier is translated too: Czech answers Originál, not the
// English word.
TEST(PhotoFilterNames, FollowTheTableLanguage) {
    EXPECT_EQ(photoFilterName(editor(u"de"), u"black_white"), u"Schwarzweiß"_qs);
    EXPECT_EQ(photoFilterName(editor(u"cs"), u"unknown"), u"Originál"_qs);
    EXPECT_EQ(photoFilterName(editor(u"ru"), u"instagram"), u"Instagram"_qs);
    // Within one language every known filter has a name of its own.
    for (const QString& locale : supportedLocales()) {
        const EditorLocalizations& t = lookupEditorLocalizations(locale);
        // A known identifier that the lookup missed would come back with the name of the original
        // photo and leave 13 names instead of 14. To be covered, a new filter has to join both
        // this list and the expected count.
        QSet<QString> names;
        for (const char16_t* id : {u"original", u"vivid", u"vivid_warm", u"vivid_cool", u"retro",
                                   u"warm", u"cool", u"color", u"silver", u"monochrome",
                                   u"black_white", u"minimal", u"cinema", u"instagram"}) {
            names.insert(photoFilterName(t, id));
        }
        EXPECT_EQ(names.size(), 14) << locale.toStdString();
    }
}

} // namespace
} // namespace mivo::l10n
