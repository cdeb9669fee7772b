/*
 * Turns a refusal code into a sentence from the message table passed in, so the caller chooses the
 * language by choosing the table.
 */
#include "app/root/auth_error_text.h"

#include "app/l10n/app_localizations.h"

namespace mivo::root {

QString authErrorMessage(const l10n::AppLocalizations& messages, shell::MivoAuthErrorCode code) {
    using Code = shell::MivoAuthErrorCode;
    switch (code) {
    case Code::invalidEmail:
        return messages.authErrorInvalidEmail();
    case Code::invalidCredentials:
        return messages.authErrorInvalidCredentials();
    case Code::userDisabled:
        return messages.authErrorUserDisabled();
    case Code::emailExists:
        return messages.authErrorEmailExists();
    case Code::operationNotAllowed:
        return messages.authErrorOperationNotAllowed();
    case Code::tooManyAttempts:
        return messages.authErrorTooManyAttempts();
    case Code::resetLimitExceeded:
        return messages.authErrorResetLimit();
    case Code::weakPassword:
        return messages.authErrorWeakPassword();
    case Code::unexpectedResponse:
        return messages.authErrorUnexpectedResponse();
    // Leaves the switch for the generic message below. With no default case, a value that has no
    // case of its own ends there too, and a compiler can warn about a code left out.
    case Code::unknown:
        break;
    }
    return messages.authErrorGeneric();
}

} // namespace mivo::root
