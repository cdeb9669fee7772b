#pragma once

#include "app/design/json.h"

#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>

namespace mivo::l10n {
class EditorLocalizations;
}

namespace mivo::design {

// Prices of layouts and of the QR payment: Czech crowns as whole minor units
// (hundredths), 15.00 to 1000.00 both included.
inline constexpr std::int64_t templatePriceMinMinor = 1500;
inline constexpr std::int64_t templatePriceMaxMinor = 100000;

enum class TemplatePriceError {
    invalid,    // the text is no price
    outOfRange, // a price outside the bounds
};

struct ParsedTemplatePrice {
    std::optional<TemplatePriceError> error;
    std::optional<std::int64_t> minorUnits;
};

// What the operator typed: white space (no-break spaces included) is ignored,
// a trailing "Kč" in any case is dropped, then digits with at most two
// decimals after "." or ",". An empty entry is no price and no error.
ParsedTemplatePrice parseTemplatePrice(QStringView text);

// "15", "15,50", "1000": the whole crowns, and the hundredths after a comma
// when there are any.
QString formatTemplatePrice(std::int64_t minorUnits);

// A price read from JSON: an integer, or a floating number without a
// fractional part, within the bounds; anything else is none.
std::optional<std::int64_t> templatePriceMinorOrNull(const Json& value);

// The price field's message for an error.
QString templatePriceErrorText(TemplatePriceError error, const l10n::EditorLocalizations& texts);

} // namespace mivo::design
