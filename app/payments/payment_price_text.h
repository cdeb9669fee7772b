#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>

namespace mivo::l10n {
class BoothLocaleScope;
}

namespace mivo::payments {

// The one money formatter of the guest and payment screens: the amount (minor units of Czech
// crowns) in the locale's currency format, with "Kč" as the symbol when the locale's language is
// Czech and "CZK" in every other, two decimals when the amount is not a whole number of crowns
// and none otherwise. localeName is a locale text such as "cs" or "en_US". Never fails.
QString paymentPriceText(QStringView localeName, std::int64_t amountMinor);

// The same in the locale the screen was last built with.
QString paymentPriceText(const l10n::BoothLocaleScope& screen, std::int64_t amountMinor);

} // namespace mivo::payments
