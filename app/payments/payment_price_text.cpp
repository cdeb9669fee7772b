/*
 * Formats an amount in minor units as a price text in a locale's own currency layout, with a crown
 * symbol chosen by language. ICU supplies the pattern and separators, and the symbol and number of
 * decimals are then overridden. If ICU fails at either check, a plain text is built from the same
 * symbol and decimals.
 */
#include "app/payments/payment_price_text.h"

#include "app/l10n/booth_locale.h"
#include "app/l10n/booth_locale_scope.h"

#include <memory>
#include <unicode/dcfmtsym.h>
#include <unicode/decimfmt.h>
#include <unicode/locid.h>
#include <unicode/numfmt.h>

namespace mivo::payments {
namespace {

// Both sides hold UTF-16, so the units are copied as they are, and the result outlives the ICU
// text.
QString fromIcu(const icu::UnicodeString& text) {
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// Plain digits with the symbol after them, should ICU have no currency format.
QString plainText(std::int64_t amountMinor, int decimals, const QString& symbol) {
    return QString::number(static_cast<double>(amountMinor) / 100.0, 'f', decimals) + u' ' + symbol;
}

} // namespace

QString paymentPriceText(QStringView localeName, std::int64_t amountMinor) {
    const bool czech = l10n::languageCodeOf(localeName).compare(u"cs", Qt::CaseInsensitive) == 0;
    const QString symbol = czech ? QStringLiteral(u"Kč") : QStringLiteral(u"CZK");
    // 5000 leaves no remainder and shows as 50; 1250 leaves 50 and shows as 12.50.
    const int decimals = amountMinor % 100 == 0 ? 0 : 2;

    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale(localeName.toString().toStdString().c_str());
    std::unique_ptr<icu::NumberFormat> format(
        icu::NumberFormat::createCurrencyInstance(locale, status));
    // The factory returns the base type, but symbols can be set on a DecimalFormat alone.
    auto* decimal = dynamic_cast<icu::DecimalFormat*>(format.get());
    if (U_FAILURE(status) || decimal == nullptr) {
        return plainText(amountMinor, decimals, symbol);
    }
    // The locale's pattern and its spacing between symbol and digits, with our own symbol.
    decimal->setCurrency(u"CZK", status);
    // The format gives out its symbols read-only, so a copy is changed and set back.
    icu::DecimalFormatSymbols symbols(*decimal->getDecimalFormatSymbols());
    symbols.setSymbol(icu::DecimalFormatSymbols::kCurrencySymbol,
                      icu::UnicodeString(reinterpret_cast<const char16_t*>(symbol.utf16()),
                                         static_cast<int32_t>(symbol.size())));
    decimal->setDecimalFormatSymbols(symbols);
    // Equal limits fix the count: 12.5 is padded to 12.50.
    decimal->setMinimumFractionDigits(decimals);
    decimal->setMaximumFractionDigits(decimals);
    if (U_FAILURE(status)) {
        return plainText(amountMinor, decimals, symbol);
    }
    icu::UnicodeString text;
    decimal->format(static_cast<double>(amountMinor) / 100.0, text);
    return fromIcu(text);
}

QString paymentPriceText(const l10n::BoothLocaleScope& screen, std::int64_t amountMinor) {
    return paymentPriceText(screen.locale(), amountMinor);
}

} // namespace mivo::payments
