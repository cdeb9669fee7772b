/*
 * Tests the sign-in client from its public calls down to what it leaves behind: the session in
 * memory, the session file on disk, the lines of "auth.log" and the requests the test cloud
 * journals. A fixture builds a client per test on a temporary folder, a cloud and a clock that
 * moves only when told to. Tests script the cloud's next answer or delay first, then run the
 * client's coroutine to its end and compare all these traces. Tokens and passwords met on the way
 * are collected, and the teardown searches the written logs for them, so a new test must register
 * the secrets it creates.
 */
#include "app/design/errors.h"
#include "app/devices/booth_log.h"
#include "app/devices/local_timestamp.h"
#include "app/shell/mivo_firebase_auth_client.h"
#include "app/support/timer_factory.h"
#include "devcloud/test_cloud.h"
#include "platform/scoped_temp_folder.h"
#include "platform/timestamp.h"
#include "testing/run_task.h"

#include <QTcpServer>
#include <QTest>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <set>
#include <sstream>
#include <sys/stat.h>

namespace mivo::shell {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using design::Json;
using mivo::testing::runTask;

// A file that cannot be opened gives an empty string, not a failure, so the log can be asked for
// before anything was written to it.
std::string fileText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Keeps only the nine permission bits, without the file type. When stat fails, the zeroed struct
// gives mode 0, so a comparison with 0600 fails as well.
unsigned modeOf(const fs::path& file) {
    struct stat info {};
    EXPECT_EQ(::stat(file.c_str(), &info), 0) << file;
    return info.st_mode & 0777;
}

// The client is built by a member initialiser, before SetUp installs the log writer. What a test
// logs through its calls therefore lands in its own temporary folder, while anything logged during
// construction would not.
class AuthClientTest : public ::testing::Test {
  protected:
    // Swaps in a log writer on the temporary folder and keeps the former one for TearDown. The
    // journal is emptied last, so that request counts start at zero in each test.
    void SetUp() override {
        previousLog_ = devices::setBoothLogWriter(std::make_shared<devices::BoothLogWriter>(
            logFolder(), std::make_shared<support::SystemClock>(), nullptr));
        rememberSecret(cloud_.settings().apiKey);
        rememberSecret(cloud_.account().password);
        rememberSecret(cloud_.account().idToken);
        rememberSecret(cloud_.account().refreshToken);
        cloud_.clearJournal();
    }

    void TearDown() override {
        // The client goes before the former writer returns, so that lines written while it is
        // destroyed still reach this test's folder and are searched below.
        client_.reset();
        devices::setBoothLogWriter(previousLog_);
        if (HasFailure()) {
            for (const auto& line : authLines()) {
                std::cerr << "auth.log: " << line << "\n";
            }
        }
        // No log written during the test carries a secret, whatever the test did.
        if (!fs::exists(logFolder())) {
            // Iterating over a folder that does not exist would throw, and a test that logged
            // nothing may have none.
            return;
        }
        // Searches each regular file below the folder, not just "auth.log", so a secret that
        // slipped into another log fails the test too.
        for (const auto& entry : fs::recursive_directory_iterator(logFolder())) {
            if (!entry.is_regular_file()) {
                continue;
            }
            const std::string text = fileText(entry.path());
            for (const auto& secret : secrets_) {
                EXPECT_EQ(text.find(secret), std::string::npos)
                    << entry.path() << " holds a secret";
            }
        }
    }

    fs::path logFolder() const { return temp_.path() / "logs"; }
    // Session, legacy file and key lie under separate roots of the temporary folder, so a test can
    // block or copy one without touching the others.
    fs::path sessionPath() const {
        return temp_.path() / "appdata" / "Mivobox" / "auth_session.json";
    }
    fs::path legacyPath() const {
        return temp_.path() / "support" / "Mivobox" / "auth_session.json";
    }
    // The name picks the key folder: "config" is the client's own key, and another name stands for
    // a different key that cannot open the client's file.
    fs::path keyPath(const std::string& name = "config") const {
        return temp_.path() / name / "Mivobox" / "data-protection.key";
    }

    // Builds a new object on the client's paths and key at each call, so a test reads what is
    // really on disk instead of what the client remembers.
    AuthSessionFile sessionFile(const std::string& keyFolder = "config") const {
        return AuthSessionFile(sessionPath(), legacyPath(),
                               platform::DataProtector(keyPath(keyFolder)));
    }

