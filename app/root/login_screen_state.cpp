/*
 * Holds the login form's texts, checks and outcome, and runs the sign-in, sign-up and password
 * reset requests against the auth client. submit() and resetPassword() share busy_, so one request
 * runs at a time: each checks its input, calls startRequest(), takes a ticket from requests_ and
 * awaits the client. The outcome is written to the state only while the ticket still holds, and
 * changed is emitted once the members are set.
 */
#include "app/root/login_screen_state.h"

#include "app/devices/handled_error_reporter.h"
#include "app/l10n/app_localizations.h"
#include "app/root/auth_error_text.h"
#include "app/shell/mivo_firebase_auth_client.h"

namespace mivo::root {

namespace {

// An @ anywhere is enough, so even "@" alone passes here and is left to the client.
bool looksLikeEmail(const QString& trimmed) {
    return trimmed.contains(QLatin1Char('@'));
}

} // namespace

LoginScreenState::LoginScreenState(shell::MivoFirebaseAuthClient& authClient,
                                   SessionCallback onSession, const l10n::AppLocalizations& strings,
                                   QObject* parent)
    : QObject(parent), authClient_(authClient), onSession_(std::move(onSession)),
      strings_(strings) {}

// An edit leaves the check messages as they are; the next submit() that is not turned away as busy
// replaces them.
void LoginScreenState::setEmail(const QString& text) {
    if (text != email_) {
        email_ = text;
        emit changed();
    }
}

void LoginScreenState::setPassword(const QString& text) {
    if (text != password_) {
        password_ = text;
        emit changed();
    }
}

void LoginScreenState::setPasswordConfirm(const QString& text) {
    if (text != passwordConfirm_) {
        passwordConfirm_ = text;
        emit changed();
    }
}

void LoginScreenState::setMode(shell::MivoAuthMode mode) {
    if (mode == mode_) {
        return;
    }
    mode_ = mode;
    errorText_.reset();
    infoText_.reset();
    passwordConfirm_.clear();
    // The confirmation field comes and goes with the mode, and its check with it.
    checks_.passwordConfirm.reset();
    emit changed();
}

// The e-mail is judged without its outer spaces, the password as typed. On sign-up an empty
// password with an empty confirmation gives just the password message, as the two are equal.
LoginScreenState::Checks LoginScreenState::validate() const {
    Checks checks;
    const QString trimmed = email_.trimmed();
    if (trimmed.isEmpty()) {
        checks.email = strings_.authEmailRequired();
    } else if (!looksLikeEmail(trimmed)) {
        checks.email = strings_.authErrorInvalidEmail();
    }
    const bool signUp = mode_ == shell::MivoAuthMode::signUp;
    if (password_.isEmpty()) {
        checks.password = strings_.authPasswordRequired();
    } else if (signUp && password_.size() < kMinimumPasswordLength) {
        checks.password = strings_.authErrorWeakPassword();
    }
    if (signUp && passwordConfirm_ != password_) {
        checks.passwordConfirm = strings_.authPasswordsDoNotMatch();
    }
    return checks;
}

void LoginScreenState::startRequest() {
    busy_ = true;
    errorText_.reset();
    infoText_.reset();
    emit changed();
}

QCoro::Task<> LoginScreenState::submit() {
    if (busy_) {
        co_return;
    }
    checks_ = validate();
    if (!checks_.passed()) {
        emit changed();
        co_return;
    }
    startRequest();
    const support::TaskTicket ticket = requests_.current();
    const bool signUp = mode_ == shell::MivoAuthMode::signUp;
    // Copies, since the fields can still be edited while the request is awaited.
    const QString email = email_.trimmed();
    const QString password = password_;
    std::optional<QString> failure;
    try {
        auto request =
            signUp ? authClient_.signUp(email, password) : authClient_.signIn(email, password);
        const shell::MivoAuthSession session = co_await request;
        if (signUp) {
            // The account exists either way; a lost verification mail can be asked for again.
            try {
                auto verification = authClient_.sendEmailVerification(session);
                co_await verification;
            } catch (const std::exception&) {
            }
        }
        // The callback runs while busy_ is still set and, on sign-up, after the attempt to send
        // the verification mail.
        if (ticket) {
            onSession_(session, signUp);
        }
    } catch (const shell::MivoAuthException& refused) {
        failure = authErrorMessage(strings_, refused.code());
    } catch (const std::exception& other) {
        const QString text = QString::fromUtf8(other.what());
        failure = signUp ? strings_.authSignUpFailed(text) : strings_.authSignInFailed(text);
    }
    // A lapsed ticket ends the run here with errorText_ and busy_ untouched and no signal.
    if (!ticket) {
        co_return;
    }
    // After a success failure is empty, so this leaves no error showing.
    errorText_ = failure;
    busy_ = false;
    emit changed();
}

// Needs just the e-mail, so validate() is not used, and a bad address is reported in the notice
// instead of under the field. A refusal by the client becomes an error text; after another
// exception neither text is set and the form comes free with an empty notice.
QCoro::Task<> LoginScreenState::resetPassword() {
    if (busy_) {
        co_return;
    }
    const QString email = email_.trimmed();
    if (email.isEmpty() || !looksLikeEmail(email)) {
        infoText_.reset();
        errorText_ = strings_.authResetNeedsEmail();
        emit changed();
        co_return;
    }
    startRequest();
    const support::TaskTicket ticket = requests_.current();
    try {
        auto request = authClient_.sendPasswordResetEmail(email, strings_.localeName());
        co_await request;
        if (ticket) {
            infoText_ = strings_.authResetEmailSent();
        }
    } catch (const shell::MivoAuthException& refused) {
        if (ticket) {
            errorText_ = authErrorMessage(strings_, refused.code());
        }
    } catch (const std::exception& other) {
        // Not the operator's to read: it goes where every unexpected failure goes.
        devices::reportHandledError(other, QString(), QStringLiteral("auth.password_reset"));
    }
    if (!ticket) {
        co_return;
    }
    busy_ = false;
    emit changed();
}

} // namespace mivo::root
