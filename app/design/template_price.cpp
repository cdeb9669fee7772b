/*
 * Converts template prices between typed text, display text, JSON values and whole minor units.
 * Typed text and JSON pass the same inclusive bounds check, while formatting takes any amount. The
 * functions keep no state between calls apart from one compiled pattern.
 */
#include "app/design/template_price.h"

#include "app/l10n/editor_localizations.h"

#include <QRegularExpression>
#include <cmath>

namespace mivo::design {
namespace {

bool withinBounds(std::int64_t minor) {
    return minor >= templatePriceMinMinor && minor <= templatePriceMaxMinor;
}

} // namespace

ParsedTemplatePrice parseTemplatePrice(QStringView text) {
    QString compact;
    compact.reserve(text.size());
    for (QChar c : text) {
        // QChar::isSpace covers U+00A0 and U+202F, which number formatting
        // and pasted amounts bring along.
        if (!c.isSpace()) {
            compact.append(c);
        }
    }
    if (compact.toLower().endsWith(u"kč")) {
        // Chops the original text, not the lowered copy. One suffix goes, so "15kčkč" is still
        // invalid.
        compact.chop(2);
    }
    if (compact.isEmpty()) {
        return {};
    }
    // The whole text must match, and [0-9] keeps out the digits of other scripts.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(u"([0-9]+)(?:[.,]([0-9]{1,2}))?"));
    const QRegularExpressionMatch match = pattern.match(compact);
    if (!match.hasMatch()) {
        return {TemplatePriceError::invalid, std::nullopt};
    }
    const QString whole = match.captured(1);
    // Caps the length before the conversion, so the sum below cannot overflow. Leading zeros
    // count: "00000015" is out of range.
    if (whole.size() > 7) {
        return {TemplatePriceError::outOfRange, std::nullopt};
    }
    QString decimals = match.captured(2);
    // Pads on the right, as "49,5" means 50 hundredths: 49 * 100 + 50 = 4950.
    while (decimals.size() < 2) {
        decimals.append(u'0');
    }
    const std::int64_t minor = whole.toLongLong() * 100 + decimals.toLongLong();
    if (!withinBounds(minor)) {
        return {TemplatePriceError::outOfRange, std::nullopt};
    }
    return {std::nullopt, minor};
}

QString formatTemplatePrice(std::int64_t minorUnits) {
    // Worked on the magnitude so that a negative amount reads as the negative
    // of its positive form ("-15,05"), not with a remainder counted upward.
    const bool negative = minorUnits < 0;
    // Negated as unsigned, because the smallest int64 has no positive counterpart.
    const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(minorUnits)
                                             : static_cast<std::uint64_t>(minorUnits);
    QString text = negative ? QStringLiteral("-") : QString();
    text += QString::number(magnitude / 100);
    const std::uint64_t cents = magnitude % 100;
    if (cents != 0) {
        text += u',' + QStringLiteral("%1").arg(cents, 2, 10, QLatin1Char('0'));
    }
    return text;
}

std::optional<std::int64_t> templatePriceMinorOrNull(const Json& value) {
    if (value.is_number_integer()) {
        const std::int64_t minor = json::truncateToInteger(value);
        return withinBounds(minor) ? std::optional(minor) : std::nullopt;
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // Infinity and NaN are ruled out before the fraction test.
        if (!std::isfinite(number) || std::trunc(number) != number) {
            return std::nullopt;
        }
        // Compared as doubles before the cast, since casting a double such as 1e300 to an integer
        // is undefined.
        if (number < static_cast<double>(templatePriceMinMinor) ||
            number > static_cast<double>(templatePriceMaxMinor)) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(number);
    }
    return std::nullopt;
}

QString templatePriceErrorText(TemplatePriceError error, const l10n::EditorLocalizations& texts) {
    switch (error) {
    case TemplatePriceError::outOfRange:
        return texts.templatePriceOutOfRange();
    case TemplatePriceError::invalid:
        break;
    }
    return texts.templatePriceInvalid();
}

} // namespace mivo::design