    // Returns a fresh copy, so tests can change single fields, such as the host or the request
    // limit, before building another client from it.
    MivoAuthSettings settings() const {
        return MivoAuthSettings::atOneHost(QString::fromStdString(cloud_.baseUrl()),
                                           QString::fromStdString(cloud_.settings().apiKey));
    }

    // Passes no timer factory, so request limits run in real time on the default Qt timers, while
    // token expiry follows the manual clock. Advancing the clock thus makes a token due but never
    // times out a request.
    std::unique_ptr<MivoFirebaseAuthClient> makeClient(MivoAuthSettings settings) {
        return std::make_unique<MivoFirebaseAuthClient>(std::move(settings), sessionFile(), clock_);
    }

    void rememberSecret(const std::string& secret) {
        // An empty text is found at position 0 of any string, so storing one would make the
        // teardown report a leak in each log file.
        if (!secret.empty()) {
            secrets_.insert(secret);
        }
    }
    void remember(const MivoAuthSession& session) {
        rememberSecret(session.idToken().toStdString());
        rememberSecret(session.refreshToken().toStdString());
    }

    // Failures of the client pass through runTask to the caller, which the timeout tests rely on.
    // The tokens are registered only after a success, as there are none before.
    MivoAuthSession signIn() {
        const auto& account = cloud_.account();
        MivoAuthSession session = runTask(client_->signIn(
            QString::fromStdString(account.email), QString::fromStdString(account.password)));
        remember(session);
        return session;
    }

    // A saved session of the test account whose ID token expires in tokenLeft.
    MivoAuthSession savedSession(std::chrono::seconds tokenLeft,
                                 std::chrono::seconds savedLeft = 3600s) {
        // Two expiries are set apart on purpose: tokenLeft is written into the token itself,
        // savedLeft into the session's own field. savedSession(200s) gives a token with 200
        // seconds left in a session that claims 3600.
        const std::string token = cloud_.tokenExpiringIn(tokenLeft);
        rememberSecret(token);
        return MivoAuthSession(
            QString::fromStdString(cloud_.account().email), QString::fromStdString(token),
            QString::fromStdString(cloud_.account().refreshToken), clock_->now() + savedLeft);
    }

    // The messages of "auth.log", without their time stamps.
    std::vector<std::string> authLines() const {
        std::vector<std::string> lines;
        std::istringstream in(fileText(logFolder() / "auth.log"));
        for (std::string line; std::getline(in, line);) {
            // Drops everything up to the number after the marker. In "x timestamp_ms=17 signOut:
            // done" the search from stamp + 1 skips the space before the marker and finds the one
            // after 17, leaving "signOut: done". A line without the marker is kept whole.
            const auto stamp = line.find(" timestamp_ms=");
            const auto message = line.find(' ', stamp + 1);
            lines.push_back(stamp == std::string::npos ? line : line.substr(message + 1));
        }
        return lines;
    }
    // Compares whole messages, not parts of them, so a change of wording in the client's log
    // breaks the tests that name it.
    bool logged(const std::string& message) const {
        const auto lines = authLines();
        return std::find(lines.begin(), lines.end(), message) != lines.end();
    }

    // Matches any part of the target, so a path counts with or without a query such as "?key="
    // behind it.
    std::size_t requestsTo(const std::string& path) {
        std::size_t count = 0;
        for (const auto& entry : cloud_.journal()) {
            if (entry["target"].get<std::string>().find(path) != std::string::npos) {
                ++count;
            }
        }
        return count;
    }

    // The order of these members matters: client_ is initialised through makeClient(settings()),
    // which already uses the folder, the cloud and the clock. Moving client_ above them would read
    // members that do not exist yet.
    platform::ScopedTempFolder temp_{"auth-client"};
    devcloud::TestCloud cloud_;
    // Starts at the real time, cut to whole milliseconds, so that expiries built from it carry no
    // finer part when they are compared after a trip through the session file.
    std::shared_ptr<support::ManualClock> clock_ = std::make_shared<support::ManualClock>(
        std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now()));
    std::unique_ptr<MivoFirebaseAuthClient> client_ = makeClient(settings());
    std::shared_ptr<devices::BoothLogWriter> previousLog_;
    std::set<std::string> secrets_;
};

