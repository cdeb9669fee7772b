#pragma once

#include <QString>
#include <optional>
#include <stdexcept>

namespace mivo::shell {

enum class MivoAuthErrorCode {
    invalidEmail,
    invalidCredentials,
    userDisabled,
    emailExists,
    operationNotAllowed,
    tooManyAttempts,
    resetLimitExceeded,
    weakPassword,
    unexpectedResponse,
    unknown,
};

// The member's name: "invalidEmail", ...
QString authErrorCodeName(MivoAuthErrorCode code);

// The code of the identity service's refusal message: exact names, except that any message that
// begins with "WEAK_PASSWORD" (the service adds an explanation) is weakPassword; anything else,
// or no message, is unknown.
MivoAuthErrorCode authErrorCodeOf(const std::optional<QString>& message);

// The identity service refused, or answered in an unexpected form.
class MivoAuthException : public std::runtime_error {
  public:
    explicit MivoAuthException(MivoAuthErrorCode code, std::optional<QString> message = {});

    MivoAuthErrorCode code() const { return code_; }
    // The service's own message, when it gave one.
    const std::optional<QString>& message() const { return message_; }
    // "MivoAuthException(" + the code's name + (", " + message) + ")".
    QString text() const;

  private:
    MivoAuthErrorCode code_;
    std::optional<QString> message_;
};

// The login screen's two modes.
enum class MivoAuthMode { signIn, signUp };

} // namespace mivo::shell
