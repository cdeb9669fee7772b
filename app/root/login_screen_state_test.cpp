// The login screen's rules against the state alone, talking to devcloud's identity service: the
// checks of a submit as a table, then each request path with what the notice says and what
// reached the service.
#include "app/root/auth_error_text.h"
#include "app/root/login_screen_state.h"
#include "app/root/root_test_fixture.h"
#include "testing/run_task.h"

#include <QTest>
#include <gtest/gtest.h>
#include <httplib.h>

namespace mivo::root {
namespace {

using mivo::testing::runTask;
using mivo::testing::startTask;
using shell::MivoAuthMode;
using shell::MivoAuthSession;

// The state runs here with a real client against the devcloud service, so a test sees both sides:
// the values the screen would show, and the requests and mails that arrived. The cloud, the texts
// and makeClient() come from RootTestBase, which is built before client_ and can therefore serve
// its initialiser.
class LoginScreenStateTest : public ::testing::Test, protected testing::RootTestBase {
  protected:
    // Tests compare whole request lists, so each one has to begin with an empty journal.
    void SetUp() override { cloud_.clearJournal(); }

    // The state keeps references to the client and the texts, and its callback captures the
    // fixture, so a state must not outlive the test that made it.
    std::unique_ptr<LoginScreenState> makeState() {
        return std::make_unique<LoginScreenState>(
            *client_,
            [this](const MivoAuthSession& session, bool isNewAccount) {
                // Sessions are collected rather than overwritten, so a test can also prove that
                // none, or exactly one, was handed on.
                sessions_.emplace_back(session, isNewAccount);
            },
            strings_);
    }

    // The mode has to be set first: a switch empties the confirmation, so a confirmation set
    // before it would be lost and a sign-up would fail its check.
    void fill(LoginScreenState& state, MivoAuthMode mode, const QString& email,
              const QString& password, const QString& confirm = {}) {
        state.setMode(mode);
        state.setEmail(email);
        state.setPassword(password);
        state.setPasswordConfirm(confirm);
    }

    QString account() const { return QString::fromStdString(cloud_.account().email); }
    QString accountPassword() const { return QString::fromStdString(cloud_.account().password); }

