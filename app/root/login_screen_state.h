#pragma once

#include "app/shell/mivo_auth_error.h"
#include "app/shell/mivo_auth_session.h"
#include "app/support/task_guard.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace mivo::l10n {
class AppLocalizations;
}

namespace mivo::shell {
class MivoFirebaseAuthClient;
}

namespace mivo::root {

// Everything the login screen knows and decides, without a widget: the two modes, the three
// texts the fields edit, the checks of the last submit, busy, and the one notice (an error or an
// info text). The view mirrors these values and turns taps into the intents below; a plain test
// drives the same intents against the identity service.
class LoginScreenState : public QObject {
    Q_OBJECT

  public:
    // Receives the new session; isNewAccount is set after a sign-up.
    using SessionCallback =
        std::function<void(const shell::MivoAuthSession& session, bool isNewAccount)>;

    // The check messages of the last submit, under their fields; none where a field passed or
    // was not checked.
    struct Checks {
        std::optional<QString> email;
        std::optional<QString> password;
        std::optional<QString> passwordConfirm;

        bool passed() const { return !email && !password && !passwordConfirm; }
        bool operator==(const Checks&) const = default;
    };

    // The shortest password an account may have.
    static constexpr int kMinimumPasswordLength = 6;

    LoginScreenState(shell::MivoFirebaseAuthClient& authClient, SessionCallback onSession,
                     const l10n::AppLocalizations& strings, QObject* parent = nullptr);

    shell::MivoAuthMode mode() const { return mode_; }
    bool busy() const { return busy_; }
    const std::optional<QString>& errorText() const { return errorText_; }
    const std::optional<QString>& infoText() const { return infoText_; }
    const Checks& checks() const { return checks_; }
    const QString& email() const { return email_; }
    const QString& password() const { return password_; }
    const QString& passwordConfirm() const { return passwordConfirm_; }
    const l10n::AppLocalizations& strings() const { return strings_; }

    // The fields' texts, as the booth keyboard hands them back.
    void setEmail(const QString& text);
    void setPassword(const QString& text);
    void setPasswordConfirm(const QString& text);

    // To the other mode: the notice and the confirmation are emptied, the e-mail and the password
    // stay. The same mode changes nothing.
    void setMode(shell::MivoAuthMode mode);

    // Checks the fields and, when they pass, signs in or up and hands the session on. Ignored
    // while busy. Never throws: a failure becomes the error notice.
    QCoro::Task<> submit();
    // Asks for a reset link for the typed address. Ignored while busy.
    QCoro::Task<> resetPassword();

  signals:
    void changed();

  private:
    Checks validate() const;
    void startRequest();

    shell::MivoFirebaseAuthClient& authClient_;
    SessionCallback onSession_;
    const l10n::AppLocalizations& strings_;
    shell::MivoAuthMode mode_ = shell::MivoAuthMode::signIn;
    bool busy_ = false;
    std::optional<QString> errorText_;
    std::optional<QString> infoText_;
    Checks checks_;
    QString email_;
    QString password_;
    QString passwordConfirm_;
    // Stale once the screen is gone, so a request that answers afterwards touches nothing.
    support::TaskGuard requests_;
};

} // namespace mivo::root
