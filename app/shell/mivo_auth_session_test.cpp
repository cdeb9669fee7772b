/*
 * Checks the session's JSON form, the expiry read from a token, the refresh decision, the mapping
 * of service messages to error codes, and the places of the session file. Several tests walk a
 * table of cases and print the failing one, so a new case is one more row. The session tests build
 * tokens with tokenWithPayload and measure time from the fixed kNow, so no result depends on the
 * real clock.
 */
#include "app/shell/auth_session_file.h"
#include "app/shell/mivo_auth_error.h"
#include "app/shell/mivo_auth_session.h"

#include <QByteArray>
#include <QDateTime>
#include <gtest/gtest.h>
#include <map>

namespace mivo::shell {
namespace {

using namespace std::chrono_literals;
using design::Json;
using TimePoint = MivoAuthSession::TimePoint;

// 2024-02-29T13:05:09.123 UTC. The 123 ms matter: they show that milliseconds survive saving, and
// that a token's whole-second expiry is compared with a finer time.
const TimePoint kNow = TimePoint(1'709'211'909'123ms);

// Wraps the payload between two fixed parts, since idTokenExpiry counts three parts but decodes
// the middle one. The base64url text goes without trailing "=", as in the compact JWT form, so
// decoding must cope with missing padding.
QString tokenWithPayload(const QByteArray& payload) {
    return QStringLiteral("eyJhbGciOiJSUzI1NiJ9.") +
           QString::fromLatin1(
               payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)) +
           QStringLiteral(".c2lnbmF0dXJl");
}

// The token's payload "{}" has no "exp", so the saved expiry, an hour after kNow, is the only one
// this session has.
MivoAuthSession sampleSession() {
    return MivoAuthSession(QStringLiteral("operator@example.test"), tokenWithPayload("{}"),
                           QStringLiteral("refresh-1"), kNow + 3600s, QStringLiteral("Booth One"));
}

TEST(MivoAuthSessionTest, JsonKeepsTheFieldsInOrderAndReadsBack) {
    const MivoAuthSession session = sampleSession();
    const Json json = session.toJson();
    // Order is compared as well as content, so the Json type must keep keys in the order toJson
    // assigns them; a type that sorts them would put "displayName" first.
    std::vector<std::string> keys;
    for (const auto& item : json.items()) {
        keys.push_back(item.key());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"email", "idToken", "refreshToken", "expiresAt",
                                              "displayName"}));
    // Local time without a zone.
    const std::string expires = json["expiresAt"].get<std::string>();
    EXPECT_EQ(expires.find('Z'), std::string::npos);
    EXPECT_EQ(expires.find('+'), std::string::npos);
    // The expiry can match because the session holds nothing finer than milliseconds, and text
    // saved as local time is read back as local time.
    EXPECT_EQ(MivoAuthSession::fromJson(json), session);
}

TEST(MivoAuthSessionTest, FromJsonReadsZonesAndRefusesOtherShapes) {
    Json utc = sampleSession().toJson();
    // The same instant as kNow, written with a zone: the "Z" must override the local-time reading
    // that text without a zone gets.
    utc["expiresAt"] = "2024-02-29T13:05:09.123Z";
    utc.erase("displayName");
    const auto fromUtc = MivoAuthSession::fromJson(utc);
    ASSERT_TRUE(fromUtc);
    EXPECT_EQ(fromUtc->expiresAt(), kNow);
    EXPECT_EQ(fromUtc->displayName(), QString());

    const struct {
        const char* name;
        const char* key;
        Json value;
    } cases[] = {
        {"email no text", "email", 5},
        {"id token missing", "idToken", nullptr},
        {"refresh token no text", "refreshToken", Json::array()},
        {"expiry no time", "expiresAt", "tomorrow"},
        {"expiry a number", "expiresAt", 1709211909},
    };
    for (const auto& entry : cases) {
        Json json = sampleSession().toJson();
        // Overwrites one good field at a time, so a refusal can come from that field alone. The
        // nullptr row stores a JSON null under the key: it is found, but is no text.
        json[entry.key] = entry.value;
        EXPECT_FALSE(MivoAuthSession::fromJson(json)) << entry.name;
    }
    EXPECT_FALSE(MivoAuthSession::fromJson(Json::array()));
    Json oddName = sampleSession().toJson();
    // A displayName of the wrong kind is treated unlike the four required fields: it reads as
    // empty and does not refuse the session.
    oddName["displayName"] = 3;
    ASSERT_TRUE(MivoAuthSession::fromJson(oddName));
    EXPECT_EQ(MivoAuthSession::fromJson(oddName)->displayName(), QString());
}

