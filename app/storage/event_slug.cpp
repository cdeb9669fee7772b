/*
 * Turns an event name into a folder name and checks whether a given text already has that form.
 * Both directions share isSlugCharacter, so what the maker emits the checker accepts; a change to
 * one must keep the other in step, or stored slugs would be replaced on the next read.
 */
#include "app/storage/event_slug.h"

#include <QHash>

namespace mivo::storage {
namespace {

bool isCombiningMark(char32_t codePoint) {
    return codePoint >= 0x0300 && codePoint <= 0x036F;
}

bool isSlugCharacter(char32_t c) {
    return (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9');
}

// Built once, on first use.
const QHash<char32_t, QString>& latinFolds() {
    // One letter may fold to two, as "ß" to "ss", so the map holds strings. Keys are lower case
    // only, because the name is lowered before the lookup.
    static const QHash<char32_t, QString> folds = [] {
        struct Fold {
            const char* replacement;
            const char16_t* characters;
        };
        static constexpr Fold table[] = {
            {"a", u"àáâãäåāăą"},  {"ae", u"æ"},        {"c", u"çćĉċč"}, {"d", u"ďđð"},
            {"e", u"èéêëēĕėęě"},  {"g", u"ĝğġģ"},      {"h", u"ĥħ"},    {"i", u"ìíîïĩīĭįı"},
            {"ij", u"ĳ"},         {"j", u"ĵ"},         {"k", u"ķĸ"},    {"l", u"ĺļľŀł"},
            {"n", u"ñńņňŉŋ"},     {"o", u"òóôõöøōŏő"}, {"oe", u"œ"},    {"r", u"ŕŗř"},
            {"s", u"śŝşšșſ"},     {"ss", u"ß"},        {"t", u"ţťŧț"},  {"th", u"þ"},
            {"u", u"ùúûüũūŭůűų"}, {"w", u"ŵ"},         {"y", u"ýÿŷ"},   {"z", u"źżž"},
        };
        QHash<char32_t, QString> map;
        for (const Fold& fold : table) {
            for (const char32_t c : QStringView(fold.characters).toUcs4()) {
                map.insert(c, QString::fromLatin1(fold.replacement));
            }
        }
        return map;
    }();
    return folds;
}

} // namespace

QString stableEventSlug(QStringView name) {
    const QString lower = name.toString().toLower();
    QString slug;
    bool pendingHyphen = false;
    // A hyphen is only noted here and written before the next kept character, so runs collapse and
    // the ends stay bare: "Łódź -- Æon!" gives "lodz-aeon".
    const auto append = [&](char32_t c) {
        if (!isSlugCharacter(c)) {
            pendingHyphen = true;
            return;
        }
        if (pendingHyphen && !slug.isEmpty()) {
            slug.append(QLatin1Char('-'));
        }
        pendingHyphen = false;
        slug.append(QChar(static_cast<char16_t>(c)));
    };
    const QHash<char32_t, QString>& folds = latinFolds();
    for (const char32_t c : QStringView(lower).toUcs4()) {
        // Skipped rather than appended: a decomposed "é" is "e" plus a mark, and the mark would
        // otherwise split "cafés" into "cafe-s".
        if (isCombiningMark(c)) {
            continue;
        }
        const auto fold = folds.constFind(c);
        if (fold == folds.constEnd()) {
            append(c);
            continue;
        }
        for (const QChar replacement : *fold) {
            append(replacement.unicode());
        }
    }
    return slug.isEmpty() ? QStringLiteral("event") : slug;
}

bool isStoreSlug(QStringView slug) {
    if (slug.isEmpty()) {
        return false;
    }
    // Starting as if after a hyphen refuses a leading one; the same flag refuses "a--b" in the
    // loop and "a-" at the end.
    bool afterHyphen = true;
    for (const QChar c : slug) {
        if (c == QLatin1Char('-')) {
            if (afterHyphen) {
                return false;
            }
            afterHyphen = true;
            continue;
        }
        if (!isSlugCharacter(c.unicode())) {
            return false;
        }
        afterHyphen = false;
    }
    return !afterHyphen;
}

} // namespace mivo::storage