    std::unique_ptr<shell::MivoFirebaseAuthClient> client_ = makeClient();
    std::vector<std::pair<MivoAuthSession, bool>> sessions_;
};

TEST_F(LoginScreenStateTest, ChecksRunOnSubmitAndStopTheRequest) {
    using Checks = LoginScreenState::Checks;
    // The expected checks are given in field order: e-mail, password, confirmation. An empty brace
    // means no message under that field.
    struct Row {
        const char* name;
        MivoAuthMode mode;
        QString email;
        QString password;
        QString confirm;
        Checks checks;
    };
    const auto& s = strings_;
    // The five characters of "abcde" fall one short of kMinimumPasswordLength, while "secret1" has
    // seven and passes. The e-mail is trimmed before it is checked, but "secret1 " with its space
    // does not match "secret1". With everything empty the confirmation gets no message, because
    // two empty texts are equal.
    const Row rows[] = {
        {"sign up, no at sign", MivoAuthMode::signUp, "operator.example.test", "secret1", "secret1",
         Checks{s.authErrorInvalidEmail(), {}, {}}},
        {"sign up, five characters", MivoAuthMode::signUp, "new@example.test", "abcde", "abcde",
         Checks{{}, s.authErrorWeakPassword(), {}}},
        {"sign up, confirmation differs", MivoAuthMode::signUp, "new@example.test", "secret1",
         "secret2", Checks{{}, {}, s.authPasswordsDoNotMatch()}},
        {"sign up, confirmation differs only in a space", MivoAuthMode::signUp, "new@example.test",
         "secret1", "secret1 ", Checks{{}, {}, s.authPasswordsDoNotMatch()}},
        {"blank e-mail is empty once trimmed", MivoAuthMode::signIn, "   ", "secret1", "",
         Checks{s.authEmailRequired(), {}, {}}},
        {"everything empty", MivoAuthMode::signUp, "", "", "",
         Checks{s.authEmailRequired(), s.authPasswordRequired(), {}}},
        {"sign in, no password", MivoAuthMode::signIn, "operator@example.test", "", "",
         Checks{{}, s.authPasswordRequired(), {}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new state for each row keeps the messages of one row from showing up in the next.
        auto state = makeState();
        fill(*state, row.mode, row.email, row.password, row.confirm);
        EXPECT_EQ(state->checks(), Checks{}) << "nothing is checked before a submit";
        runTask(state->submit());
        EXPECT_EQ(state->checks(), row.checks);
        // A failed check appears only under its field: the state is not left busy and the notice
        // stays empty.
        EXPECT_FALSE(state->busy());
        EXPECT_FALSE(state->errorText().has_value());
    }
    // The journal is not cleared between rows, so this one comparison covers all seven.
    EXPECT_EQ(accountRequests(), std::vector<std::string>{}) << "no check failure sends anything";
    EXPECT_TRUE(sessions_.empty());
}

// The minimum length is a rule for new passwords. The same "abcde" that a sign-up stops goes out
// in a sign-in, and the service decides about it.
TEST_F(LoginScreenStateTest, InSignInModeAShortPasswordGoesToTheService) {
    auto state = makeState();
    fill(*state, MivoAuthMode::signIn, account(), QStringLiteral("abcde"));
    runTask(state->submit());
    EXPECT_EQ(state->checks(), LoginScreenState::Checks{});
    EXPECT_EQ(accountRequests(), std::vector<std::string>{"/v1/accounts:signInWithPassword"});
    // The journal keeps each body as text, so it is parsed again to see that the password arrived
    // exactly as typed.
    const auto journal = cloud_.journal();
    EXPECT_EQ(devcloud::Json::parse(journal.back()["body"].get<std::string>())["password"],
              "abcde");
    // What the service refuses goes to the notice, while the checks under the fields stay empty.
    EXPECT_EQ(state->errorText(), strings_.authErrorInvalidCredentials());
    EXPECT_FALSE(state->busy());
    EXPECT_EQ(state->email(), account()) << "the fields keep their content after a refusal";
    EXPECT_EQ(state->password(), QStringLiteral("abcde"));
    EXPECT_TRUE(sessions_.empty());
}

TEST_F(LoginScreenStateTest, SwitchingModesEmptiesOnlyTheConfirmationAndTheNotice) {
    auto state = makeState();
    state->setEmail(QStringLiteral("operator@example.test"));
    runTask(state->resetPassword());
    // Without an info text here, the check after the switch would pass with nothing to clear.
    ASSERT_TRUE(state->infoText().has_value());
    state->setMode(MivoAuthMode::signUp);
    EXPECT_FALSE(state->infoText().has_value());
    state->setPassword(QStringLiteral("secret1"));
    state->setPasswordConfirm(QStringLiteral("secret1"));
    state->setMode(MivoAuthMode::signIn);
    EXPECT_EQ(state->passwordConfirm(), QString());
    // The state is in sign-in mode already, so the next setMode() is no switch and must leave this
    // text alone.
    state->setPasswordConfirm(QStringLiteral("typed in between"));
    state->setMode(MivoAuthMode::signIn);
    EXPECT_EQ(state->passwordConfirm(), QStringLiteral("typed in between"))
        << "the same mode changes nothing";
    state->setMode(MivoAuthMode::signUp);
    EXPECT_EQ(state->mode(), MivoAuthMode::signUp);
    EXPECT_EQ(state->passwordConfirm(), QString());
    EXPECT_EQ(state->email(), QStringLiteral("operator@example.test"));
    EXPECT_EQ(state->password(), QStringLiteral("secret1"));
}

TEST_F(LoginScreenStateTest, ForgotPasswordNeedsAnAddressAndThenSendsTheMail) {
    auto state = makeState();
    // An empty text, blanks and a word without an at sign all lead to the same message, and the
    // request is stopped before it is sent.
    for (const QString& typed : {QString(), QStringLiteral("  "), QStringLiteral("operator")}) {
        state->setEmail(typed);
        runTask(state->resetPassword());
        EXPECT_EQ(state->errorText(), strings_.authResetNeedsEmail()) << typed.toStdString();
        EXPECT_FALSE(state->busy());
    }
    EXPECT_EQ(accountRequests(), std::vector<std::string>{});

    // The spaces around the address must be gone from the mail, which is compared with the
    // account's own address below.
    state->setEmail(QStringLiteral("  ") + account() + QStringLiteral(" "));
    runTask(state->resetPassword());
    EXPECT_FALSE(state->errorText().has_value());
    EXPECT_EQ(state->infoText(), strings_.authResetEmailSent());
    EXPECT_EQ(accountRequests(), std::vector<std::string>{"/functions/requestPasswordReset"});
    const auto mails = cloud_.outbox();
    // Checked with ASSERT because the lines below index the first mail.
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0]["kind"], "PASSWORD_RESET");
    EXPECT_EQ(mails[0]["email"], cloud_.account().email);
    EXPECT_EQ(mails[0]["payload"]["locale"], "cs") << "the screen's language";
}

TEST_F(LoginScreenStateTest, RefusalsShowTheirMessageInTheNotice) {
    // The account is disabled in the service itself and the sign-in then uses the right password,
    // so the refusal can only come from the disabled account.
    const auto disabled = cloud_.client()->Post(
        "/__devcloud/disableAccount", devcloud::Json{{"uid", cloud_.account().uid}}.dump(),
        "application/json");
    ASSERT_EQ(disabled->status, 200);
    auto state = makeState();
    fill(*state, MivoAuthMode::signIn, account(), accountPassword());
    runTask(state->submit());
    EXPECT_EQ(state->errorText(), strings_.authErrorUserDisabled());
    EXPECT_FALSE(state->infoText().has_value());

    cloud_.failNext("POST", "requestPasswordReset", 429,
                    R"({"error": {"message": "RESET_PASSWORD_EXCEED_LIMIT"}})");
    // The notice still holds the sign-in's error at this point, so the new text also shows that a
    // later failure replaces an earlier one.
    runTask(state->resetPassword());
    EXPECT_EQ(state->errorText(),
              authErrorMessage(strings_, shell::MivoAuthErrorCode::resetLimitExceeded));
}

// The 503 answer carries plain text instead of an error object with a code, so the notice has to
// fall back on the general sentence of its mode with the failure's own text added.
TEST_F(LoginScreenStateTest, AFailureThatIsNoRefusalNamesItsText) {
    struct Row {
        MivoAuthMode mode;
        const char* operation;
    };
    for (const Row row :
         {Row{MivoAuthMode::signIn, "signInWithPassword"}, Row{MivoAuthMode::signUp, "signUp"}}) {
        SCOPED_TRACE(row.operation);
        auto state = makeState();
        fill(*state, row.mode, QStringLiteral("someone@example.test"), QStringLiteral("secret1"),
             QStringLiteral("secret1"));
        cloud_.failNext("POST", row.operation, 503, "down for maintenance");
        runTask(state->submit());
        ASSERT_TRUE(state->errorText().has_value());
        // Formatting the sentence with an empty text leaves just its fixed beginning, which the
        // notice must start with whatever the failure says.
        const QString prefix = row.mode == MivoAuthMode::signIn
                                   ? strings_.authSignInFailed(QString())
                                   : strings_.authSignUpFailed(QString());
        EXPECT_TRUE(state->errorText()->startsWith(prefix)) << state->errorText()->toStdString();
        EXPECT_GT(state->errorText()->size(), prefix.size()) << "the failure's text follows";
        EXPECT_FALSE(state->busy());
    }
    EXPECT_TRUE(sessions_.empty());
}

TEST_F(LoginScreenStateTest, ASecondSubmitWhileBusySendsNothing) {
    auto state = makeState();
    fill(*state, MivoAuthMode::signIn, account(), accountPassword());
    // The answer is held back for 300 ms so that the first request is still open when the next two
    // calls come.
    cloud_.delayNext("POST", "signInWithPassword", std::chrono::milliseconds(300));
    auto first = startTask(state->submit());
    // If the state were not busy yet, the calls below would be ordinary requests and prove
    // nothing.
    ASSERT_TRUE(state->busy());
    runTask(state->submit());
    runTask(state->resetPassword());
    first.finish();
    // Three calls were made and one request arrived: both the second submit and the reset were
    // ignored.
    EXPECT_EQ(accountRequests(), std::vector<std::string>{"/v1/accounts:signInWithPassword"});
    ASSERT_EQ(sessions_.size(), 1u);
    EXPECT_EQ(sessions_[0].first.email(), account());
    EXPECT_FALSE(sessions_[0].second) << "a sign-in is no new account";
    EXPECT_FALSE(state->busy());
}

TEST_F(LoginScreenStateTest, SignUpAsksForTheVerificationMailAndHandsOnANewAccount) {
    auto state = makeState();
    fill(*state, MivoAuthMode::signUp, QStringLiteral(" new.operator@example.test "),
         QStringLiteral("secret1"), QStringLiteral("secret1"));
    runTask(state->submit());
    EXPECT_FALSE(state->errorText().has_value());
    // The extra parentheses keep the macro from taking the comma between the two paths as the
    // start of another argument. The order matters too, as the account must exist before its
    // verification mail is asked for.
    EXPECT_EQ(accountRequests(),
              (std::vector<std::string>{"/v1/accounts:signUp", "/v1/accounts:sendOobCode"}));
    ASSERT_EQ(sessions_.size(), 1u);
    EXPECT_EQ(sessions_[0].first.email(), QStringLiteral("new.operator@example.test"));
    EXPECT_TRUE(sessions_[0].second);
    const auto mails = cloud_.outbox();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0]["kind"], "VERIFY_EMAIL");
    EXPECT_EQ(mails[0]["email"], "new.operator@example.test");
}

