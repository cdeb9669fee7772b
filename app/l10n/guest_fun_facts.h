#pragma once

#include "app/l10n/app_localizations.h"

#include <QStringList>

namespace mivo::l10n {

// The "Did you know?" facts the guest reads while the AI edits the photo: all eighteen, in the
// table's order, in the table's language.
QStringList guestAiFunFacts(const AppLocalizations& strings);

} // namespace mivo::l10n
