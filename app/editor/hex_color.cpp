/*
 * Cleans a colour text, checks its characters and only then parses it.
 */
#include "app/editor/hex_color.h"

#include <algorithm>

namespace mivo::editor {

QColor hexColor(const QString& text, const QColor& fallback) {
    QString digits = text;
    digits.remove(u'#');
    digits = digits.trimmed();
    const bool allHex = std::all_of(digits.cbegin(), digits.cend(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    });
    // The length test also rejects an empty text, for which all_of is true.
    if (digits.size() != 6 || !allHex) {
        return fallback;
    }
    const uint rgb = digits.toUInt(nullptr, 16);
    // "2563EB" becomes 0xFF2563EB, fully opaque.
    return QColor::fromRgb(QRgb(0xFF000000U | rgb));
}

} // namespace mivo::editor