TEST_F(AuthClientTest, SignInSavesTheSessionProtectedAndLogsTheAddress) {
    const MivoAuthSession session = signIn();
    EXPECT_EQ(session.email().toStdString(), cloud_.account().email);
    // Two dots separate the three parts of a JSON Web Token.
    EXPECT_EQ(session.idToken().count(QLatin1Char('.')), 2);
    // The clock stands still during the call, so the expiry can be compared exactly instead of
    // within a tolerance.
    EXPECT_EQ(session.expiresAt(), clock_->now() + 3600s);
    EXPECT_EQ(client_->session(), session);

    const std::string onDisk = fileText(sessionPath());
    EXPECT_TRUE(platform::DataProtector::isProtected(onDisk));
    EXPECT_EQ(modeOf(sessionPath()), 0600u);
    EXPECT_EQ(sessionFile().read().session, session);
    EXPECT_TRUE(logged("signIn: success email=\"" + cloud_.account().email + "\""));

    const Json request = cloud_.journal().back();
    // The API key travels in the query of the address, which is why an error text that quoted the
    // address would give it away.
    EXPECT_NE(request["target"].get<std::string>().find("/v1/accounts:signInWithPassword?key="),
              std::string::npos);
    EXPECT_EQ(Json::parse(request["body"].get<std::string>())["returnSecureToken"], true);
}

TEST_F(AuthClientTest, SignUpCreatesTheAccountAndItsSession) {
    const MivoAuthSession session = runTask(
        client_->signUp(QStringLiteral("new.booth@example.test"), QStringLiteral("long-pass-9")));
    remember(session);
    // Registering the password after its use is early enough, since the logs are searched only in
    // TearDown.
    rememberSecret("long-pass-9");
    EXPECT_EQ(session.email(), QStringLiteral("new.booth@example.test"));
    EXPECT_TRUE(logged("signUp: account created email=\"new.booth@example.test\""));
    EXPECT_EQ(sessionFile().read().session, session);
    // The new account can sign in.
    EXPECT_NO_THROW(cloud_.signIn("new.booth@example.test", "long-pass-9"));
}

// Signs in first, so that there is a session and a file which a refusal could damage. Both are
// compared after each case, so a failing case is named by its trace.
TEST_F(AuthClientTest, RefusalsBecomeCodesAndChangeNothing) {
    const MivoAuthSession before = signIn();
    const std::string savedBefore = fileText(sessionPath());
    const auto refusal = [](const std::string& message) {
        return Json{{"error", {{"code", 400}, {"message", message}}}};
    };
    // The cases without an injected answer test the cloud's own checks together with the client's
    // mapping; the others force answers the cloud would not give by itself. A missing message must
    // stay missing and map to unknown, not become an empty text.
    const struct {
        const char* name;
        std::optional<Json> injected; // none: devcloud's own answer
        MivoAuthMode mode;
        std::string email;
        std::string password;
        MivoAuthErrorCode code;
        std::optional<std::string> message;
    } cases[] = {
        {"wrong password", std::nullopt, MivoAuthMode::signIn, "operator@example.test",
         "not-the-password", MivoAuthErrorCode::invalidCredentials, "INVALID_LOGIN_CREDENTIALS"},
        {"address taken", std::nullopt, MivoAuthMode::signUp, "operator@example.test", "whatever-9",
         MivoAuthErrorCode::emailExists, "EMAIL_EXISTS"},
        {"weak password", std::nullopt, MivoAuthMode::signUp, "other@example.test", "abc",
         MivoAuthErrorCode::weakPassword,
         "WEAK_PASSWORD : Password should be at least 6 characters"},
        {"disabled", refusal("USER_DISABLED"), MivoAuthMode::signIn, "a@example.test", "pw-123456",
         MivoAuthErrorCode::userDisabled, "USER_DISABLED"},
        {"throttled", refusal("TOO_MANY_ATTEMPTS_TRY_LATER"), MivoAuthMode::signIn,
         "a@example.test", "pw-123456", MivoAuthErrorCode::tooManyAttempts,
         "TOO_MANY_ATTEMPTS_TRY_LATER"},
        {"no message", Json{{"error", {{"code", 500}}}}, MivoAuthMode::signIn, "a@example.test",
         "pw-123456", MivoAuthErrorCode::unknown, std::nullopt},
        {"success that is a list", Json::array({1, 2}), MivoAuthMode::signIn, "a@example.test",
         "pw-123456", MivoAuthErrorCode::unexpectedResponse, std::nullopt},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        if (entry.injected) {
            // The list is a success of the wrong shape and needs status 200 to get past the
            // refusal handling. The others go out with 400, also "no message", whose body says
            // 500.
            const int status = entry.injected->is_array() ? 200 : 400;
            cloud_.answerNext("POST", "/v1/accounts:", status, *entry.injected);
        }
        const QString email = QString::fromStdString(entry.email);
        const QString password = QString::fromStdString(entry.password);
        try {
            runTask(entry.mode == MivoAuthMode::signIn ? client_->signIn(email, password)
                                                       : client_->signUp(email, password));
            ADD_FAILURE() << "no refusal";
        } catch (const MivoAuthException& failure) {
            EXPECT_EQ(failure.code(), entry.code);
            // Comparing presence first makes a message missing on one side a failure, and the
            // check below then reads the texts only when both exist.
            EXPECT_EQ(failure.message().has_value(), entry.message.has_value());
            if (entry.message && failure.message()) {
                EXPECT_EQ(failure.message()->toStdString(), *entry.message);
            }
        }
        EXPECT_EQ(client_->session(), before);
        EXPECT_EQ(fileText(sessionPath()), savedBefore);
    }
}

