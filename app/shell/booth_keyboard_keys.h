#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <vector>

namespace mivo::shell {

// The character keys of the booth keyboard, row by row, top to bottom.
using KeyRows = std::vector<QStringList>;

// 1 to 0.
QStringList boothDigitRow();
// The three QWERTZ letter rows.
KeyRows boothLetterRows();
// The accented letters of a language: only Czech has a row; every other language none (empty).
QStringList boothAccentRow(QStringView languageCode);
// The four rows of ten symbols that replace the letter rows (and the accent row).
KeyRows boothSymbolRows();
// The numeric pad: 7 8 9 / 4 5 6 / 1 2 3 / - 0 . ,
KeyRows boothNumericRows();

} // namespace mivo::shell
