/*
 * Supplies the character tables of the on-screen keyboard, each row written as one string and
 * split into single-character keys.
 */
#include "app/shell/booth_keyboard_keys.h"

namespace mivo::shell {

namespace {

// Splits by UTF-16 code unit, so every character in the tables must fit in one unit.
QStringList keysOf(const QString& characters) {
    QStringList keys;
    for (QChar character : characters) {
        keys.append(QString(character));
    }
    return keys;
}

} // namespace

QStringList boothDigitRow() {
    return keysOf(QStringLiteral("1234567890"));
}

KeyRows boothLetterRows() {
    return {keysOf(QStringLiteral("qwertzuiop")), keysOf(QStringLiteral("asdfghjkl")),
            keysOf(QStringLiteral("yxcvbnm"))};
}

QStringList boothAccentRow(QStringView languageCode) {
    // The match is exact: "cs" gets the fifteen accented letters, while "cs_CZ" would get none.
    if (languageCode == u"cs") {
        return keysOf(QStringLiteral("áčďéěíňóřšťúůýž"));
    }
    return {};
}

KeyRows boothSymbolRows() {
    return {keysOf(QStringLiteral("@.-_/:+#?&")), keysOf(QStringLiteral("(),;!\"'%*=")),
            keysOf(QStringLiteral("€$£~\\|[]{}")), keysOf(QStringLiteral("<>^`°§…·×÷"))};
}

KeyRows boothNumericRows() {
    return {keysOf(QStringLiteral("789")), keysOf(QStringLiteral("456")),
            keysOf(QStringLiteral("123")), keysOf(QStringLiteral("-0.,"))};
}

} // namespace mivo::shell
