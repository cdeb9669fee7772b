/*
 * Checks price texts over a table of locales and amounts. The whole text is compared, so an
 * ordinary space in place of the no-break space U+00A0 fails.
 */
#include "app/payments/payment_price_text.h"

#include <gtest/gtest.h>

namespace mivo::payments {
namespace {

// The amount is in hundredths of a crown: 1999 is expected as 19.99, and 1 as 0,01 in Czech.
struct PriceTextCase {
    const char16_t* locale;
    std::int64_t amountMinor;
    const char16_t* expected;
};

// The locale's own currency layout (symbol side, no-break spaces, separators) with our symbol.
TEST(PaymentPriceTextTest, FormatsInTheLocaleWithTheCrownSymbol) {
    const PriceTextCase cases[] = {
        {u"cs", 5000, u"50\u00a0Kč"},           {u"cs", 1250, u"12,50\u00a0Kč"},
        {u"cs", 100000, u"1\u00a0000\u00a0Kč"}, {u"cs", 1, u"0,01\u00a0Kč"},
        {u"cs_CZ", 5000, u"50\u00a0Kč"},        {u"en", 5000, u"CZK\u00a050"},
        {u"en", 1250, u"CZK\u00a012.50"},       {u"en", 100000, u"CZK\u00a01,000"},
        {u"en_US", 1999, u"CZK\u00a019.99"},    {u"sk", 1250, u"12,50\u00a0CZK"},
        {u"de", 100000, u"1.000\u00a0CZK"},
    };
    for (const PriceTextCase& c : cases) {
        // The failure message names the locale and amount, since all cases share this line.
        EXPECT_EQ(paymentPriceText(QStringView(c.locale), c.amountMinor),
                  QString::fromUtf16(c.expected))
            << QString::fromUtf16(c.locale).toStdString() << " " << c.amountMinor;
    }
}

} // namespace
} // namespace mivo::payments
