// The hardware texts of the application table: the event summary's choices,
// the formatted print counter and the camera checklists.
#include "app/l10n/booth_locale.h"
#include "app/l10n/camera_checklists.h"
#include "app/l10n/localizations.h"

#include <QSet>
#include <QVariant>
#include <gtest/gtest.h>

namespace mivo::l10n {
namespace {

const AppLocalizations& table(const char16_t* locale) {
    return lookupAppLocalizations(locale);
}

// One call of hwEventSummary: printing and qr are the two choices as passed in, and expected is
// the complete line. The numbers are not in the row because the rows share the same four.
struct SummaryRow {
    const char16_t* locale;
    const char16_t* printing;
    const char16_t* qr;
    const char16_t* expected;
};

TEST(HardwareTable, EventSummaryChoosesOnAndOtherInEachLanguage) {
    const SummaryRow rows[] = {
        {u"en", u"on", u"off", u"Countdown: 3s · Auto: 1 · Extra: 1-5 · printing on · QR off"},
        {u"en", u"off", u"on", u"Countdown: 3s · Auto: 1 · Extra: 1-5 · printing off · QR on"},
        // Anything but "on", an empty text and other letter cases included, is off.
        {u"en", u"", u"ON", u"Countdown: 3s · Auto: 1 · Extra: 1-5 · printing off · QR off"},
        {u"cs", u"on", u"off", u"Odpočet: 3 s · Auto: 1 · Extra: 1-5 · tisk zapnutý · QR vypnutý"},
        {u"cs", u"yes", u"on", u"Odpočet: 3 s · Auto: 1 · Extra: 1-5 · tisk vypnutý · QR zapnutý"},
        {u"de", u"on", u"off", u"Countdown: 3 s · Auto: 1 · Extra: 1-5 · Druck an · QR aus"},
        {u"es", u"on", u"off",
         u"Cuenta atrás: 3 s · Auto: 1 · Extra: 1-5 · impresión activada · QR desactivado"},
        {u"fr", u"off", u"on",
         u"Compte à rebours\u00a0: 3 s · Auto\u00a0: 1 · Extra\u00a0: 1-5 · impression désactivée "
         u"· "
         u"QR activé"},
        {u"pl", u"on", u"on",
         u"Odliczanie: 3 s · Auto: 1 · Dodatkowe: 1-5 · druk włączony · QR włączony"},
        {u"ru", u"on", u"off", u"Отсчёт: 3 с · Авто: 1 · Доп.: 1-5 · печать вкл. · QR выкл."},
        {u"sk", u"off", u"off", u"Odpočet: 3 s · Auto: 1 · Extra: 1-5 · tlač vypnutá · QR vypnutý"},
        {u"uk", u"on", u"off", u"Відлік: 3 с · Авто: 1 · Додатково: 1-5 · друк увімк. · QR вимк."},
    };
    for (const SummaryRow& row : rows) {
        // The first argument is the countdown and the second the number after Auto. The third and
        // fourth are the bounds of the extra range, which the line joins with a hyphen to 1-5.
        EXPECT_EQ(table(row.locale)
                      .hwEventSummary(3, 1, 1, 5, QString::fromUtf16(row.printing),
                                      QString::fromUtf16(row.qr)),
                  QString::fromUtf16(row.expected))
            << QString::fromUtf16(row.locale).toStdString();
    }
    // The counts are plain digits in every language, and each choice changes the text.
    for (const QString& locale : supportedLocales()) {
        const AppLocalizations& t = lookupAppLocalizations(locale);
        // A lower bound of 0 is still printed, so the range reads 0-10 and is not shortened to 10.
        const QString on = t.hwEventSummary(12345, 2, 0, 10, u"on"_qs, u"on"_qs);
        EXPECT_TRUE(on.contains(u"12345"_qs)) << on.toStdString();
        EXPECT_TRUE(on.contains(u"0-10"_qs)) << on.toStdString();
        // One choice is flipped at a time with the rest equal, so a translation that ignored
        // either of them would give the same line twice and fail.
        EXPECT_NE(on, t.hwEventSummary(12345, 2, 0, 10, u"off"_qs, u"on"_qs));
        EXPECT_NE(on, t.hwEventSummary(12345, 2, 0, 10, u"on"_qs, u"off"_qs));
    }
}

// Both texts hold the same count, first alone and then after the media name. They are written out
// in full since the second is not always the first with a prefix: Spanish starts with Impresiones
// alone but writes impresiones after the middle dot.
struct PrintsRow {
    const char16_t* locale;
    const char16_t* lifetime;
    const char16_t* withMedia;
};

TEST(HardwareTable, LifetimePrintsAreGroupedByTheLanguage) {
    // The no-break separators are written as escapes because they look like ordinary spaces:
    // French groups with the narrow U+202F, while Czech, Polish, Russian, Slovak and Ukrainian use
    // U+00A0. German and Spanish take a dot and English a comma.
    const PrintsRow rows[] = {
        {u"en", u"12,345 prints in total", u"4x6 media · 12,345 prints in total"},
        {u"cs", u"celkem vytištěno 12\u00a0345", u"Médium 4x6 · celkem vytištěno 12\u00a0345"},
        {u"de", u"Drucke insgesamt: 12.345", u"Medium 4x6 · Drucke insgesamt: 12.345"},
        {u"es", u"Impresiones en total: 12.345", u"Soporte 4x6 · impresiones en total: 12.345"},
        {u"fr", u"Tirages au total\u00a0: 12\u202f345",
         u"Support 4x6 · tirages au total\u00a0: 12\u202f345"},
        {u"pl", u"łącznie wydrukowano 12\u00a0345",
         u"Nośnik 4x6 · łącznie wydrukowano 12\u00a0345"},
        {u"ru", u"всего напечатано 12\u00a0345", u"Носитель 4x6 · всего напечатано 12\u00a0345"},
        {u"sk", u"celkovo vytlačené 12\u00a0345", u"Médium 4x6 · celkovo vytlačené 12\u00a0345"},
        {u"uk", u"усього надруковано 12\u00a0345", u"Носій 4x6 · усього надруковано 12\u00a0345"},
    };
    for (const PrintsRow& row : rows) {
        const AppLocalizations& t = table(row.locale);
        EXPECT_EQ(t.hwLifetimePrintsLine(12345), QString::fromUtf16(row.lifetime))
            << QString::fromUtf16(row.locale).toStdString();
        EXPECT_EQ(t.hwMediaAndLifetimeLine(u"4x6"_qs, 12345), QString::fromUtf16(row.withMedia))
            << QString::fromUtf16(row.locale).toStdString();
    }
    // Below a thousand there is no group to separate.
    EXPECT_EQ(table(u"en").hwLifetimePrintsLine(7), u"7 prints in total"_qs);
    EXPECT_EQ(table(u"en").hwMediaLine(u"PC"_qs), u"PC media"_qs);
    EXPECT_EQ(table(u"cs").hwMediaLine(u"PC"_qs), u"Médium PC"_qs);
}

TEST(HardwareTable, StatusLinesShowTheirValue) {
    // The value comes as a QVariant, so these status lines accept a text as well as a number; 42
    // is written as its digits further down.
    EXPECT_EQ(table(u"en").hwCameraLine(QVariant(u"Canon EOS R50"_qs)),
              u"Camera: Canon EOS R50"_qs);
    EXPECT_EQ(table(u"cs").hwPrinterStatusLine(QVariant(u"Tiskárna je připravená."_qs)),
              u"Stav tiskárny: Tiskárna je připravená."_qs);
    EXPECT_EQ(table(u"en").hwPrinterLine(QVariant(42)), u"Printer: 42"_qs);
    EXPECT_EQ(table(u"cs").hwPrinterNotInstalled(u"DNP DS620"_qs),
              u"Vybraná tiskárna „DNP DS620“ není nainstalovaná."_qs);
    EXPECT_EQ(table(u"en").hwPrinterNotInstalled(u"DNP DS620"_qs),
              u"The selected printer “DNP DS620” is not installed."_qs);
    // An empty detail leaves the label and its trailing space in place; the message is not
    // shortened.
    EXPECT_EQ(table(u"en").hwCameraUsbResetFailed(QString()),
              u"The camera USB reset failed. Details: "_qs);
    EXPECT_EQ(table(u"cs").hwActiveDriverLine(u"Mivobox (libusbK)"_qs),
              u"Aktivní ovladač: Mivobox (libusbK)"_qs);
}

// Two separate texts that must stay equal: a change to one has to be made to the other in the same
// language.
TEST(HardwareTable, BothConnectFirstTextsReadAlike) {
    for (const QString& locale : supportedLocales()) {
        const AppLocalizations& t = lookupAppLocalizations(locale);
        EXPECT_EQ(t.hwConnectCameraBeforePreview(), t.hwConnectCameraBeforeCapture())
            << locale.toStdString();
    }
}

TEST(CameraChecklists, EachVendorInItsOrder) {
    const AppLocalizations& en = table(u"en");
    const QStringList canon = cameraChecklist(en, CameraChecklistVendor::canon);
    // ASSERT ends the test on a wrong size, so the index reads below stay within the list.
    ASSERT_EQ(canon.size(), 9);
    EXPECT_EQ(canon.first(), en.hwCameraCheckMode());
    EXPECT_EQ(canon.at(1), en.hwCanonCheckAutofocus());
    const QStringList nikon = cameraChecklist(en, CameraChecklistVendor::nikon);
    // Nikon has four steps before the shared part and Canon has two: 11 less 4 and 9 less 2 both
    // leave the seven steps that are compared below.
    ASSERT_EQ(nikon.size(), 11);
    EXPECT_EQ(nikon.first(), en.hwNikonCheckUsbMode());
    EXPECT_EQ(nikon.at(1), en.hwCameraCheckMode());
    EXPECT_EQ(nikon.at(3), en.hwNikonCheckMemoryCard());
    const QStringList sony = cameraChecklist(en, CameraChecklistVendor::sony);
    ASSERT_EQ(sony.size(), 8);
    EXPECT_EQ(sony.first(), u"Set USB Connection Mode to Remote Shoot (PC Remote)."_qs);
    EXPECT_EQ(sony.at(6), en.hwSonyCheckPower());
    // The Canon and Nikon lists share their common steps in the same order.
    EXPECT_EQ(canon.mid(2), nikon.mid(4));
    for (const QStringList& list : {canon, nikon, sony}) {
        // Resetting USB has to stay the last step; a step appended after it fails here.
        EXPECT_EQ(list.last(), en.hwCameraCheckResetUsb());
        EXPECT_EQ(QSet<QString>(list.begin(), list.end()).size(), list.size());
    }
}

TEST(CameraChecklists, FollowTheTableLanguage) {
    for (const QString& locale : supportedLocales()) {
        const AppLocalizations& t = lookupAppLocalizations(locale);
        for (CameraChecklistVendor vendor :
             {CameraChecklistVendor::canon, CameraChecklistVendor::sony,
              CameraChecklistVendor::nikon}) {
            // Two different steps translated with the same words would shrink the set, which the
            // English check above cannot notice for the other languages.
            const QStringList items = cameraChecklist(t, vendor);
            EXPECT_EQ(items.last(), t.hwCameraCheckResetUsb()) << locale.toStdString();
            EXPECT_EQ(QSet<QString>(items.begin(), items.end()).size(), items.size())
                << locale.toStdString();
        }
    }
    // A literal text at a fixed index checks position and language together: index 5 is the sixth
    // Czech step.
    EXPECT_EQ(cameraChecklist(table(u"cs"), CameraChecklistVendor::canon).at(5),
              u"Sundejte krytku objektivu."_qs);
}

} // namespace
} // namespace mivo::l10n
