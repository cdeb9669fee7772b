#pragma once

#include "app/cloud/id_token_source.h"
#include "app/root/login_screen.h"
#include "app/shell/auth_session_file.h"
#include "app/shell/mivo_auth_session.h"
#include "app/shell/mivo_auth_settings.h"
#include "app/support/clock.h"
#include "app/support/task_guard.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QStackedWidget;

namespace mivo::shell {
class MivoFirebaseAuthClient;
}

namespace mivo::support {
class TimerFactory;
}

namespace mivo::root {

// The cloud addresses the gate's own background tasks use.
struct AuthGateCloud {
    // The document database's REST root, for the profile document.
    QString documentsBaseUrl;
    // The referral function, ending in "/attachReferralCode".
    QString referralFunctionUrl;

    // The build settings: MIVO_CLOUD_BASE_URL with MIVO_CLOUD_PROJECT, and
    // MIVO_CLOUD_FUNCTIONS_URL.
    static AuthGateCloud fromBuild();
};

// What the gate is made with, beside its builder.
struct AuthGateServices {
    // The message table of the language the booth shows now, looked up for each face the gate
    // builds, so that the loading and login screens follow a change of the operator's language.
    std::function<const l10n::AppLocalizations&()> strings;
    shell::MivoAuthSettings authSettings;
    shell::AuthSessionFile sessionFile;
    AuthGateCloud cloud;
    platform::EnvironmentLookup environment;
    std::shared_ptr<const support::Clock> clock;
    support::TimerFactory& timers;
    // Opens the support chat from the login screen; none hides its button.
    OpenSupportChat openSupportChat;
};

using SignOut = std::function<QCoro::Task<>()>;
using HasSession = std::function<QCoro::Task<bool>()>;

// The screen of the signed-in operator, made by the root: it receives the sign-out function, the
// session and the sign-in client's three token functions. The gate owns what it returns.
using SignedInBuilder = std::function<QWidget*(
    SignOut signOut, const shell::MivoAuthSession& session, cloud::IdTokenSource currentIdToken,
    cloud::IdTokenSource forceRefreshIdToken, HasSession hasSession)>;

// Decides what the booth shows below the update gate: the loading screen until the saved session
// is restored, the login screen while nobody is signed in, and otherwise what the builder returns.
// It owns the sign-in client (made when the gate is first shown) and hands out only its token
// functions, which give none once the gate is gone. After an interactive sign-in it writes the
// operator's profile and reports a pending referral code; after a restored session only the
// referral. Object name "appAuthGate"; the faces lie in "appAuthGateFaces".
class AppAuthGate : public QWidget {
    Q_OBJECT

  public:
    AppAuthGate(SignedInBuilder builder, AuthGateServices services, QWidget* parent = nullptr);
    // Closes the sign-in client; a request still running ends without touching the gate.
    ~AppAuthGate() override;

    bool loading() const { return loading_; }
    const std::optional<shell::MivoAuthSession>& session() const { return session_; }
    // The face shown now: the loading screen, the login screen or the builder's widget.
    QWidget* face() const { return face_; }
    // None until the gate has been shown.
    shell::MivoFirebaseAuthClient* authClient() const { return client_.get(); }

    // The booth's language changed: the loading screen, and the login screen unless a request
    // of it runs, are built again in the new one; the signed-in screen follows by itself.
    void languageChanged();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QCoro::Task<> restoreSession();
    void setSession(const shell::MivoAuthSession& session, bool isNewAccount);
    QCoro::Task<> signOut();
    void rebuild();
    QWidget* buildFace();

    SignedInBuilder builder_;
    AuthGateServices services_;
    std::shared_ptr<shell::MivoFirebaseAuthClient> client_;
    bool loading_ = true;
    std::optional<shell::MivoAuthSession> session_;
    QStackedWidget* faces_ = nullptr;
    QPointer<QWidget> face_;
    support::TaskGuard steps_;
};

} // namespace mivo::root
