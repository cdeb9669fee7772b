// The guest screen's texts: plural forms by each language's own rules, the
// fixed pieces around them, and the ordered list of fun facts.
#include "app/l10n/booth_locale.h"
#include "app/l10n/guest_fun_facts.h"
#include "app/l10n/localizations.h"
#include "app/l10n/table_rows_for_test.h"

#include <gtest/gtest.h>

namespace mivo::l10n {
namespace {

using namespace table_test;

// The count changes more than the noun. In Czech the verb follows too: zbývá for 1, zbývají for 2
// to 4 and zbývá again from 5 on, so the sentence cannot be pieced together from a number and a
// word.
TEST(GuestTable, LowPrintsMessageTakesTheLanguagesForm) {
    // The rows above 20 tell the rules apart. At 21 Czech, Slovak and Polish keep the many-items
    // form, while Russian and Ukrainian return to the form of 1. At 22 Polish returns to the form
    // of 2, and Czech does not.
    const PluralRow rows[] = {
        {u"en", 1, u"Warning: 1 print remaining. Please notify the booth attendant."},
        {u"en", 2, u"Warning: 2 prints remaining. Please notify the booth attendant."},
        {u"cs", 1, u"Pozor, zbývá 1 výtisk. Informujte obsluhu fotokoutku."},
        {u"cs", 2, u"Pozor, zbývají 2 výtisky. Informujte obsluhu fotokoutku."},
        {u"cs", 4, u"Pozor, zbývají 4 výtisky. Informujte obsluhu fotokoutku."},
        {u"cs", 5, u"Pozor, zbývá 5 výtisků. Informujte obsluhu fotokoutku."},
        {u"cs", 21, u"Pozor, zbývá 21 výtisků. Informujte obsluhu fotokoutku."},
        {u"cs", 22, u"Pozor, zbývá 22 výtisků. Informujte obsluhu fotokoutku."},
        {u"cs", 0, u"Pozor, zbývá 0 výtisků. Informujte obsluhu fotokoutku."},
        {u"pl", 1, u"Uwaga: został 1 wydruk. Powiadom obsługę fotobudki."},
        {u"pl", 2, u"Uwaga: zostały 2 wydruki. Powiadom obsługę fotobudki."},
        {u"pl", 5, u"Uwaga: zostało 5 wydruków. Powiadom obsługę fotobudki."},
        {u"pl", 21, u"Uwaga: zostało 21 wydruków. Powiadom obsługę fotobudki."},
        {u"pl", 22, u"Uwaga: zostały 22 wydruki. Powiadom obsługę fotobudki."},
        {u"pl", 12, u"Uwaga: zostało 12 wydruków. Powiadom obsługę fotobudki."},
        {u"ru", 1, u"Внимание: остался 1 отпечаток. Сообщите оператору фотобудки."},
        {u"ru", 2, u"Внимание: осталось 2 отпечатка. Сообщите оператору фотобудки."},
        {u"ru", 5, u"Внимание: осталось 5 отпечатков. Сообщите оператору фотобудки."},
        {u"ru", 21, u"Внимание: остался 21 отпечаток. Сообщите оператору фотобудки."},
        {u"ru", 11, u"Внимание: осталось 11 отпечатков. Сообщите оператору фотобудки."},
        {u"uk", 1, u"Увага: залишився 1 відбиток. Повідомте оператора фотобудки."},
        {u"uk", 2, u"Увага: залишилося 2 відбитки. Повідомте оператора фотобудки."},
        {u"uk", 5, u"Увага: залишилося 5 відбитків. Повідомте оператора фотобудки."},
        {u"uk", 21, u"Увага: залишився 21 відбиток. Повідомте оператора фотобудки."},
        {u"uk", 24, u"Увага: залишилося 24 відбитки. Повідомте оператора фотобудки."},
        {u"sk", 3, u"Pozor, zostávajú 3 výtlačky. Informujte obsluhu fotokútika."},
        {u"sk", 21, u"Pozor, zostáva 21 výtlačkov. Informujte obsluhu fotokútika."},
        // French counts 0 with 1.
        {u"fr", 0,
         u"Attention\u00a0: il reste 0 impression. Veuillez prévenir le responsable de la cabine."},
        {u"fr", 2,
         u"Attention\u00a0: il reste 2 impressions. Veuillez prévenir le responsable de la "
         u"cabine."},
    };
    expectCounts(rows, [](const char16_t* locale, qint64 count) {
        return lookupAppLocalizations(QString::fromUtf16(locale)).guestLowPrintsMessage(count);
    });
}

// The result is the bare word without the number; the count only chooses the form. A count of 21
// gives sekund in Czech and Polish but секунда in Russian and Ukrainian.
TEST(GuestTable, CountdownUnitFollowsTheNumberShownAboveIt) {
    const PluralRow rows[] = {
        {u"en", 1, u"second"},   {u"en", 3, u"seconds"},  {u"en", 6, u"seconds"},
        {u"en", 10, u"seconds"}, {u"cs", 1, u"sekunda"},  {u"cs", 2, u"sekundy"},
        {u"cs", 3, u"sekundy"},  {u"cs", 5, u"sekund"},   {u"cs", 6, u"sekund"},
        {u"cs", 10, u"sekund"},  {u"cs", 21, u"sekund"},  {u"pl", 1, u"sekunda"},
        {u"pl", 2, u"sekundy"},  {u"pl", 5, u"sekund"},   {u"pl", 21, u"sekund"},
        {u"ru", 1, u"секунда"},  {u"ru", 2, u"секунды"},  {u"ru", 5, u"секунд"},
        {u"ru", 21, u"секунда"}, {u"uk", 1, u"секунда"},  {u"uk", 2, u"секунди"},
        {u"uk", 5, u"секунд"},   {u"uk", 21, u"секунда"},
    };
    expectCounts(rows, [](const char16_t* locale, qint64 count) {
        return lookupAppLocalizations(QString::fromUtf16(locale)).guestCountdownSecondsUnit(count);
    });
}

TEST(GuestTable, ParametersAreInsertedVerbatim) {
    const AppLocalizations& en = lookupAppLocalizations(u"en"_qs);
    const AppLocalizations& cs = lookupAppLocalizations(u"cs"_qs);
    // Numbers go in as plain digits, so 1000 gains no separator in either language.
    EXPECT_EQ(en.guestPrepaidAttempts(1000), u"Attempts: 1000"_qs);
    EXPECT_EQ(cs.guestPrepaidAttempts(1000), u"Počet pokusů: 1000"_qs);
    EXPECT_EQ(en.guestPrepaidRetakeBody(2), u"This photo will be discarded. Attempts left: 2."_qs);
    EXPECT_EQ(cs.guestPrepaidRetakesLeft(3), u"zbývá 3"_qs);
    // The spaces around the style name survive inside the quotation marks, so nothing is trimmed.
    // The marks belong to the translation, “ ” in English and „ “ in Czech, and the caller passes
    // the name without them.
    EXPECT_EQ(en.guestAiStyleTitle(u" Pop art "_qs),
              u"Transforming your photo into “ Pop art ”…"_qs);
    EXPECT_EQ(cs.guestAiStyleTitle(u"Komiks"_qs), u"Měníme fotku do stylu „Komiks“…"_qs);
    // Braces mark placeholders in ICU-style message patterns. The ones in this argument must come
    // out as they went in, which shows that inserted text is not read as a pattern again.
    EXPECT_EQ(
        en.guestEmailSentBody(u"a{b}@x.cz"_qs),
        u"We sent them to a{b}@x.cz. If nothing arrives within a few minutes, check your spam folder."_qs);
}

// The getters are written out a second time here, apart from the array in guestAiFunFacts, so an
// entry swapped or repeated there fails the comparison.
TEST(GuestTable, EveryLanguageHasEighteenDistinctFunFacts) {
    for (const QString& locale : supportedLocales()) {
        const AppLocalizations& t = lookupAppLocalizations(locale);
        const QStringList facts = guestAiFunFacts(t);
        // The facts the overlay rotates through, in the keys' order.
        const QStringList keys = {
            t.guestAiFunFact1(),  t.guestAiFunFact2(),  t.guestAiFunFact3(),  t.guestAiFunFact4(),
            t.guestAiFunFact5(),  t.guestAiFunFact6(),  t.guestAiFunFact7(),  t.guestAiFunFact8(),
            t.guestAiFunFact9(),  t.guestAiFunFact10(), t.guestAiFunFact11(), t.guestAiFunFact12(),
            t.guestAiFunFact13(), t.guestAiFunFact14(), t.guestAiFunFact15(), t.guestAiFunFact16(),
            t.guestAiFunFact17(), t.guestAiFunFact18(),
        };
        EXPECT_EQ(facts, keys) << locale.toStdString();
        // Two facts translated alike would leave 17 entries in the set.
        EXPECT_EQ(QSet<QString>(facts.begin(), facts.end()).size(), 18) << locale.toStdString();
        // One blank fact would still be distinct from the others, so the set cannot catch it;
        // trimming makes a text of spaces alone count as empty.
        for (const QString& fact : facts) {
            EXPECT_FALSE(fact.trimmed().isEmpty()) << locale.toStdString();
        }
    }
}

} // namespace
} // namespace mivo::l10n
