// The sign-in gate against devcloud: which face it shows from a saved session or none, what an
// interactive sign-up starts (the verification mail, the profile document, the referral report),
// signing out, and a gate that goes away before its restore is done.
#include "app/cloud/id_token_claims.h"
#include "app/root/app_auth_gate.h"
#include "app/root/login_screen.h"
#include "app/root/login_test_driver.h"
#include "app/root/root_test_fixture.h"
#include "app/shell/mivo_loading_screen.h"
#include "app/shell/navigator.h"
#include "app/shell/theme.h"
#include "app/support/timer_factory.h"
#include "testing/file_text.h"
#include "testing/run_task.h"

#include <QApplication>
#include <QLabel>
#include <QStackedWidget>
#include <fstream>
#include <gtest/gtest.h>

namespace mivo::root {
namespace {

namespace fs = std::filesystem;
using mivo::testing::runTask;
using shell::MivoAuthSession;

// Puts a gate into a navigator and records what it does: faces_ holds the object names of the
// faces in the order shown, builtFor_ the email of each signed-in screen built. Resetting
// navigator_ destroys the gate as well, and gate_ is a plain pointer, so it must not be used after
// that.
class AppAuthGateTest : public ::testing::Test, protected testing::RootTestBase {
  protected:
    void SetUp() override {
        shell::applyTheme(*qApp);
        cloud_.clearJournal();
    }

    // This lies below the folder that services() gives as PROGRAMDATA, which is how the gate's
    // referral report comes to find it.
    fs::path pendingReferral() const {
        return temp_.path() / "common" / "Mivobox" / "pending_referral.json";
    }
    // Writes a small JSON object such as {"code":"FRIEND42"}. The folders are made first, because
    // opening the stream would not create them.
    void leaveReferralCode(const std::string& code) const {
        fs::create_directories(pendingReferral().parent_path());
        std::ofstream(pendingReferral()) << devcloud::Json{{"code", code}}.dump();
    }

    // A session saved as a sign-in on an earlier run leaves it.
    void saveSession() const {
        // A client of its own signs in and is dropped again; what stays is the session file, which
        // the gate opened later reads through the same sessionFile().
        auto client = makeClient();
        runTask(client->signIn(QString::fromStdString(cloud_.account().email),
                               QString::fromStdString(cloud_.account().password)));
    }

    AuthGateServices services() {
        const fs::path common = temp_.path() / "common";
        // The pointer is read at each call, so a test changes the language by pointing
        // shownStrings_ at another table.
        return AuthGateServices{
            .strings = [this]() -> const l10n::AppLocalizations& { return *shownStrings_; },
            .authSettings = authSettings(),
            .sessionFile = sessionFile(),
            .cloud = AuthGateCloud{QString::fromStdString(cloud_.documentsUrl()),
                                   QString::fromStdString(cloud_.referralFunctionUrl())},
            .environment = [common](const std::string& name) -> std::optional<std::string> {
                // The folder is captured by value, since the function outlives this call. Other
                // names count as unset, so nothing from the machine's real environment reaches the
                // gate.
                if (name == "PROGRAMDATA") {
                    return common.string();
                }
                return std::nullopt;
            },
            .clock = clock_,
            .timers = timers_,
            .openSupportChat = {},
        };
    }

    // The signed-in screen the root would build, remembering what it was given.
    QWidget* buildSignedIn(SignOut signOut, const MivoAuthSession& session,
                           cloud::IdTokenSource currentIdToken,
                           cloud::IdTokenSource forceRefreshIdToken, HasSession hasSession) {
        // The functions are kept in the fixture so that tests can call them after the screen, and
        // even the gate, has been destroyed.
        signOut_ = std::move(signOut);
        builtFor_.push_back(session.email());
        currentIdToken_ = std::move(currentIdToken);
        forceRefreshIdToken_ = std::move(forceRefreshIdToken);
        hasSession_ = std::move(hasSession);
        auto* screen = new QLabel(QStringLiteral("console"));
        screen->setObjectName(QStringLiteral("signedIn"));
        // This pointer turns null when the label is deleted, which is how a test sees that the
        // signed-in screen was really destroyed.
        signedIn_ = screen;
        return screen;
    }