TEST(MivoAuthSessionTest, TokenExpiryIsReadFromTheTokenItself) {
    // The payload lengths vary the base64 remainder: the integer row has 18 bytes and needs no
    // padding, the numeric text has 20 and lacks one "=", the unpadded row has 16 and lacks two.
    const struct {
        const char* name;
        QString token;
        std::optional<TimePoint> expiry;
    } cases[] = {
        {"integer", tokenWithPayload(R"({"exp":1709211909})"), TimePoint(1709211909s)},
        {"numeric text", tokenWithPayload(R"({"exp":"1709211909"})"), TimePoint(1709211909s)},
        // Two bytes short of a full base64 group: padding is added as needed.
        {"unpadded", tokenWithPayload(R"({"exp":17092119})"), TimePoint(17092119s)},
        {"no exp", tokenWithPayload(R"({"iat":1})"), std::nullopt},
        {"exp a word", tokenWithPayload(R"({"exp":"soon"})"), std::nullopt},
        {"payload no object", tokenWithPayload("[1]"), std::nullopt},
        {"payload no JSON", tokenWithPayload("exp"), std::nullopt},
        {"two parts", QStringLiteral("abc.def"), std::nullopt},
        {"four parts", tokenWithPayload(R"({"exp":1})") + QStringLiteral(".x"), std::nullopt},
        {"not base64", QStringLiteral("a.%%%.c"), std::nullopt},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(idTokenExpiry(entry.token), entry.expiry) << entry.name;
    }
}

TEST(MivoAuthSessionTest, ATokenDueWithinTheMarginNeedsARefresh) {
    // Token expiries are whole seconds, so the cast drops kNow's 123 ms: 301 s ahead becomes a
    // real distance of 300.877 s, still just outside the 300 s margin.
    const auto tokenExpiringIn = [](std::chrono::seconds left) {
        const auto exp =
            std::chrono::duration_cast<std::chrono::seconds>((kNow + left).time_since_epoch())
                .count();
        return tokenWithPayload(QByteArray(R"({"exp":)") + QByteArray::number(qint64(exp)) + "}");
    };
    // The earlier expiry decides, so the rows put the near one in the token and in the saved time
    // by turns.
    const struct {
        const char* name;
        std::chrono::seconds tokenLeft;
        std::chrono::seconds savedLeft;
        bool due;
    } cases[] = {
        {"token 200 s ahead, saved an hour", 200s, 3600s, true},
        {"both an hour ahead", 3600s, 3600s, false},
        {"saved 200 s ahead, token an hour", 3600s, 200s, true},
        {"token 301 s ahead", 301s, 3600s, false},
        {"token already expired", -10s, 3600s, true},
    };
    for (const auto& entry : cases) {
        const MivoAuthSession session(QStringLiteral("a@b.c"), tokenExpiringIn(entry.tokenLeft),
                                      QStringLiteral("r"), kNow + entry.savedLeft);
        EXPECT_EQ(needsRefresh(session, kNow), entry.due) << entry.name;
    }
}

