/*
 * Finds the message tables of a locale and holds the process-wide application table. Both lookups
 * reduce the locale to a language code, replace a deprecated code and ask a detail finder for the
 * table; a null answer becomes an UnsupportedLocaleError that quotes the locale as the caller gave
 * it. The process-wide pointer is filled through the same lookup.
 */
#include "app/l10n/localizations.h"

#include "app/l10n/booth_locale.h"
#include "app/l10n/booth_locale_scope.h"

#include <atomic>

namespace mivo::l10n {
namespace {

std::string failureText(const char* table, QStringView locale) {
    return std::string(table) + ".delegate failed to load unsupported locale \"" +
           locale.toString().toStdString() +
           "\". This is likely an issue with the localizations generation tool. Please report it "
           "with a "
           "reproducible sample and the generator configuration that was used.";
}

// "en_US" is looked up as "en", and "iw" as "he", which has no table and so still fails.
QString tableLanguage(QStringView locale) {
    return replaceDeprecatedLanguageCode(languageCodeOf(locale));
}

std::atomic<const AppLocalizations*>& handle() {
    static std::atomic<const AppLocalizations*> current{&lookupAppLocalizations(u"cs")};
    return current;
}

} // namespace

const AppLocalizations& lookupAppLocalizations(QStringView locale) {
    if (const AppLocalizations* table = detail::appLocalizationsFor(tableLanguage(locale))) {
        return *table;
    }
    throw UnsupportedLocaleError(failureText("AppLocalizations", locale));
}

const EditorLocalizations& lookupEditorLocalizations(QStringView locale) {
    if (const EditorLocalizations* table = detail::editorLocalizationsFor(tableLanguage(locale))) {
        return *table;
    }
    throw UnsupportedLocaleError(failureText("EditorLocalizations", locale));
}

bool isSupportedLocale(QStringView locale) {
    return detail::appLocalizationsFor(tableLanguage(locale)) != nullptr;
}

const AppLocalizations& boothLocalizations() {
    return *handle().load();
}

// The lookup runs before the store, so an unsupported locale throws and leaves the former table in
// place.
void setBoothLocalizations(QStringView locale) {
    handle().store(&lookupAppLocalizations(locale));
}

const EditorLocalizations& editorStrings(const BoothLocaleScope* scope) {
    if (scope != nullptr) {
        return scope->editorLocalizations();
    }
    return lookupEditorLocalizations(u"cs");
}

} // namespace mivo::l10n
