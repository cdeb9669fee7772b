#pragma once

// What the tests of the generated tables share: rows of what goes in and the text that comes
// out, checked in one loop that names the failing row.

#include <QString>
#include <gtest/gtest.h>
#include <span>

namespace mivo::l10n::table_test {

// A count in a language and the text it gives.
struct PluralRow {
    const char16_t* locale;
    qint64 count;
    const char16_t* expected;
};

// Every row's count, in the row's language, gives the row's text.
template <typename Text>
void expectCounts(std::span<const PluralRow> rows, Text text) {
    for (const PluralRow& row : rows) {
        EXPECT_EQ(text(row.locale, row.count), QString::fromUtf16(row.expected))
            << QString::fromUtf16(row.locale).toStdString() << " " << row.count;
    }
}

// A code and the name it is shown by.
using NameRow = std::pair<const char16_t*, const char16_t*>;

// Every row's code gives the row's name.
template <typename Name>
void expectNames(std::span<const NameRow> rows, Name name) {
    for (const auto& [code, expected] : rows) {
        EXPECT_EQ(name(code), QString::fromUtf16(expected))
            << QString::fromUtf16(code).toStdString();
    }
}

} // namespace mivo::l10n::table_test