// Separates these failures from the refusals: text that is no JSON, or an object lacking usable
// tokens, gives FormatError, whereas the valid JSON list of the test before gives
// unexpectedResponse. The 503 shows that an error status with a plain text body counts as a wrong
// form too.
TEST_F(AuthClientTest, AnswersOfTheWrongFormAreFormatErrors) {
    const struct {
        const char* name;
        int status;
        std::string body;
    } cases[] = {
        {"success no JSON", 200, "<html>ok</html>"},
        {"refusal no JSON", 503, "Service Unavailable"},
        {"no tokens", 200, R"({"email":"operator@example.test","idToken":"a.b.c"})"},
        {"token no text", 200, R"({"idToken":5,"refreshToken":"r"})"},
    };
    for (const auto& entry : cases) {
        // failNext sends the body as raw text, which answerNext, taking a JSON value, could not do
        // for "<html>ok</html>".
        cloud_.failNext("POST", "/v1/accounts:", entry.status, entry.body);
        EXPECT_THROW(
            runTask(client_->signIn(QStringLiteral("a@example.test"), QStringLiteral("pw"))),
            design::FormatError)
            << entry.name;
    }
    // One check after the loop covers all the cases, since nothing in between would remove a
    // session that one of them had stored.
    EXPECT_FALSE(client_->session());
    EXPECT_FALSE(fs::exists(sessionPath()));
}

TEST_F(AuthClientTest, AMissingLifetimeIsAnHourAndTheGivenAddressStands) {
    // The answer holds neither "expiresIn" nor "email", so the lifetime falls back to 3600 seconds
    // and the address to the one typed in.
    cloud_.answerNext(
        "POST", ":signInWithPassword", 200,
        Json{{"idToken", "h.p.s"}, {"refreshToken", "r-1"}, {"displayName", "Booth"}});
    const MivoAuthSession session =
        runTask(client_->signIn(QStringLiteral("typed@example.test"), QStringLiteral("pw-123456")));
    EXPECT_EQ(session.expiresAt(), clock_->now() + 3600s);
    EXPECT_EQ(session.email(), QStringLiteral("typed@example.test"));
    EXPECT_EQ(session.displayName(), QStringLiteral("Booth"));

    // The lifetime comes as text, "120", and must be read as seconds: the session ends at now +
    // 120s.
    cloud_.answerNext("POST", ":signInWithPassword", 200,
                      Json{{"idToken", "h.p.s"}, {"refreshToken", "r-1"}, {"expiresIn", "120"}});
    EXPECT_EQ(runTask(client_->signIn(QStringLiteral("t@example.test"), QStringLiteral("pw")))
                  .expiresAt(),
              clock_->now() + 120s);
}

