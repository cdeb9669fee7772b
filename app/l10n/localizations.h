#pragma once

#include "app/l10n/app_localizations.h"
#include "app/l10n/editor_localizations.h"

#include <QStringView>
#include <stdexcept>

namespace mivo::l10n {

class BoothLocaleScope;

// A table lookup for a language outside the nine. Cannot happen in normal
// running: every locale that reaches a lookup comes from the nine.
class UnsupportedLocaleError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The application table of the locale's language ("en", "en_US", "iw" ...).
// The language code goes through the deprecated-code replacement and is then
// compared exactly with the nine codes; country and script play no role.
// Throws UnsupportedLocaleError otherwise. Tables are stateless and live as
// long as the process.
const AppLocalizations& lookupAppLocalizations(QStringView locale);
const EditorLocalizations& lookupEditorLocalizations(QStringView locale);

// True when lookupAppLocalizations would find a table for the locale.
bool isSupportedLocale(QStringView locale);

// The context-free handle: the application table of the operator's language,
// for code that has no screen (the upload queue, the local store's starter
// names). Czech until BoothLocaleScope sets it. UI thread only.
const AppLocalizations& boothLocalizations();
void setBoothLocalizations(QStringView locale);

// The editor table of the scope, or the Czech editor table when there is no
// scope. The editor reaches its texts only through this function.
const EditorLocalizations& editorStrings(const BoothLocaleScope* scope);

} // namespace mivo::l10n
