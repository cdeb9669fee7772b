/*
 * Checks both claim readers against one table of tokens, most of them built by tokenWithPayload
 * from plain JSON text. Each row holds a token and the result expected from each reader, where an
 * empty optional means none. The loop runs both readers on each row, so a malformed token has to
 * give none twice, while a well-formed one may give one claim and not the other.
 */
#include "app/cloud/id_token_claims.h"

#include <QByteArray>
#include <gtest/gtest.h>
#include <optional>

namespace mivo::cloud {
namespace {

// header.payload.signature with the payload base64url-coded without padding.
QString tokenWithPayload(const QByteArray& payload) {
    // The padding is left out as in real tokens, so the reader has to restore it.
    const QByteArray encoded =
        payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    // The first and last parts are fixed text, because the readers use only the part between the
    // dots; they are there to make the count three.
    return QStringLiteral("eyJhbGciOiJSUzI1NiJ9.") + QString::fromLatin1(encoded) +
           QStringLiteral(".c2lnbmF0dXJl");
}

struct ClaimCase {
    const char* name;
    QString token;
    std::optional<QString> uid;
    std::optional<QString> email;
};

TEST(IdTokenClaimsTest, ReadsTheAccountIdAndEmailOrGivesNone) {
    const std::optional<QString> none;
    // The rows with two and four parts carry a payload that would decode well, such as "a.e30", so
    // only the count of parts can refuse them.
    const ClaimCase cases[] = {
        {"both claims", tokenWithPayload(R"({"user_id":"u1","sub":"s1","email":"a@b.c"})"), "u1",
         "a@b.c"},
        {"only sub", tokenWithPayload(R"({"sub":"s1"})"), "s1", none},
        {"null user_id falls back to sub", tokenWithPayload(R"({"user_id":null,"sub":"s1"})"), "s1",
         none},
        {"empty user_id", tokenWithPayload(R"({"user_id":"","sub":"s1","email":""})"), none, ""},
        {"user_id of another kind does not fall back",
         tokenWithPayload(R"({"user_id":5,"sub":"s1"})"), none, none},
        {"email of another kind", tokenWithPayload(R"({"user_id":"u","email":1})"), "u", none},
        {"payload needing two padding characters", tokenWithPayload(R"({"sub":"ab"})"), "ab", none},
        {"non-ASCII claim", tokenWithPayload(R"({"sub":"Žofie"})"), QStringLiteral("Žofie"), none},
        {"two parts", QStringLiteral("a.") + tokenWithPayload("{}").section(u'.', 1, 1), none,
         none},
        {"four parts", tokenWithPayload(R"({"sub":"s"})") + QStringLiteral(".x"), none, none},
        {"payload that is not JSON", tokenWithPayload("not json"), none, none},
        {"payload that is a JSON list", tokenWithPayload(R"(["sub"])"), none, none},
        {"payload that is not UTF-8", tokenWithPayload("{\"sub\":\"\xff\"}"), none, none},
        {"payload that is not base64url", QStringLiteral("a.b*c.d"), none, none},
        {"empty token", QString(), none, none},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(uidFromIdToken(row.token), row.uid) << row.name;
        EXPECT_EQ(emailFromIdToken(row.token), row.email) << row.name;
    }
}

} // namespace
} // namespace mivo::cloud