TEST_F(AuthClientTest, TwoCallersOfADueTokenShareOneRefresh) {
    // The session claims another hour but its token has 200 seconds left. That a refresh follows
    // shows that the token's own expiry decides, not the saved one.
    const MivoAuthSession saved = savedSession(200s);
    sessionFile().write(saved);
    cloud_.clearJournal();

    // A QCoro task starts running when it is called, not when it is awaited. Both calls are
    // therefore under way before runTask lets the answer in, and the second must join the first
    // one's refresh.
    auto first = client_->currentIdToken();
    auto second = client_->currentIdToken();
    const auto firstToken = runTask(std::move(first));
    const auto secondToken = runTask(std::move(second));
    ASSERT_TRUE(firstToken);
    EXPECT_EQ(firstToken, secondToken);
    EXPECT_NE(*firstToken, saved.idToken());
    // Three parties want this refresh, the background one started by the restore and the two
    // callers, yet a single request may leave. Separate requests could each replace the session
    // the other had just stored.
    EXPECT_EQ(requestsTo("/v1/token"), 1u);
    ASSERT_TRUE(client_->session());
    remember(*client_->session());
    EXPECT_EQ(client_->session()->idToken(), *firstToken);
    EXPECT_EQ(sessionFile().read().session, client_->session());
    EXPECT_TRUE(logged("restoreSession: restored, refreshing token in the background"));
    EXPECT_TRUE(logged("restoreSession: background token refresh done"));
    EXPECT_TRUE(logged("refresh: token refreshed, expires " +
                       devices::isoTimestampLocal(client_->session()->expiresAt())));

    const Json request = cloud_.journal().front();
    // The token endpoint takes a form-encoded body, unlike the account calls, whose body is JSON.
    EXPECT_EQ(request["body"].get<std::string>(),
              "grant_type=refresh_token&refresh_token=" + cloud_.account().refreshToken);

    // Now valid: no further refresh, until one is forced.
    EXPECT_EQ(runTask(client_->currentIdToken()), firstToken);
    EXPECT_EQ(requestsTo("/v1/token"), 1u);
    const auto forced = runTask(client_->forceRefreshIdToken());
    ASSERT_TRUE(forced);
    rememberSecret(forced->toStdString());
    EXPECT_EQ(requestsTo("/v1/token"), 2u);
}

TEST_F(AuthClientTest, SignOutWinsOverARefreshInFlight) {
    signIn();
    // Of the 3600 seconds 100 are left, which is inside the margin where the client refreshes
    // before handing out a token.
    clock_->advance(3500s); // the token is now due
    // Holding the answer back leaves time for signOut to run while the refresh is in flight;
    // without the delay the refresh might finish first and the test would prove nothing.
    cloud_.delayNext("POST", "/v1/token", 400ms);
    auto token = client_->currentIdToken();
    runTask(client_->signOut());
    EXPECT_FALSE(runTask(std::move(token)));
    // Shows that the request really left, so the missing token comes from the sign-out and not
    // from a refresh that never started.
    EXPECT_EQ(requestsTo("/v1/token"), 1u);
    EXPECT_FALSE(client_->session());
    // A refresh that answers late would otherwise save its session again and sign the operator
    // back in after a restart.
    EXPECT_FALSE(fs::exists(sessionPath()));
    EXPECT_FALSE(runTask(client_->hasSession()));
    EXPECT_TRUE(logged("signOut: clearing session (explicit)"));
}

TEST_F(AuthClientTest, ACallerOutlivesTheClientItAsked) {
    signIn();
    clock_->advance(3500s);
    cloud_.delayNext("POST", "/v1/token", 400ms);
    auto token = client_->currentIdToken();
    // The gate goes away while the refresh is under way: the caller ends with no token.
    client_.reset();
    // The waiting coroutine must end without a token, and must neither hang nor reach into the
    // destroyed client. The closed client is logged as a transient failure, the same path as a
    // lost connection.
    EXPECT_FALSE(runTask(std::move(token)));
    EXPECT_TRUE(logged("currentIdToken: refresh failed (network-or-transient: the sign-in client "
                       "is closed); keeping session, token unavailable for now"));
}

