#pragma once

#include "app/l10n/app_localizations.h"

#include <QString>
#include <QStringView>
#include <optional>

// Codes of other parts of the application and the messages that name them.
namespace mivo::l10n {

// The name of a language by its code: de, en, es, fr, pl, ru, sk and uk by
// their own names; cs and every other code are Czech.
QString languageName(const AppLocalizations& strings, QStringView code);

// The display name of a camera driver code of the driver status: "mivobox",
// "dslrbooth", "sony", "sony-wrong-driver", "absent"; any other code is unknown.
QString cameraDriverName(const AppLocalizations& strings, QStringView driverCode);

// The localised name of one of the ten starter AI styles by its id
// ("prompt-default-cartoon" ...); nothing for any other id.
std::optional<QString> starterPromptName(const AppLocalizations& strings, QStringView starterId);

} // namespace mivo::l10n