    void openGate() {
        gate_ = new AppAuthGate(
            [this](SignOut signOut, const MivoAuthSession& session, cloud::IdTokenSource current,
                   cloud::IdTokenSource refresh, HasSession has) {
                return buildSignedIn(std::move(signOut), session, std::move(current),
                                     std::move(refresh), std::move(has));
            },
            services());
        auto* faces = gate_->findChild<QStackedWidget*>(QStringLiteral("appAuthGateFaces"));
        // The constructor has already put up the loading screen, before the signal below could be
        // connected, so the first name is noted by hand.
        faces_.push_back(gate_->face()->objectName());
        // With the stack itself as context, the connection ends together with the stack.
        QObject::connect(faces, &QStackedWidget::currentChanged, faces,
                         [this, faces] { faces_.push_back(faces->currentWidget()->objectName()); });
        navigator_ = std::make_unique<shell::Navigator>(gate_);
        navigator_->resize(1280, 720);
        // Showing the navigator brings the gate its first show event, which makes the client and
        // starts the restore.
        navigator_->show();
    }

    // Runs the event loop until the face has this object name, for at most ten seconds. The face
    // is checked for null first, as it is held by a guarded pointer.
    bool waitForFace(const char* name) {
        return QTest::qWaitFor(
            [&] { return gate_->face() && gate_->face()->objectName() == QLatin1String(name); },
            10000);
    }