TEST_F(AuthClientTest, ARefusedRefreshKeepsTheSessionAndTriesAgain) {
    const MivoAuthSession session = signIn();
    clock_->advance(3500s);
    // An unfamiliar refusal code is logged as "unknown" and must not cost the operator the
    // session: the next lines find it unchanged and still held.
    cloud_.answerNext("POST", "/v1/token", 400, Json{{"error", {{"message", "SOMETHING_NEW"}}}});
    EXPECT_FALSE(runTask(client_->currentIdToken()));
    EXPECT_TRUE(logged("currentIdToken: refresh failed (auth-rejected: unknown); keeping session, "
                       "token unavailable for now"));
    EXPECT_EQ(client_->session(), session);
    EXPECT_TRUE(runTask(client_->hasSession()));

    cloud_.failNext("POST", "/v1/token", 502, "Bad Gateway");
    EXPECT_FALSE(runTask(client_->forceRefreshIdToken()));
    EXPECT_TRUE(logged("forceRefreshIdToken: refresh failed (network-or-transient: the service "
                       "answered with status 502 and a body that is no JSON); token unavailable "
                       "for now"));

    // The clock has not moved since the failures, so the token is still due and this call asks the
    // service again. It succeeds with the cloud's normal answer, as the scripted ones are used up.
    const auto token = runTask(client_->currentIdToken());
    ASSERT_TRUE(token);
    remember(*client_->session());
    EXPECT_EQ(*token, client_->session()->idToken());
    // The new hour counts from the moment of the refresh, 3500 seconds after the sign-in, not from
    // the old expiry.
    EXPECT_EQ(client_->session()->expiresAt(), clock_->now() + 3600s);
    EXPECT_EQ(requestsTo("/v1/token"), 3u);
}

TEST_F(AuthClientTest, WithoutASessionTheTokenFunctionsGiveNone) {
    EXPECT_FALSE(runTask(client_->hasSession()));
    EXPECT_FALSE(runTask(client_->currentIdToken()));
    EXPECT_FALSE(runTask(client_->forceRefreshIdToken()));
    // The list must match exactly. hasSession adds no line, and each token function looks for the
    // file again, since finding none is not remembered; a session file that appears later would be
    // noticed.
    EXPECT_EQ(authLines(), (std::vector<std::string>{
                               "restoreSession: no saved session file",
                               "currentIdToken: no session available",
                               "restoreSession: no saved session file",
                               "forceRefreshIdToken: no session available",
                           }));
    EXPECT_TRUE(cloud_.journal().empty());
}

TEST_F(AuthClientTest, APlainLegacyFileMovesAndIsKeptProtected) {
    const MivoAuthSession saved(QString::fromStdString(cloud_.account().email),
                                QString::fromStdString(cloud_.account().idToken),
                                QString::fromStdString(cloud_.account().refreshToken),
                                clock_->now() + 3600s, QStringLiteral("Booth"));
    fs::create_directories(legacyPath().parent_path());
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // client reads it.
    std::ofstream(legacyPath()) << design::json::dump(saved.toJson());
    // Readable for others on purpose: the 0600 checked below then shows that the client tightens
    // the mode instead of moving the file with its old one.
    fs::permissions(legacyPath(), fs::perms(0644));

    const auto restored = runTask(client_->restoreSession());
    EXPECT_EQ(restored, saved);
    EXPECT_EQ(client_->session(), saved);
    EXPECT_FALSE(fs::exists(legacyPath()));
    EXPECT_EQ(authLines(), (std::vector<std::string>{
                               "migrated legacy session " + legacyPath().string() + " -> " +
                                   sessionPath().string(),
                               "restoreSession: restored, token still valid",
                           }));

    // Only the protected form is left, for this user alone.
    const std::string onDisk = fileText(sessionPath());
    EXPECT_TRUE(platform::DataProtector::isProtected(onDisk));
    EXPECT_EQ(onDisk.find(cloud_.account().refreshToken), std::string::npos);
    EXPECT_EQ(modeOf(sessionPath()), 0600u);
    EXPECT_EQ(sessionFile().read().session, saved);
    EXPECT_FALSE(sessionFile().read().plain);

    // A copy of the file under another key (another user, another machine) does not open.
    const fs::path copy = temp_.path() / "copy" / "auth_session.json";
    fs::create_directories(copy.parent_path());
    fs::copy_file(sessionPath(), copy);
    // Protecting any text creates the second key. Without it the read below would fail for want of
    // a key file, which says nothing about a key that exists but differs.
    platform::DataProtector(keyPath("intruder")).protect("make the key");
    const AuthSessionFile foreign(copy, copy, platform::DataProtector(keyPath("intruder")));
    EXPECT_THROW(foreign.read(), platform::ProtectionError);

    // Sign-out deletes it.
    runTask(client_->signOut());
    EXPECT_FALSE(fs::exists(sessionPath()));
}

