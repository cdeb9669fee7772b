// The generated application table: plural forms, fixed pieces around them and
// the texts that are the same in every language.
#include "app/l10n/booth_locale.h"
#include "app/l10n/localizations.h"
#include "app/l10n/table_rows_for_test.h"

#include <gtest/gtest.h>

namespace mivo::l10n {
namespace {

using namespace table_test;

// Takes the plain literals of the test rows and turns them into the string the lookup expects.
const AppLocalizations& table(const char16_t* locale) {
    return lookupAppLocalizations(locale);
}

TEST(AppTable, PrintsRemaining) {
    // The counts sit on the borders between plural forms. Czech has one form for 1, one for 2 to 4
    // and one for the rest, 0 included. Polish and Russian go by the last digits: 22 takes the
    // form of 2, and 21 in Russian that of 1, while 11 does not. French treats 0 like 1, English
    // does not.
    const PluralRow rows[] = {
        {u"cs", 1, u"Zbývá 1 výtisk"},
        {u"cs", 2, u"Zbývají 2 výtisky"},
        {u"cs", 3, u"Zbývají 3 výtisky"},
        {u"cs", 4, u"Zbývají 4 výtisky"},
        {u"cs", 0, u"Zbývá 0 výtisků"},
        {u"cs", 5, u"Zbývá 5 výtisků"},
        {u"en", 1, u"1 print remaining"},
        {u"en", 0, u"0 prints remaining"},
        {u"en", 2, u"2 prints remaining"},
        {u"pl", 1, u"Pozostał 1 wydruk"},
        {u"pl", 22, u"Pozostały 22 wydruki"},
        {u"pl", 25, u"Pozostało 25 wydruków"},
        {u"ru", 21, u"Остался 21 отпечаток"},
        {u"ru", 3, u"Осталось 3 отпечатка"},
        {u"ru", 11, u"Осталось 11 отпечатков"},
        {u"fr", 0, u"0 impression restante"},
        {u"fr", 1, u"1 impression restante"},
        {u"fr", 2, u"2 impressions restantes"},
        // Counts are plain digits, never grouped.
        {u"en", 12345, u"12345 prints remaining"},
    };
    // The rows hold the locale, the count and the whole expected text, so a wrong form and a wrong
    // word around it both fail.
    expectCounts(rows, [](const char16_t* locale, qint64 count) {
        return table(locale).printsRemaining(count);
    });
}

TEST(AppTable, PhotosWaitingForUpload) {
    // The verb changes along with the noun: in Czech 4 takes "čekají" but 21 takes "čeká". 21 also
    // shows that Czech looks at the whole number and not at its last digit, unlike Russian above.
    const PluralRow rows[] = {
        {u"cs", 1, u"1 fotka čeká na upload."},
        {u"cs", 4, u"4 fotky čekají na upload."},
        {u"cs", 21, u"21 fotek čeká na upload."},
        {u"en", 1, u"1 photo is waiting to upload."},
        {u"en", 7, u"7 photos are waiting to upload."},
        {u"pl", 2, u"2 zdjęcia czekają na przesłanie."},
        {u"pl", 5, u"5 zdjęć czeka na przesłanie."},
        {u"pl", 1, u"1 zdjęcie czeka na przesłanie."},
    };
    expectCounts(rows, [](const char16_t* locale, qint64 count) {
        return table(locale).photosWaitingForUpload(count);
    });
}

// Just the middle of this sentence depends on the count. The exact texts check that the opening
// and the full stop are joined to each form with the right spaces.
TEST(AppTable, SyncPartialItemsWaitingKeepsItsFixedPieces) {
    EXPECT_EQ(table(u"en").syncPartialItemsWaiting(1),
              u"Some are uploaded, 1 item is still waiting."_qs);
    EXPECT_EQ(table(u"en").syncPartialItemsWaiting(3),
              u"Some are uploaded, 3 items are still waiting."_qs);
    EXPECT_EQ(table(u"cs").syncPartialItemsWaiting(1), u"Něco je nahrané, 1 položka čeká."_qs);
    EXPECT_EQ(table(u"cs").syncPartialItemsWaiting(2), u"Něco je nahrané, 2 položky čekají."_qs);
    EXPECT_EQ(table(u"cs").syncPartialItemsWaiting(5), u"Něco je nahrané, 5 položek čeká."_qs);
    // For languages without exact texts here, two things are checked that hold whatever the
    // wording: the sentence is closed, and the number appears in it as plain digits. A plural form
    // that left out its number, for instance for 1, would fail.
    for (const QString& locale : supportedLocales()) {
        for (qint64 count : {0, 1, 2, 5, 21}) {
            const QString text = lookupAppLocalizations(locale).syncPartialItemsWaiting(count);
            EXPECT_TRUE(text.endsWith(u'.')) << text.toStdString();
            EXPECT_TRUE(text.contains(QString::number(count))) << text.toStdString();
        }
    }
}

// Product and driver names must not be translated, so each supported language is compared with the
// same literal.
TEST(AppTable, DriverNamesAreTheSameInEveryLanguage) {
    for (const QString& locale : supportedLocales()) {
        const AppLocalizations& t = lookupAppLocalizations(locale);
        EXPECT_EQ(t.cameraDriverMivobox(), u"Mivobox (libusbK)"_qs);
        EXPECT_EQ(t.cameraDriverSony(), u"Sony Remote Control (libusbK)"_qs);
    }
}

TEST(AppTable, ParameterTextsAreInsertedUnchanged) {
    // The space and the slash in the path have to come through as they are, with no quoting or
    // encoding.
    EXPECT_EQ(table(u"cs").svcEventAssetUnavailable(u"assets/bg 1.png"_qs),
              u"Grafický podklad eventu není dostupný: assets/bg 1.png"_qs);
    // The status code is handed over as text and placed inside brackets that belong to the
    // translation.
    EXPECT_EQ(table(u"en").svcEventAssetDownloadFailed(u"404"_qs),
              u"Couldn't download the event's graphics (404)."_qs);
    EXPECT_EQ(table(u"cs").svcEventAssetDownloadFailed(u"503"_qs),
              u"Stažení grafického podkladu selhalo (503)."_qs);
}

TEST(AppTable, UpdateTextsCarryTheVersion) {
    EXPECT_EQ(table(u"en").uiUpdateUpToDate(u"1.0.22"_qs),
              u"You're on the latest version (1.0.22)."_qs);
    EXPECT_EQ(table(u"cs").uiUpdateUpToDate(u"1.0.22"_qs),
              u"Je nainstalovaná nejnovější verze (1.0.22)."_qs);
    EXPECT_EQ(table(u"cs").uiUpdateAvailableBody(u"2.1.0"_qs),
              u"Mivobox 2.1.0 je připravený k instalaci."_qs);
    // The number is a count this time, yet it is printed without a thousands separator, where
    // English formatting would give 1,000.
    EXPECT_EQ(table(u"en").uiPrintCopiesMaximum(1000), u"Maximum: 1000"_qs);
}

TEST(AppTable, SignInTexts) {
    // With nothing to insert, the text before the parameter stays whole, including the space after
    // the colon.
    EXPECT_EQ(table(u"en").authSignInFailed(QString()), u"Sign-in failed: "_qs);
    EXPECT_EQ(table(u"cs").authSignUpFailed(u"HTTP 400"_qs), u"Registrace selhala: HTTP 400"_qs);
    // The headline is one text with a line break inside, and splitting it shows which words belong
    // to which line.
    EXPECT_EQ(table(u"en").authWelcomeHeadline().split(u'\n'),
              QStringList({u"Welcome to Mivobox."_qs, u"Let's get set up for the event!"_qs}));
    for (const QString& locale : supportedLocales()) {
        const AppLocalizations& t = lookupAppLocalizations(locale);
        // Exactly one break means two lines in each language; a translation with none or with two
        // would change the height of the headline.
        EXPECT_EQ(t.authWelcomeHeadline().count(u'\n'), 1) << locale.toStdString();
        // The support address is a build setting, the same in every language,
        // and closes the text with a full stop.
        const QString notAllowed = t.authErrorOperationNotAllowed();
        EXPECT_TRUE(notAllowed.endsWith(QStringLiteral(MIVO_SUPPORT_EMAIL) + u'.'))
            << notAllowed.toStdString();
        // A brace left in the text would mean that a placeholder was not filled in and would be
        // shown to the user.
        EXPECT_FALSE(notAllowed.contains(u'{')) << notAllowed.toStdString();
    }
    // The address is joined from the build setting here too, so the test holds for a build with
    // another address.
    EXPECT_EQ(table(u"en").authErrorOperationNotAllowed(),
              u"E-mail registration is switched off. Write to us at "_qs +
                  QStringLiteral(MIVO_SUPPORT_EMAIL) + u'.');
}

TEST(AppTable, PriceLabelsPutThePriceFirst) {
    // The price arrives already formatted, currency included, and each language adds its own unit
    // behind it.
    EXPECT_EQ(table(u"cs").paymentPriceEach(u"50 Kč"_qs), u"50 Kč/ks"_qs);
    EXPECT_EQ(table(u"cs").paymentPricePerPair(u"50 Kč"_qs), u"50 Kč/2 ks"_qs);
    EXPECT_EQ(table(u"en").paymentPriceEach(u"CZK 50"_qs), u"CZK 50 each"_qs);
    EXPECT_EQ(table(u"en").paymentPricePerPair(u"CZK 50"_qs), u"CZK 50 per 2"_qs);
    // The two labels are handed out as function values: the result view picks one.
    using PriceLabel = QString (AppLocalizations::*)(const QString&) const;
    // Calling through member pointers checks that both labels share one signature and can be
    // swapped for each other. The made-up price "<99>" will not occur in a translation by chance,
    // and its angle brackets show that the text is not escaped as markup.
    for (const QString& locale : supportedLocales()) {
        const AppLocalizations& t = lookupAppLocalizations(locale);
        for (PriceLabel label :
             {&AppLocalizations::paymentPriceEach, &AppLocalizations::paymentPricePerPair}) {
            const QString text = (t.*label)(u"<99>"_qs);
            EXPECT_TRUE(text.startsWith(u"<99>"_qs)) << text.toStdString();
        }
    }
}

TEST(AppTable, PaymentCountsAreNeitherPluralNorGrouped) {
    // These texts are worded to fit any number, so the count is put in without choosing a form.
    // That is why the English text for 1 reads "1 printed copies"; expecting a singular here would
    // be wrong. The 1000 shows again that digits are not grouped.
    EXPECT_EQ(table(u"en").paymentIncludedPrints(1000), u"Included printed copies: 1000"_qs);
    EXPECT_EQ(table(u"cs").paymentIncludedPrints(1000), u"V ceně je počet výtisků: 1000"_qs);
    EXPECT_EQ(table(u"en").paymentPrintCopies(1), u"1 printed copies"_qs);
    EXPECT_EQ(table(u"cs").paymentPrintCopies(1), u"Počet výtisků: 1"_qs);
    // The port's path and the formatted amount are inserted as they come, like the parameters
    // above.
    EXPECT_EQ(table(u"cs").paymentTerminalFound(u"/dev/ttyUSB0"_qs),
              u"Terminál nalezen (/dev/ttyUSB0)"_qs);
    EXPECT_EQ(table(u"cs").stripePayTitle(u"120 Kč"_qs), u"Naskenujte a zaplaťte 120 Kč"_qs);
}

} // namespace
} // namespace mivo::l10n