    // rebuild() gets rid of the old face with deleteLater(). This delivers those pending deletions
    // at once, so that a test can look at the result without depending on the event loop.
    static void deleteLaterNow() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    support::ManualTimerFactory timers_;
    // The table of the language the booth shows now.
    const l10n::AppLocalizations* shownStrings_ = &strings_;
    AppAuthGate* gate_ = nullptr;
    std::unique_ptr<shell::Navigator> navigator_;
    std::vector<QString> faces_;
    std::vector<QString> builtFor_;
    QPointer<QWidget> signedIn_;
    SignOut signOut_;
    cloud::IdTokenSource currentIdToken_;
    cloud::IdTokenSource forceRefreshIdToken_;
    HasSession hasSession_;
};

TEST_F(AppAuthGateTest, ASavedSessionGoesFromLoadingToTheSignedInScreenAndReportsTheReferral) {
    saveSession();
    leaveReferralCode("FRIEND42");
    // Clears away the traces of the sign-in that saveSession() made, so that what is counted below
    // comes from the gate.
    cloud_.clearJournal();
    openGate();
    // Still true straight after showing, because the restore first waits for a frame to be
    // painted.
    EXPECT_TRUE(gate_->loading());
    EXPECT_EQ(gate_->face()->objectName(), QStringLiteral("mivoLoadingScreen"));
    ASSERT_TRUE(waitForFace("signedIn"));
    EXPECT_EQ(faces_, (std::vector<QString>{QStringLiteral("mivoLoadingScreen"),
                                            QStringLiteral("signedIn")}))
        << "never the login screen";
    EXPECT_EQ(builtFor_, std::vector<QString>{QString::fromStdString(cloud_.account().email)});
    EXPECT_TRUE(
        logged("gate restore done has_session=true email=\"" + cloud_.account().email + "\""));

    // Only the referral report follows a restore; the profile is written at interactive
    // sign-ins.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fs::exists(pendingReferral()); }, 10000));
    const auto referrals = cloud_.referrals();
    ASSERT_EQ(referrals.size(), 1u);
    EXPECT_EQ(referrals[0]["code"], "FRIEND42");
    EXPECT_EQ(referrals[0]["uid"], cloud_.account().uid);
    EXPECT_EQ(requestsTo("documents/users"), 0u);

    // The token functions the builder got are the sign-in client's.
    const std::optional<QString> token = runTask(currentIdToken_());
    // The token is checked by the account it names, not by its text, so the test does not depend
    // on which token the client gives.
    ASSERT_TRUE(token.has_value());
    EXPECT_EQ(cloud::uidFromIdToken(*token), QString::fromStdString(cloud_.account().uid));
    EXPECT_TRUE(runTask(hasSession_()));
    EXPECT_TRUE(runTask(forceRefreshIdToken_()).has_value());
}

TEST_F(AppAuthGateTest, WithoutASessionTheLoginScreen) {
    openGate();
    ASSERT_TRUE(waitForFace("mivoLoginScreen"));
    EXPECT_EQ(faces_, (std::vector<QString>{QStringLiteral("mivoLoadingScreen"),
                                            QStringLiteral("mivoLoginScreen")}));
    EXPECT_TRUE(logged("gate restore done has_session=false email=\"\""));
    EXPECT_TRUE(builtFor_.empty());
    // Asks whether the button would show with the gate, not whether it is on screen now, so a
    // hidden window would not make the check pass by accident. services() passes an empty
    // openSupportChat.
    EXPECT_FALSE(
        navigator_->findChild<QWidget*>(QStringLiteral("loginSupportChat"))->isVisibleTo(gate_))
        << "no support chat was given";
}

TEST_F(AppAuthGateTest, TheLoadingAndLoginScreensSpeakTheLanguageShownWhenTheyAreBuilt) {
    const l10n::AppLocalizations& english = l10n::lookupAppLocalizations(u"en");
    // If both languages had the same title, the checks below would hold even without a change of
    // language.
    ASSERT_NE(english.authSignInTitle(), strings_.authSignInTitle());
    shownStrings_ = &english;
    openGate();
    auto* loading = qobject_cast<shell::MivoLoadingScreen*>(gate_->face());
    ASSERT_NE(loading, nullptr);
    EXPECT_EQ(loading->textLabel()->text(), english.uiAppLoading());
    ASSERT_TRUE(waitForFace("mivoLoginScreen"));
    const auto title = [&] {
        return navigator_->findChild<QLabel*>(QStringLiteral("loginTitle"))->text();
    };
    EXPECT_EQ(title(), english.authSignInTitle());

    // The language changes while the login screen shows: it is built again in the new one.
    shownStrings_ = &strings_;
    // The table is switched before this call, because the rebuild asks for the strings while it
    // makes the new screen.
    gate_->languageChanged();
    // The old login screen is still a child of the stack until it is deleted, and title() searches
    // by name, so without this it could find the old label.
    deleteLaterNow();
    EXPECT_EQ(gate_->face()->objectName(), QStringLiteral("mivoLoginScreen"));
    EXPECT_EQ(title(), strings_.authSignInTitle());
}

TEST_F(AppAuthGateTest, ASignUpWritesTheNewProfileAndSendsThePendingReferral) {
    leaveReferralCode("WELCOME7");
    openGate();
    ASSERT_TRUE(waitForFace("mivoLoginScreen"));
    // A guarded pointer, so that the check after the sign-up can see the login screen's deletion.
    QPointer<QWidget> login = gate_->face();
    const testing::LoginDriver d(*navigator_);
    // The screen opens for signing in; the switch turns it to signing up, where the password is
    // typed a second time.
    d.tap(QStringLiteral("loginModeSwitch"));
    d.type(QStringLiteral("loginEmail"), QStringLiteral("new.booth@example.test"));
    d.type(QStringLiteral("loginPassword"), QStringLiteral("secret12"));
    d.type(QStringLiteral("loginPasswordConfirm"), QStringLiteral("secret12"));
    d.tap(QStringLiteral("loginSubmit"));
    ASSERT_TRUE(waitForFace("signedIn"));
    deleteLaterNow();
    EXPECT_TRUE(login.isNull()) << "the login screen gave way";
    EXPECT_EQ(builtFor_, std::vector<QString>{QStringLiteral("new.booth@example.test")});
    ASSERT_TRUE(gate_->session().has_value());
    // The account is new, so its uid is not known beforehand and is taken from the session's
    // token. The profile's path and the referral are then checked against it.
    const std::optional<QString> uid = cloud::uidFromIdToken(gate_->session()->idToken());
    ASSERT_TRUE(uid.has_value());

    // Read without a wait: the verification mail is expected to be sent by the time the signed-in
    // face is up, unlike the profile and the referral, which are waited for.
    const auto mails = cloud_.outbox();
    ASSERT_FALSE(mails.empty());
    EXPECT_EQ(mails[0]["kind"], "VERIFY_EMAIL");
    EXPECT_EQ(mails[0]["email"], "new.booth@example.test");

    const std::string profile = "users/" + uid->toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return cloud_.storedFields(profile).has_value(); }, 10000));
    const devcloud::Json fields = *cloud_.storedFields(profile);
    EXPECT_EQ(fields["email"]["stringValue"], "new.booth@example.test");
    EXPECT_EQ(fields["uid"]["stringValue"], uid->toStdString());
    EXPECT_EQ(fields["newsletter"]["booleanValue"], false) << "a new account's fields";
    EXPECT_TRUE(fields.contains("createdAt"));
    // On a first sign-in both times are expected to be the same; an existing account would differ
    // here.
    EXPECT_EQ(fields["createdAt"], fields["lastLoginAt"]);

    ASSERT_TRUE(QTest::qWaitFor([&] { return !fs::exists(pendingReferral()); }, 10000));
    const auto referrals = cloud_.referrals();
    ASSERT_EQ(referrals.size(), 1u);
    EXPECT_EQ(referrals[0]["code"], "WELCOME7");
    EXPECT_EQ(referrals[0]["uid"], uid->toStdString());
}

