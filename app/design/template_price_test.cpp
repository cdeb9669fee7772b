/*
 * Checks price parsing, formatting, JSON reading and the error messages with tables of inputs and
 * expected results. Parsing and formatting are also run against each other, so a change to one
 * that the other does not follow shows up. The message test looks the texts up in the real English
 * and Czech localizations.
 */
#include "app/design/template_price.h"
#include "app/l10n/localizations.h"

#include <gtest/gtest.h>

namespace mivo::design {
namespace {

TEST(TemplatePrice, ParsesWhatTheOperatorTypes) {
    struct Case {
        const char16_t* text;
        std::optional<TemplatePriceError> error;
        std::optional<std::int64_t> minor;
    };
    using enum TemplatePriceError;
    // Each row expects an error, an amount or, for an empty entry, neither. "15\n" passes because
    // white space is dropped before matching, and "00000015" fails on its eight digits although
    // its value would be allowed. A bare "Kč" counts as empty once the suffix is gone.
    const Case cases[] = {
        {u"15", std::nullopt, 1500},
        {u"15,5", std::nullopt, 1550},
        {u"15.50", std::nullopt, 1550},
        {u"1 000 Kč", std::nullopt, 100000},
        {u"1\u00a0000\u202fKČ", std::nullopt, 100000},
        {u" 49,90 kč ", std::nullopt, 4990},
        {u"015", std::nullopt, 1500},
        {u"1000", std::nullopt, 100000},
        {u"1000,01", outOfRange, std::nullopt},
        {u"14,99", outOfRange, std::nullopt},
        {u"0", outOfRange, std::nullopt},
        {u"00000015", outOfRange, std::nullopt},
        {u"99999999999999999999", outOfRange, std::nullopt},
        {u"abc", invalid, std::nullopt},
        {u"15,555", invalid, std::nullopt},
        {u",5", invalid, std::nullopt},
        {u"-20", invalid, std::nullopt},
        {u"15,", invalid, std::nullopt},
        {u"15 CZK", invalid, std::nullopt},
        {u"١٥", invalid, std::nullopt},
        {u"15\n", std::nullopt, 1500},
        {u"", std::nullopt, std::nullopt},
        {u"   kč", std::nullopt, std::nullopt},
        {u"Kč", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const ParsedTemplatePrice parsed = parseTemplatePrice(c.text);
        // Names the failing row in the output, as all rows share one loop.
        const std::string where = QString::fromUtf16(c.text).toStdString();
        EXPECT_EQ(parsed.error, c.error) << where;
        EXPECT_EQ(parsed.minorUnits, c.minor) << where;
    }
}

TEST(TemplatePrice, FormatsWholeCrownsAndHundredths) {
    struct Case {
        std::int64_t minor;
        const char* text;
    };
    // The amounts here may lie outside the price bounds, since formatting does not check them. -5
    // shows that the sign survives when the whole part is 0, and INT64_MIN that the magnitude does
    // not overflow.
    const Case cases[] = {{1500, "15"},      {1550, "15,50"}, {100000, "1000"},
                          {1505, "15,05"},   {0, "0"},        {99, "0,99"},
                          {-1505, "-15,05"}, {-5, "-0,05"},   {INT64_MIN, "-92233720368547758,08"}};
    for (const Case& c : cases) {
        EXPECT_EQ(formatTemplatePrice(c.minor), QString::fromUtf8(c.text)) << c.minor;
    }
}

TEST(TemplatePrice, FormattedPricesParseBack) {
    // 1501 goes out as "15,01" and must come back as 1501; both bounds are in the list as well.
    for (std::int64_t minor : {1500, 1501, 1550, 4990, 99999, 100000}) {
        EXPECT_EQ(parseTemplatePrice(formatTemplatePrice(minor)).minorUnits, minor);
    }
}

TEST(TemplatePrice, ReadsOnlyWholeNumbersWithinBoundsFromJson) {
    struct Case {
        const char* json;
        std::optional<std::int64_t> minor;
    };
    // "1e5" and "2500.0" are floating numbers to the parser but have no fraction, so they count.
    // The last row is the largest unsigned 64-bit value, which must be refused and not wrap into a
    // small or negative amount.
    const Case cases[] = {
        {"2500", 2500},          {"2500.0", 2500},         {"1500", 1500},
        {"100000", 100000},      {"1e5", 100000},          {"2500.5", std::nullopt},
        {"1499", std::nullopt},  {"100001", std::nullopt}, {"\"2500\"", std::nullopt},
        {"true", std::nullopt},  {"null", std::nullopt},   {"[2500]", std::nullopt},
        {"-2500", std::nullopt}, {"1e300", std::nullopt},  {"18446744073709551615", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(templatePriceMinorOrNull(json::parse(c.json)), c.minor) << c.json;
    }
}

TEST(TemplatePrice, ErrorsShowTheEditorMessages) {
    const l10n::EditorLocalizations& english = l10n::lookupEditorLocalizations(u"en");
    EXPECT_EQ(templatePriceErrorText(TemplatePriceError::invalid, english),
              QStringLiteral("Enter an amount, e.g. 50 or 49.90"));
    EXPECT_EQ(templatePriceErrorText(TemplatePriceError::outOfRange, english),
              QStringLiteral("Price must be 15 to 1,000 CZK"));
    // The same error in Czech, to show that the text follows the localization passed in.
    EXPECT_EQ(templatePriceErrorText(TemplatePriceError::outOfRange,
                                     l10n::lookupEditorLocalizations(u"cs")),
              QStringLiteral(u"Cena musí být 15 až 1\u00a0000 Kč"));
    // Czech groups thousands with a no-break space, so the amount never breaks over two lines.
}

} // namespace
} // namespace mivo::design