TEST(MivoAuthErrorTest, ServiceMessagesMapToCodes) {
    const struct {
        std::optional<QString> message;
        MivoAuthErrorCode code;
    } cases[] = {
        {QStringLiteral("INVALID_EMAIL"), MivoAuthErrorCode::invalidEmail},
        {QStringLiteral("EMAIL_NOT_FOUND"), MivoAuthErrorCode::invalidCredentials},
        {QStringLiteral("INVALID_PASSWORD"), MivoAuthErrorCode::invalidCredentials},
        {QStringLiteral("INVALID_LOGIN_CREDENTIALS"), MivoAuthErrorCode::invalidCredentials},
        {QStringLiteral("USER_DISABLED"), MivoAuthErrorCode::userDisabled},
        {QStringLiteral("EMAIL_EXISTS"), MivoAuthErrorCode::emailExists},
        {QStringLiteral("OPERATION_NOT_ALLOWED"), MivoAuthErrorCode::operationNotAllowed},
        {QStringLiteral("TOO_MANY_ATTEMPTS_TRY_LATER"), MivoAuthErrorCode::tooManyAttempts},
        {QStringLiteral("RESET_PASSWORD_EXCEED_LIMIT"), MivoAuthErrorCode::resetLimitExceeded},
        {QStringLiteral("WEAK_PASSWORD"), MivoAuthErrorCode::weakPassword},
        {QStringLiteral("WEAK_PASSWORD : Password should be at least 6 characters"),
         MivoAuthErrorCode::weakPassword},
        // Exact comparisons: a longer or differently cased message is another message.
        {QStringLiteral("INVALID_EMAIL : bad"), MivoAuthErrorCode::unknown},
        {QStringLiteral("email_exists"), MivoAuthErrorCode::unknown},
        {QStringLiteral("QUOTA_EXCEEDED"), MivoAuthErrorCode::unknown},
        {std::nullopt, MivoAuthErrorCode::unknown},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(authErrorCodeOf(entry.message), entry.code)
            << entry.message.value_or(QStringLiteral("<none>")).toStdString();
    }
}

TEST(MivoAuthErrorTest, TextNamesTheCodeAndTheMessage) {
    EXPECT_EQ(MivoAuthException(MivoAuthErrorCode::unexpectedResponse).text(),
              QStringLiteral("MivoAuthException(unexpectedResponse)"));
    const MivoAuthException weak(MivoAuthErrorCode::weakPassword,
                                 QStringLiteral("WEAK_PASSWORD : too short"));
    EXPECT_EQ(weak.text(),
              QStringLiteral("MivoAuthException(weakPassword, WEAK_PASSWORD : too short)"));
    // what() is fixed at construction while text() is put together when called; both must give the
    // same words.
    EXPECT_STREQ(weak.what(), "MivoAuthException(weakPassword, WEAK_PASSWORD : too short)");
}

TEST(AuthSessionFileTest, PlacesFollowTheUsersFolders) {
    const auto foldersOf = [](std::map<std::string, std::string> environment) {
        // The lambda owns its copy of the map, because the KnownFolders returned here outlives the
        // parameter it was built from.
        return platform::KnownFolders(
            [environment](const std::string& name) -> std::optional<std::string> {
                const auto it = environment.find(name);
                return it == environment.end() ? std::nullopt : std::optional(it->second);
            });
    };
    // The rows drop one variable at a time: with APPDATA the file and its legacy place differ;
    // without it both fall to XDG_DATA_HOME, and without that to .local/share under HOME.
    const struct {
        const char* name;
        std::map<std::string, std::string> environment;
        const char* file;
        const char* legacy;
    } cases[] = {
        {"APPDATA set",
         {{"APPDATA", "/r/appdata"}, {"XDG_DATA_HOME", "/r/data"}, {"HOME", "/r/home"}},
         "/r/appdata/Mivobox/auth_session.json",
         "/r/data/Mivobox/auth_session.json"},
        {"APPDATA unset: one place",
         {{"XDG_DATA_HOME", "/r/data"}, {"HOME", "/r/home"}},
         "/r/data/Mivobox/auth_session.json",
         "/r/data/Mivobox/auth_session.json"},
        {"nothing but HOME",
         {{"HOME", "/r/home"}},
         "/r/home/.local/share/Mivobox/auth_session.json",
         "/r/home/.local/share/Mivobox/auth_session.json"},
    };
    for (const auto& entry : cases) {
        const AuthSessionFile file = AuthSessionFile::forUser(foldersOf(entry.environment));
        EXPECT_EQ(file.file(), entry.file) << entry.name;
        EXPECT_EQ(file.legacyFile(), entry.legacy) << entry.name;
    }
}

} // namespace
} // namespace mivo::shell
