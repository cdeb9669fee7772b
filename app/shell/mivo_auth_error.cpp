/*
 * Turns the identity service's refusal text into a code, and a code into printable text.
 * authErrorCodeOf classifies the message; a MivoAuthException then carries a code together with
 * the optional message, and textOf joins them through authErrorCodeName for both what() and
 * text(), so the two read alike.
 */
#include "app/shell/mivo_auth_error.h"

namespace mivo::shell {
namespace {

QString textOf(MivoAuthErrorCode code, const std::optional<QString>& message) {
    QString text = QStringLiteral("MivoAuthException(") + authErrorCodeName(code);
    // A message that is present but empty still adds the comma, giving "MivoAuthException(unknown,
    // )".
    if (message) {
        text += QStringLiteral(", ") + *message;
    }
    return text + QLatin1Char(')');
}

} // namespace

QString authErrorCodeName(MivoAuthErrorCode code) {
    switch (code) {
    case MivoAuthErrorCode::invalidEmail:
        return QStringLiteral("invalidEmail");
    case MivoAuthErrorCode::invalidCredentials:
        return QStringLiteral("invalidCredentials");
    case MivoAuthErrorCode::userDisabled:
        return QStringLiteral("userDisabled");
    case MivoAuthErrorCode::emailExists:
        return QStringLiteral("emailExists");
    case MivoAuthErrorCode::operationNotAllowed:
        return QStringLiteral("operationNotAllowed");
    case MivoAuthErrorCode::tooManyAttempts:
        return QStringLiteral("tooManyAttempts");
    case MivoAuthErrorCode::resetLimitExceeded:
        return QStringLiteral("resetLimitExceeded");
    case MivoAuthErrorCode::weakPassword:
        return QStringLiteral("weakPassword");
    case MivoAuthErrorCode::unexpectedResponse:
        return QStringLiteral("unexpectedResponse");
    // Breaks to the final return, which also serves a value outside the enum; with no default
    // label, compilers can warn when a new member has no case here.
    case MivoAuthErrorCode::unknown:
        break;
    }
    return QStringLiteral("unknown");
}

MivoAuthErrorCode authErrorCodeOf(const std::optional<QString>& message) {
    if (!message) {
        return MivoAuthErrorCode::unknown;
    }
    static const struct {
        const char* message;
        MivoAuthErrorCode code;
    } exact[] = {
        {"INVALID_EMAIL", MivoAuthErrorCode::invalidEmail},
        {"EMAIL_NOT_FOUND", MivoAuthErrorCode::invalidCredentials},
        {"INVALID_PASSWORD", MivoAuthErrorCode::invalidCredentials},
        {"INVALID_LOGIN_CREDENTIALS", MivoAuthErrorCode::invalidCredentials},
        {"USER_DISABLED", MivoAuthErrorCode::userDisabled},
        {"EMAIL_EXISTS", MivoAuthErrorCode::emailExists},
        {"OPERATION_NOT_ALLOWED", MivoAuthErrorCode::operationNotAllowed},
        {"TOO_MANY_ATTEMPTS_TRY_LATER", MivoAuthErrorCode::tooManyAttempts},
        {"RESET_PASSWORD_EXCEED_LIMIT", MivoAuthErrorCode::resetLimitExceeded},
    };
    for (const auto& entry : exact) {
        // Case counts and the whole text must match, so "email_exists" or "INVALID_EMAIL : bad"
        // falls through to unknown.
        if (*message == QLatin1String(entry.message)) {
            return entry.code;
        }
    }
    if (message->startsWith(QLatin1String("WEAK_PASSWORD"))) {
        return MivoAuthErrorCode::weakPassword;
    }
    return MivoAuthErrorCode::unknown;
}

// The base class is built first, so textOf still reads message before it is moved into message_.
MivoAuthException::MivoAuthException(MivoAuthErrorCode code, std::optional<QString> message)
    : std::runtime_error(textOf(code, message).toStdString()), code_(code),
      message_(std::move(message)) {}

QString MivoAuthException::text() const {
    return textOf(code_, message_);
}

} // namespace mivo::shell