TEST_F(LoginScreenStateTest, ALostVerificationMailDoesNotStopTheSignUp) {
    auto state = makeState();
    fill(*state, MivoAuthMode::signUp, QStringLiteral("other@example.test"),
         QStringLiteral("secret1"), QStringLiteral("secret1"));
    // Only the mail request fails. The account has been created by then, so the session is still
    // handed on as new and no error is shown.
    cloud_.failNext("POST", "sendOobCode", 500, R"({"error": {"message": "INTERNAL"}})");
    runTask(state->submit());
    EXPECT_FALSE(state->errorText().has_value());
    ASSERT_EQ(sessions_.size(), 1u);
    EXPECT_TRUE(sessions_[0].second);
}

TEST_F(LoginScreenStateTest, AnAnswerAfterTheScreenWentAwayTouchesNothing) {
    auto state = makeState();
    fill(*state, MivoAuthMode::signIn, account(), accountPassword());
    cloud_.delayNext("POST", "signInWithPassword", std::chrono::milliseconds(200));
    auto submitting = startTask(state->submit());
    // The request is still waiting when the state is destroyed. This makes the state's TaskGuard
    // stale, and the suspended submit must see that before it touches a member or calls the
    // callback.
    state.reset();
    // The task lives on without its state, so the late answer is really received before the
    // sessions are counted.
    submitting.finish();
    EXPECT_TRUE(sessions_.empty());
}

} // namespace
} // namespace mivo::root
