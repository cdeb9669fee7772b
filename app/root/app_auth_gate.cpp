/*
 * Swaps one face at a time into a stacked widget according to two pieces of state, loading_ and
 * session_. The first show event makes the sign-in client and starts the restore. The end of the
 * restore, an interactive sign-in and a sign-out each change that state and call rebuild(), which
 * asks buildFace() for the matching widget. Background work reaches the client through functions
 * that hold it weakly. A coroutine that touches the gate after a wait takes a ticket from steps_
 * first and stops once the ticket no longer holds.
 */
#include "app/root/app_auth_gate.h"

#include "app/cloud/firestore_rest_client.h"
#include "app/cloud/referral_service.h"
#include "app/cloud/user_profile_sync.h"
#include "app/devices/booth_log.h"
#include "app/shell/mivo_firebase_auth_client.h"
#include "app/shell/mivo_loading_screen.h"
#include "app/shell/next_frame.h"

#include <QStackedWidget>
#include <QVBoxLayout>

namespace mivo::root {

namespace {

using Client = shell::MivoFirebaseAuthClient;

// The token functions hold the client only while a call runs, so that none outlives the gate by
// more than its last answer; once the gate is gone they give none.
QCoro::Task<std::optional<QString>> currentToken(std::weak_ptr<Client> weak) {
    const std::shared_ptr<Client> client = weak.lock();
    if (!client) {
        co_return std::nullopt;
    }
    auto token = client->currentIdToken();
    co_return co_await token;
}

QCoro::Task<std::optional<QString>> refreshedToken(std::weak_ptr<Client> weak) {
    const std::shared_ptr<Client> client = weak.lock();
    if (!client) {
        co_return std::nullopt;
    }
    auto token = client->forceRefreshIdToken();
    co_return co_await token;
}

QCoro::Task<bool> holdsSession(std::weak_ptr<Client> weak) {
    const std::shared_ptr<Client> client = weak.lock();
    if (!client) {
        co_return false;
    }
    auto held = client->hasSession();
    co_return co_await held;
}

// The weak pointer is passed to the coroutine by value, so its frame has its own copy and does not
// depend on the lambda object outliving the wait.
cloud::IdTokenSource currentTokenOf(const std::shared_ptr<Client>& client) {
    return [weak = std::weak_ptr<Client>(client)] { return currentToken(weak); };
}

cloud::IdTokenSource refreshedTokenOf(const std::shared_ptr<Client>& client) {
    return [weak = std::weak_ptr<Client>(client)] { return refreshedToken(weak); };
}

// Callers start this and drop the task, so every argument is taken by value and lives in the
// coroutine's frame. For the same reason a failure ends in the log here: nobody awaits the task
// who could handle it.
QCoro::Task<> reportPendingReferral(QString functionUrl, platform::EnvironmentLookup environment,
                                    cloud::IdTokenSource currentIdToken) {
    auto http = std::make_shared<cloud::HttpClient>();
    try {
        cloud::ReferralService service(cloud::ReferralService::Config{
            .functionUrl = functionUrl, .client = http, .environment = std::move(environment)});
        auto report = service.reportPendingCodeIfAny(currentIdToken);
        co_await report;
    } catch (const std::exception& failure) {
        devices::authLog(QStringLiteral("referral: report failed: ") +
                         QString::fromUtf8(failure.what()) +
                         QStringLiteral(" (will retry next login)"));
    }
    http->close();
}

// The gate is looked up when the sign-out is called, not when the function was handed out. With
// the gate gone it ends at once and signs nobody out.
QCoro::Task<> signOutThrough(QPointer<AppAuthGate> gate,
                             std::function<QCoro::Task<>(AppAuthGate*)> signOut) {
    if (!gate) {
        co_return;
    }
    auto signingOut = signOut(gate.data());
    co_await signingOut;
}

} // namespace

AuthGateCloud AuthGateCloud::fromBuild() {
    QString functions = QStringLiteral(MIVO_CLOUD_FUNCTIONS_URL);
    // The paths joined on later begin with a slash, so trailing ones are cut here; a setting that
    // ends in two loses both.
    while (functions.endsWith(QLatin1Char('/'))) {
        functions.chop(1);
    }
    QString base = QStringLiteral(MIVO_CLOUD_BASE_URL);
    while (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    return AuthGateCloud{
        .documentsBaseUrl = base + QStringLiteral("/v1/projects/") +
                            QStringLiteral(MIVO_CLOUD_PROJECT) +
                            QStringLiteral("/databases/(default)/documents"),
        .referralFunctionUrl = functions + QStringLiteral("/attachReferralCode"),
    };
}

AppAuthGate::AppAuthGate(SignedInBuilder builder, AuthGateServices services, QWidget* parent)
    : QWidget(parent), builder_(std::move(builder)), services_(std::move(services)) {
    setObjectName(QStringLiteral("appAuthGate"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Made without a parent; adding it to the layout makes the gate its owner.
    faces_ = new QStackedWidget;
    faces_->setObjectName(QStringLiteral("appAuthGateFaces"));
    layout->addWidget(faces_);
    // loading_ starts true, so this first face is the loading screen. That matters because client_
    // is still null here and the login face would dereference it.
    rebuild();
}

AppAuthGate::~AppAuthGate() {
    // The tickets end before the client is closed, so a coroutine that resumes because of the
    // closing finds its ticket void and leaves the members alone. The client is null if the gate
    // was never shown.
    steps_.close();
    if (client_) {
        client_->close();
    }
}

void AppAuthGate::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Show events come again each time a hidden gate is shown; only the first makes the client and
    // starts a restore.
    if (client_) {
        return;
    }
    client_ =
        std::make_shared<Client>(services_.authSettings, services_.sessionFile, services_.clock);
    restoreSession();
}

QCoro::Task<> AppAuthGate::restoreSession() {
    // The ticket and the client are copied into locals before the first wait. Afterwards the gate
    // may be gone, so the ticket is asked after each wait before any member is read.
    const support::TaskTicket ticket = steps_.current();
    const std::shared_ptr<Client> client = client_;
    // The loading screen is on screen first, however quickly the saved session is read.
    auto painted = shell::afterNextFrame(face_);
    co_await painted;
    if (!ticket) {
        co_return;
    }
    auto restoring = client->restoreSession();
    std::optional<shell::MivoAuthSession> restored = co_await restoring;
    if (!ticket) {
        co_return;
    }
    devices::authLog(QStringLiteral("gate restore done has_session=") +
                     (restored ? QStringLiteral("true") : QStringLiteral("false")) +
                     QStringLiteral(" email=\"") + (restored ? restored->email() : QString()) +
                     QStringLiteral("\""));
    // buildFace() reads both fields, so both must be set before rebuild(): without a session it
    // then gives the login screen, with one the builder's screen.
    session_ = std::move(restored);
    loading_ = false;
    rebuild();
    if (session_) {
        reportPendingReferral(services_.cloud.referralFunctionUrl, services_.environment,
                              currentTokenOf(client_));
    }
}

// The signed-in face is put up first, so the operator does not wait for the profile or the
// referral report.
void AppAuthGate::setSession(const shell::MivoAuthSession& session, bool isNewAccount) {
    session_ = session;
    rebuild();
    auto documents =
        std::make_shared<cloud::FirestoreRestClient>(cloud::FirestoreRestClient::Config{
            .baseUrl = services_.cloud.documentsBaseUrl,
            .idToken = currentTokenOf(client_),
            .refreshIdToken = refreshedTokenOf(client_),
            .client = nullptr,
        });
    // An empty name is handed on as no name at all rather than as empty text.
    const std::optional<QString> displayName =
        session.displayName().isEmpty() ? std::nullopt : std::optional(session.displayName());
    cloud::syncUserProfile(displayName, session.email(), documents, isNewAccount,
                           currentTokenOf(client_));
    reportPendingReferral(services_.cloud.referralFunctionUrl, services_.environment,
                          currentTokenOf(client_));
}

QCoro::Task<> AppAuthGate::signOut() {
    devices::authLog(QStringLiteral("gate explicit sign-out requested"));
    const support::TaskTicket ticket = steps_.current();
    const std::shared_ptr<Client> client = client_;
    // The session is dropped only after the client has finished. If its sign-out throws, session_
    // and the face stay as they were and the exception goes to whoever awaits the task.
    auto signingOut = client->signOut();
    co_await signingOut;
    if (!ticket) {
        co_return;
    }
    session_.reset();
    rebuild();
}

QWidget* AppAuthGate::buildFace() {
    if (loading_) {
        return new shell::MivoLoadingScreen(services_.strings(), faces_);
    }
    // client_ is set by now: loading_ turns false only in restoreSession(), which showEvent()
    // starts after making the client.
    if (!session_) {
        return new MivoLoginScreen(
            *client_,
            [this](const shell::MivoAuthSession& session, bool isNewAccount) {
                setSession(session, isNewAccount);
            },
            services_.openSupportChat,
            LoginScreenEnvironment{services_.strings(), services_.timers, *services_.clock},
            faces_);
    }
    SignOut signOutFunction = [gate = QPointer<AppAuthGate>(this)] {
        return signOutThrough(gate, [](AppAuthGate* self) { return self->signOut(); });
    };
    const std::weak_ptr<Client> weak = client_;
    HasSession hasSession = [weak] { return holdsSession(weak); };
    return builder_(std::move(signOutFunction), *session_, currentTokenOf(client_),
                    refreshedTokenOf(client_), std::move(hasSession));
}

void AppAuthGate::languageChanged() {
    if (session_) {
        return;
    }
    // A rebuild deletes the login screen, so one that is busy is left standing. While loading, the
    // cast gives null and the rebuild goes ahead.
    if (auto* login = qobject_cast<MivoLoginScreen*>(face_.data());
        login != nullptr && login->state().busy()) {
        return;
    }
    rebuild();
}

void AppAuthGate::rebuild() {
    QWidget* previous = face_;
    QWidget* next = buildFace();
    // The new face becomes current before the old one is taken out; removing the current page
    // would make the stack pick another by itself.
    faces_->addWidget(next);
    faces_->setCurrentWidget(next);
    face_ = next;
    if (previous != nullptr) {
        // Later: the old face may be the login screen whose callback runs this very rebuild.
        faces_->removeWidget(previous);
        previous->hide();
        // Taking a page out of the stack leaves it a child of the stack, so it must still be
        // deleted.
        previous->deleteLater();
    }
}

} // namespace mivo::root
