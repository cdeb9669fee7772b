#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// A locale of the booth is a bare language code ("cs", "de", ...): no country,
// script or variant.
namespace mivo::l10n {

// The nine languages of the message tables, in the order the application
// declares them.
const QStringList& supportedLocales();

// The Czech locale, the fallback wherever a language is missing or unknown.
QString czechLocale();

// Maps a language code from settings or events to one of the nine locales:
// trimmed and lower-cased, the piece before the first "-" or "_", Czech when
// that is empty or not one of the nine. Deprecated codes are not replaced
// here ("iw" gives Czech).
QString boothLocaleForLanguageCode(QStringView code);

// The preferred value of a language subtag that the IANA Language Subtag
// Registry marks deprecated ("iw" -> "he", "in" -> "id"); any other code as
// given.
QString replaceDeprecatedLanguageCode(QStringView languageCode);

// The language code of a locale text such as "en", "en_US" or "en-US".
QStringView languageCodeOf(QStringView locale);

} // namespace mivo::l10n
