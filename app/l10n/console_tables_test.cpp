// The admin console's and the guided tour's texts: plural counts, plain
// digits, parameters inserted unchanged and the web site's host filled in.
#include "app/l10n/booth_locale.h"
#include "app/l10n/localizations.h"
#include "app/l10n/table_rows_for_test.h"

#include <gtest/gtest.h>

namespace mivo::l10n {
namespace {

using namespace table_test;

// The rows sit on the borders between plural forms. Czech has one form for 1, another for 2 to 4
// and a third for 0 and from 5 up. 21 and 22 show that the whole number counts and not its last
// digit: 22 takes "fotek", not "fotky".
TEST(ConsoleTable, LibraryPhotoCountTakesTheLanguagesForm) {
    const PluralRow rows[] = {
        {u"en", 1, u"1 photo"},   {u"en", 0, u"0 photos"},  {u"en", 2, u"2 photos"},
        {u"cs", 1, u"1 fotka"},   {u"cs", 2, u"2 fotky"},   {u"cs", 4, u"4 fotky"},
        {u"cs", 0, u"0 fotek"},   {u"cs", 5, u"5 fotek"},   {u"cs", 21, u"21 fotek"},
        {u"cs", 22, u"22 fotek"}, {u"pl", 1, u"1 zdjęcie"}, {u"pl", 3, u"3 zdjęcia"},
        {u"pl", 5, u"5 zdjęć"},   {u"sk", 5, u"5 fotiek"},
    };
    expectCounts(rows, [](const char16_t* locale, qint64 count) {
        return lookupAppLocalizations(QString::fromUtf16(locale))
            .adminLayoutLibraryPhotoCount(count);
    });
}

TEST(ConsoleTable, ParametersAreInsertedUnchanged) {
    const AppLocalizations& en = lookupAppLocalizations(u"en"_qs);
    const AppLocalizations& cs = lookupAppLocalizations(u"cs"_qs);
    EXPECT_EQ(en.adminSessionCount(0), u"Sessions: 0"_qs);
    // Five digits show that no thousands separator is added; a locale-aware format would give
    // "12,345" in English.
    EXPECT_EQ(en.adminSessionCount(12345), u"Sessions: 12345"_qs);
    EXPECT_EQ(cs.adminSessionCount(12345), u"Počet seancí: 12345"_qs);
    // A null string inserts nothing, and the space after the colon stays.
    EXPECT_EQ(en.adminEventFolder(QString()), u"Folder: "_qs);
    EXPECT_EQ(cs.adminEventFolder(QString()), u"Složka: "_qs);
    EXPECT_EQ(en.adminDuplicateEventDefaultName(u"Wedding"_qs), u"Wedding – copy"_qs);
    EXPECT_EQ(cs.adminDuplicateEventDefaultName(u"Svatba"_qs), u"Svatba – kopie"_qs);
    EXPECT_EQ(en.adminInstalledVersion(u"1.0.22"_qs), u"Installed version: 1.0.22"_qs);
    EXPECT_EQ(en.adminLayoutLibraryApplied(u"Strip"_qs),
              u"Template “Strip” was added to the event."_qs);
    // The quotation marks belong to each language's message: English has “ ”, Czech has „ “. The
    // name between them is passed in without any.
    EXPECT_EQ(cs.adminLayoutLibraryApplied(u"Pásek"_qs), u"Šablona „Pásek“ je přidaná do akce."_qs);
}

TEST(ConsoleTable, WebHostIsFilledInEveryLanguage) {
    // QStringLiteral needs a literal, so the macro has to expand to a quoted string and not to a
    // variable.
    const QString host = QStringLiteral(MIVO_WEB_HOST);
    EXPECT_EQ(lookupAppLocalizations(u"en"_qs).adminPaymentNotReady(),
              u"Payments don't work yet. Connect a payment account on "_qs + host +
                  u" under Account."_qs);
    for (const QString& locale : supportedLocales()) {
        const AppLocalizations& t = lookupAppLocalizations(locale);
        for (const QString& text : {t.adminPaymentNotReady(), t.adminPaymentKeyRejected(),
                                    t.tutorialGalleryDownloadBody()}) {
            // The host must be present and no opening brace may remain, so a translation that lost
            // its placeholder fails the first check and one whose placeholder was not filled fails
            // the second. The text is printed to show which message it was.
            EXPECT_TRUE(text.contains(host)) << text.toStdString();
            EXPECT_FALSE(text.contains(u'{')) << text.toStdString();
        }
    }
}

TEST(TourTable, ChapterBadgeAndCounter) {
    const AppLocalizations& en = lookupAppLocalizations(u"en"_qs);
    const AppLocalizations& cs = lookupAppLocalizations(u"cs"_qs);
    // The title comes from the same table as the label, so number, separator and title are checked
    // together in one language.
    EXPECT_EQ(en.tutorialChapterLabel(2, en.tutorialChapterEvents()),
              u"Chapter 2 · Creating and editing an event"_qs);
    EXPECT_EQ(cs.tutorialChapterLabel(3, cs.tutorialChapterRunning()),
              u"Kapitola 3 · Spuštění eventu"_qs);
    for (const QString& locale : supportedLocales()) {
        const AppLocalizations& t = lookupAppLocalizations(locale);
        // The counter contains no words, so all supported locales must give exactly the same text.
        EXPECT_EQ(t.tutorialStepCounter(1, 62), u"1 / 62"_qs) << locale.toStdString();
        // Only the ending is compared, because the word for chapter differs between languages
        // while the separator and the title after it must not.
        EXPECT_TRUE(t.tutorialChapterLabel(1, t.tutorialChapterSettings())
                        .endsWith(u" · "_qs + t.tutorialChapterSettings()))
            << locale.toStdString();
    }
}

} // namespace
} // namespace mivo::l10n