TEST_F(AuthClientTest, AFailedMigrationKeepsTheLegacyFileAndDoesNotStopTheRestore) {
    fs::create_directories(legacyPath().parent_path());
    std::ofstream(legacyPath()) << "{}";
    // The new place cannot be made: a plain file stands where its folder should be.
    fs::create_directories(sessionPath().parent_path().parent_path());
    // With a file named "Mivobox" in place of the folder, creating the session's directory fails
    // whatever rights the test runs with.
    std::ofstream(sessionPath().parent_path()) << "in the way";

    EXPECT_FALSE(runTask(client_->restoreSession()));
    const auto lines = authLines();
    ASSERT_EQ(lines.size(), 2u);
    // rfind with position 0 tests the start of the line only, because the rest is the reason of
    // the failure and may differ between systems.
    EXPECT_EQ(lines[0].rfind("legacy session migration failed: ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], "restoreSession: no saved session file");
    EXPECT_EQ(fileText(legacyPath()), "{}");

    // Sign-out still clears the legacy file.
    runTask(client_->signOut());
    EXPECT_FALSE(fs::exists(legacyPath()));
    EXPECT_EQ(authLines().back(), "signOut: removed legacy session " + legacyPath().string());
}

TEST_F(AuthClientTest, AnUnusableFileLeavesTheBoothSignedOutButStaysOnDisk) {
    // The cases fail at different stages: parsing, checking the fields, and opening the
    // protection. The last starts with the mark of a protected file, but nothing in this test has
    // created a key, so the key file is missing and the log names its path.
    const struct {
        const char* name;
        std::string content;
        std::string logLine;
    } cases[] = {
        {"no JSON", "not json at all",
         "restoreSession: saved session unreadable: the file holds no JSON (kept on disk)"},
        {"JSON without the tokens", R"({"email":"a@b.c"})",
         "restoreSession: saved session malformed (kept on disk)"},
        {"protected under a lost key",
         std::string(platform::kProtectedMagic) + std::string(40, 'x'),
         "restoreSession: saved session unreadable: the protection key " + keyPath().string() +
             " cannot be read: No such file or directory (kept on disk)"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        fs::create_directories(sessionPath().parent_path());
        std::ofstream(sessionPath(), std::ios::binary | std::ios::trunc) << entry.content;
        EXPECT_FALSE(runTask(client_->restoreSession()));
        // The log grows over the loop, so only its last line belongs to the current case.
        EXPECT_EQ(authLines().back(), entry.logLine);
        EXPECT_EQ(fileText(sessionPath()), entry.content);
        EXPECT_FALSE(client_->session());
        // Not read, only seen.
        EXPECT_TRUE(runTask(client_->hasSession()));
    }
}

TEST_F(AuthClientTest, ASavedExpiryFarFromTheTokensIsLogged) {
    // The token ends in one hour, the saved field says two. The mismatch is only logged: the
    // session is still restored, and without a refresh, as the token has an hour left.
    const MivoAuthSession saved = savedSession(3600s, 7200s);
    sessionFile().write(saved);
    ASSERT_TRUE(runTask(client_->restoreSession()));
    const auto lines = authLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "restoreSession: expiry mismatch saved=" +
                            platform::isoTimestampUtc(saved.expiresAt()) +
                            " token=" + platform::isoTimestampUtc(*idTokenExpiry(saved.idToken())));
    EXPECT_EQ(lines[1], "restoreSession: restored, token still valid");
}

TEST_F(AuthClientTest, VerificationAndResetMailsGoOut) {
    const MivoAuthSession session = signIn();
    runTask(client_->sendEmailVerification(session));
    runTask(client_->sendPasswordResetEmail(session.email(), QStringLiteral("cs")));
    const auto outbox = cloud_.outbox();
    ASSERT_EQ(outbox.size(), 2u);
    EXPECT_EQ(outbox[0]["kind"], "VERIFY_EMAIL");
    EXPECT_EQ(outbox[1]["kind"], "PASSWORD_RESET");
    EXPECT_EQ(outbox[1]["payload"]["locale"], "cs");
    // The reset goes to the maker's function, which takes no key.
    const std::string resetTarget = cloud_.journal().back()["target"].get<std::string>();
    // The whole target is compared, so a key appended as a query would fail here, unlike in the
    // sign-in test, where one is expected.
    EXPECT_EQ(resetTarget, "/functions/requestPasswordReset");

    try {
        runTask(
            client_->sendPasswordResetEmail(QStringLiteral("no-address"), QStringLiteral("en")));
        ADD_FAILURE() << "no refusal";
    } catch (const MivoAuthException& failure) {
        // Refusals of the reset function pass through the same error codes as those of the
        // identity service, so callers handle both alike.
        EXPECT_EQ(failure.code(), MivoAuthErrorCode::invalidEmail);
    }
}

TEST_F(AuthClientTest, NetworkFailuresAndTimeOutsNameNoSecret) {
    // Listening and closing again yields a local port on which nothing answers, so the connection
    // is refused at once instead of waiting for a time limit.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    MivoAuthSettings unreachable = settings();
    unreachable.identityHost = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
    client_ = makeClient(unreachable);
    try {
        runTask(client_->signIn(QStringLiteral("a@example.test"), QStringLiteral("pw-secret-77")));
        ADD_FAILURE() << "no failure";
    } catch (const AuthHttpError& failure) {
        const std::string text = failure.what();
        EXPECT_FALSE(text.empty());
        // The address of the failed request holds the key and its body the password, so the error
        // text may quote neither.
        EXPECT_EQ(text.find(cloud_.settings().apiKey), std::string::npos) << text;
        EXPECT_EQ(text.find("pw-secret-77"), std::string::npos) << text;
    }

    MivoAuthSettings impatient = settings();
    // The limit of 300 ms runs out long before the 3 seconds for which the answer is held back, so
    // the timeout is certain to come first.
    impatient.requestLimit = 300ms;
    client_ = makeClient(impatient);
    cloud_.delayNext("POST", ":signInWithPassword", 3s);
    EXPECT_THROW(signIn(), AuthHttpTimeout);
    EXPECT_FALSE(client_->session());

    client_->close();
    // After close the same call fails before any answer, and with the general transport error, so
    // callers need no separate case for a closed client.
    EXPECT_THROW(signIn(), AuthHttpError);
}

// A request's limit runs on the client's timers: the answer held back by the service does not
// end the sign-in on its own, the limit's timer firing does, and nothing of it is kept.
TEST_F(AuthClientTest, TheRequestLimitRunsOnTheClientsTimers) {
    const auto timers = std::make_shared<support::ManualTimerFactory>();
    MivoAuthSettings held = settings();
    held.requestLimit = 7s;
    client_ = std::make_unique<MivoFirebaseAuthClient>(held, sessionFile(), clock_, timers);
    cloud_.delayNext("POST", ":signInWithPassword", 3s);
    auto signingIn = mivo::testing::startTask(
        client_->signIn(QStringLiteral("a@example.test"), QStringLiteral("pw-secret-77")));
    // The limit's timer must already run when the call first suspends, and it must be the only
    // one, with the interval taken from the settings.
    EXPECT_EQ(timers->runningIntervals(), std::vector<std::chrono::milliseconds>{7s});
    // Runs the event loop for 300 ms, well short of the 3 seconds the answer is held back. A limit
    // on any other, shorter timer would show here.
    QTest::qWait(300);
    EXPECT_FALSE(signingIn.done()) << "no limit but the client's timer";
    timers->fire(7s);
    const std::exception_ptr failure = signingIn.failure();
    // Must stop the test when there is no failure, since rethrowing a null exception pointer is
    // undefined.
    ASSERT_TRUE(failure);
    EXPECT_THROW(std::rethrow_exception(failure), AuthHttpTimeout);
    EXPECT_FALSE(client_->session());
    // A timer left running would fire into a request that has already ended.
    EXPECT_TRUE(timers->runningIntervals().empty());
}

} // namespace
} // namespace mivo::shell
