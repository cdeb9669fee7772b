#pragma once

#include "app/shell/auth_http.h"
#include "app/shell/auth_session_file.h"
#include "app/shell/mivo_auth_error.h"
#include "app/shell/mivo_auth_session.h"
#include "app/shell/mivo_auth_settings.h"
#include "app/support/clock.h"
#include "app/support/task_guard.h"
#include "app/support/timer_factory.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

namespace mivo::shell {

class RefreshFlight;

// Signs the booth's operator in to the identity service, keeps the session in the per-user
// session file across restarts, and hands out a valid ID token on demand. The cloud clients get
// their token only through currentIdToken, forceRefreshIdToken and hasSession; nothing else holds
// the refresh token. Every call runs on the UI thread. No token, password or API key ever
// reaches "auth.log" or an error text.
//
// Failures of the account calls (signIn, signUp, the two e-mails): MivoAuthException for a
// refusal or an unexpected answer, AuthHttpError (AuthHttpTimeout) when no answer came, and
// design::FormatError for an answer that is no JSON or lacks the tokens. The token functions
// never fail because of a refresh: they give none and log why.
class MivoFirebaseAuthClient {
  public:
    // timers: the limits of the requests.
    MivoFirebaseAuthClient(
        MivoAuthSettings settings, AuthSessionFile sessionFile,
        std::shared_ptr<const support::Clock> clock = std::make_shared<support::SystemClock>(),
        std::shared_ptr<support::TimerFactory> timers =
            std::make_shared<support::QtTimerFactory>());
    ~MivoFirebaseAuthClient();
    MivoFirebaseAuthClient(const MivoFirebaseAuthClient&) = delete;
    MivoFirebaseAuthClient& operator=(const MivoFirebaseAuthClient&) = delete;

    // The new session, which is also saved and becomes the current one.
    QCoro::Task<MivoAuthSession> signIn(QString email, QString password);
    QCoro::Task<MivoAuthSession> signUp(QString email, QString password);

    QCoro::Task<> sendEmailVerification(MivoAuthSession session);
    // A reset link in the language of locale (a language code), through the reset function.
    QCoro::Task<> sendPasswordResetEmail(QString email, QString locale);

    // The saved session, or none; a due token is refreshed in the background.
    QCoro::Task<std::optional<MivoAuthSession>> restoreSession();
    // A valid ID token, or none.
    QCoro::Task<std::optional<QString>> currentIdToken();
    // Refreshes now; the new ID token, or none.
    QCoro::Task<std::optional<QString>> forceRefreshIdToken();
    // A session is held, or the session file exists (it is not read).
    QCoro::Task<bool> hasSession();
    // Forgets the session, also over a refresh in flight, and deletes the session files.
    QCoro::Task<> signOut();

    // Ends every request in flight; later requests fail.
    void close();

    const std::optional<MivoAuthSession>& session() const { return session_; }
    const AuthSessionFile& sessionFile() const { return sessionFile_; }

  private:
    QCoro::Task<MivoAuthSession> accountCall(MivoAuthMode mode, QString email, QString password);
    QCoro::Task<design::Json> postJson(QUrl url, QByteArray body);
    QCoro::Task<MivoAuthSession> refreshSession(MivoAuthSession session);
    QCoro::Task<> runRefresh(std::shared_ptr<RefreshFlight> flight, MivoAuthSession session,
                             support::TaskTicket sessionTicket);
    QCoro::Task<> backgroundRefresh(MivoAuthSession session);
    QCoro::Task<std::optional<MivoAuthSession>> takeOrRestore();
    void migrateLegacyFile();
    QUrl serviceUrl(const QUrl& host, const QString& path) const;

    MivoAuthSettings settings_;
    AuthSessionFile sessionFile_;
    std::shared_ptr<const support::Clock> clock_;
    AuthHttp http_;
    std::optional<MivoAuthSession> session_;
    std::shared_ptr<RefreshFlight> refresh_;
    // Moves on at every sign-out and every new sign-in, so that a refresh answering afterwards
    // is dropped instead of bringing back the session it refreshed.
    support::TaskGuard sessions_;
    // Closed once this object goes, for the coroutines that still resume afterwards.
    support::TaskGuard lifetime_;
};

// The reason of a failed refresh in the log: "auth-rejected: <code>" for a refusal,
// "network-or-transient: <text>" for anything else.
QString refreshFailureReason(const std::exception& failure);

} // namespace mivo::shell
