#pragma once

#include "app/shell/mivo_auth_error.h"

#include <QString>

namespace mivo::l10n {
class AppLocalizations;
}

namespace mivo::root {

// What the operator reads for a refusal of the identity service, in the screen's language.
QString authErrorMessage(const l10n::AppLocalizations& messages, shell::MivoAuthErrorCode code);

} // namespace mivo::root