TEST_F(AppAuthGateTest, SigningOutReturnsToTheLoginScreenAndDestroysTheSignedInScreen) {
    saveSession();
    openGate();
    ASSERT_TRUE(waitForFace("signedIn"));
    ASSERT_TRUE(fs::exists(sessionFile().file()));
    // runTask() returns when the whole sign-out is done, rebuild included, so the login screen can
    // be checked without waiting.
    runTask(signOut_());
    EXPECT_EQ(gate_->face()->objectName(), QStringLiteral("mivoLoginScreen"));
    deleteLaterNow();
    EXPECT_TRUE(signedIn_.isNull());
    EXPECT_FALSE(gate_->session().has_value());
    EXPECT_FALSE(fs::exists(sessionFile().file()));
    EXPECT_TRUE(logged("gate explicit sign-out requested"));
    // The gate and its client still live here, so this false is the client's own answer. The one
    // after the reset comes from the expired weak pointer.
    EXPECT_FALSE(runTask(hasSession_()));

    // Once the gate is gone, what it handed out gives nothing and signs nothing out.
    saveSession();
    // A session is on disk again when the gate goes. If the old sign-out function still reached a
    // client, the file would vanish; it finds its gate gone and returns, so the file stays.
    navigator_.reset();
    EXPECT_EQ(runTask(currentIdToken_()), std::nullopt);
    EXPECT_FALSE(runTask(hasSession_()));
    runTask(signOut_());
    EXPECT_TRUE(fs::exists(sessionFile().file()));
}

TEST_F(AppAuthGateTest, AGateGoneBeforeItsRestoreChangesNothing) {
    saveSession();
    openGate();
    ASSERT_NE(gate_->authClient(), nullptr) << "the client is made when the gate is shown";
    // The restore is still waiting for its first frame at this point, so the gate goes away in the
    // middle of the coroutine.
    navigator_.reset();
    // Gives the event loop time to resume whatever is left of the restore, so that a wrong step
    // would show in the checks below.
    QTest::qWait(200);
    EXPECT_TRUE(builtFor_.empty());
    const auto lines = logs_.messages("auth.log");
    // The restore writes this line only after its last ticket check, so its absence shows that the
    // coroutine stopped earlier. The search at position 0 tests for a prefix.
    EXPECT_TRUE(std::none_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.rfind("gate restore done", 0) == 0;
    }));
    EXPECT_TRUE(fs::exists(sessionFile().file())) << "the saved session stays";
}

} // namespace
} // namespace mivo::root
