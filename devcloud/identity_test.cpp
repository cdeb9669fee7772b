/*
 * Drives a devcloud over HTTP and checks accounts, ID tokens, refresh tokens and recorded mails
 * from the client's side. The tests share a fixture whose cloud comes with one account, and they
 * sign in with it, disable it or use its tokens. Whether an ID token works is shown by reading the
 * account's own document, which no test here writes: 401 means the token was refused, 404 that it
 * was accepted and the read got as far as the missing document.
 */
#include "devcloud/dev_cloud.h"
#include "devcloud/test_http.h"

#include <gtest/gtest.h>

namespace devcloud {
namespace {

using namespace testhttp;

// GoogleTest builds a new fixture for each test, so an account disabled or a mail recorded in one
// test's cloud is not seen by the next.
class IdentityTest : public ::testing::Test {
  protected:
    // An empty key stands for the cloud's own one, so only a test of the key itself has to name
    // one.
    httplib::Result post(const std::string& method, const Json& body, const std::string& key = {}) {
        return cloud.client()->Post("/v1/accounts:" + method +
                                        "?key=" + (key.empty() ? cloud.settings().apiKey : key),
                                    body.dump(), "application/json");
    }
    // The form goes out exactly as given, which lets a test leave a field out or send a wrong one.
    httplib::Result refresh(const std::string& form) {
        return cloud.client()->Post("/v1/token?key=" + cloud.settings().apiKey, form,
                                    "application/x-www-form-urlencoded");
    }
    static std::string message(const httplib::Result& result) {
        return json(result)["error"].value("message", "");
    }

    TestCloud cloud;
};

// The address is sent in mixed case and expected back in lower case, in the answer and in the
// token alike.
TEST_F(IdentityTest, SignUpGivesASessionWhoseTokenCarriesTheAccount) {
    const auto result = post(
        "signUp",
        {{"email", "New@Example.test"}, {"password", "secret-1"}, {"returnSecureToken", true}});
    ASSERT_EQ(result->status, 200);
    const Json answer = json(result);
    EXPECT_EQ(answer["email"], "new@example.test");
    EXPECT_EQ(answer["expiresIn"], "3600");
    EXPECT_FALSE(answer["refreshToken"].get<std::string>().empty());
    const Json claims = tokenPayload(answer["idToken"]);
    EXPECT_EQ(claims["user_id"], answer["localId"]);
    EXPECT_EQ(claims["sub"], answer["localId"]);
    EXPECT_EQ(claims["email"], "new@example.test");
    // The token's own lifetime has to agree with expiresIn, which is a text in the answer while
    // these claims are numbers.
    EXPECT_EQ(claims["exp"].get<long long>() - claims["iat"].get<long long>(), 3600);
}

TEST_F(IdentityTest, RefusalsCarryTheServiceMessage) {
    struct Case {
        const char* name;
        const char* method;
        Json body;
        std::string key;
        std::string message; // a prefix of the expected message
    };
    const std::string taken = cloud.account().email;
    // A wrong password and an unknown address expect the same message, so the answer does not tell
    // which addresses have accounts. The wrong-key case sends the right password, which leaves the
    // key as the only reason to refuse.
    const std::vector<Case> cases = {
        {"taken address",
         "signUp",
         {{"email", taken}, {"password", "secret-1"}},
         "",
         "EMAIL_EXISTS"},
        {"bad address",
         "signUp",
         {{"email", "not-an-address"}, {"password", "secret-1"}},
         "",
         "INVALID_EMAIL"},
        {"short password",
         "signUp",
         {{"email", "x@example.test"}, {"password", "abc"}},
         "",
         "WEAK_PASSWORD"},
        {"wrong password",
         "signInWithPassword",
         {{"email", taken}, {"password", "wrong-1"}},
         "",
         "INVALID_LOGIN_CREDENTIALS"},
        {"unknown address",
         "signInWithPassword",
         {{"email", "nobody@example.test"}, {"password", "secret-1"}},
         "",
         "INVALID_LOGIN_CREDENTIALS"},
        {"wrong key",
         "signInWithPassword",
         {{"email", taken}, {"password", cloud.account().password}},
         "wrong-key",
         "API key not valid"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = post(c.method, c.body, c.key);
        // A request that got no response gives an empty result, which must not be dereferenced
        // below.
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 400);
        // rfind with position 0 can match only at the start, so this compares a prefix and the
        // service may add details after it.
        EXPECT_EQ(message(result).rfind(c.message, 0), 0u) << message(result);
    }
}

TEST_F(IdentityTest, SignInWithThePasswordGivesTheSameAccount) {
    const TestAccount again = cloud.signIn(cloud.account().email, cloud.account().password);
    EXPECT_EQ(again.uid, cloud.account().uid);
    EXPECT_NE(again.refreshToken, cloud.account().refreshToken);
}

TEST_F(IdentityTest, ADisabledAccountCannotSignInAndItsTokensStopWorking) {
    const auto disabled =
        cloud.client()->Post("/__devcloud/disableAccount",
                             Json{{"uid", cloud.account().uid}}.dump(), "application/json");
    ASSERT_EQ(disabled->status, 200);
    // The password is the right one, so the refusal has to come from the account's state.
    const auto signIn = post("signInWithPassword", {{"email", cloud.account().email},
                                                    {"password", cloud.account().password}});
    EXPECT_EQ(message(signIn), "USER_DISABLED");
    // This token was issued before the account was disabled; a check of signature and expiry alone
    // would still let it through.
    Documents documents(cloud, cloud.account().idToken);
    EXPECT_EQ(documents.get("users/" + cloud.account().uid)->status, 401);
}

TEST_F(IdentityTest, RefreshGivesANewWorkingTokenForTheSameRefreshToken) {
    const auto result =
        refresh("grant_type=refresh_token&refresh_token=" + cloud.account().refreshToken);
    ASSERT_EQ(result->status, 200);
    const Json answer = json(result);
    // The refresh token is kept, not replaced, so a client can go on using the one it has.
    EXPECT_EQ(answer["refresh_token"], cloud.account().refreshToken);
    EXPECT_EQ(answer["user_id"], cloud.account().uid);
    EXPECT_EQ(answer["email"], cloud.account().email);
    EXPECT_EQ(answer["expires_in"], "3600");
    Documents documents(cloud, answer["id_token"]);
    EXPECT_EQ(documents.get("users/" + cloud.account().uid)->status, 404);
}

TEST_F(IdentityTest, RefreshRefusesBadForms) {
    EXPECT_EQ(message(refresh("grant_type=refresh_token&refresh_token=bogus")),
              "INVALID_REFRESH_TOKEN");
    // A real refresh token, so that only the grant type can be the cause.
    EXPECT_EQ(message(refresh("grant_type=password&refresh_token=" + cloud.account().refreshToken)),
              "INVALID_GRANT_TYPE");
    EXPECT_EQ(message(refresh("grant_type=refresh_token")), "MISSING_REFRESH_TOKEN");
}

TEST_F(IdentityTest, VerificationMailIsRecordedAndItsCodeVerifiesTheAddress) {
    // Sent first, so that the outbox count below also proves that a refused request records no
    // mail.
    ASSERT_EQ(post("sendOobCode", {{"requestType", "VERIFY_EMAIL"}, {"idToken", "forged"}})->status,
              400);
    const auto sent = post("sendOobCode",
                           {{"requestType", "VERIFY_EMAIL"}, {"idToken", cloud.account().idToken}});
    ASSERT_EQ(sent->status, 200);
    const auto mails = cloud.outbox();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0]["kind"], "VERIFY_EMAIL");
    EXPECT_EQ(mails[0]["email"], cloud.account().email);
    EXPECT_FALSE(tokenPayload(cloud.account().idToken)["email_verified"].get<bool>());

    const auto applied = post("update", {{"oobCode", mails[0]["payload"]["oobCode"]}});
    ASSERT_EQ(applied->status, 200);
    // Claims are fixed when a token is issued, so the change shows only in a token from a new
    // sign-in.
    const TestAccount again = cloud.signIn(cloud.account().email, cloud.account().password);
    EXPECT_TRUE(tokenPayload(again.idToken)["email_verified"].get<bool>());
}

TEST_F(IdentityTest, PasswordResetIsRecordedOnlyForKnownAddresses) {
    // Both addresses are answered with 200; only the outbox shows which of them has an account.
    for (const std::string& email : {cloud.account().email, std::string("nobody@example.test")}) {
        const auto result = cloud.client()->Post("/functions/requestPasswordReset",
                                                 Json{{"email", email}, {"locale", "de"}}.dump(),
                                                 "application/json");
        ASSERT_EQ(result->status, 200);
    }
    const auto mails = cloud.outbox();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0]["kind"], "PASSWORD_RESET");
    EXPECT_EQ(mails[0]["email"], cloud.account().email);
    EXPECT_EQ(mails[0]["payload"]["locale"], "de");
    const auto bad = cloud.client()->Post("/functions/requestPasswordReset",
                                          Json{{"email", "broken"}}.dump(), "application/json");
    EXPECT_EQ(bad->status, 400);
}

TEST_F(IdentityTest, ForgedAndExpiredTokensAreRefused) {
    const std::string good = cloud.account().idToken;
    // A token is header, payload and signature joined by dots. The two positions let the cases
    // below replace one part and keep the others.
    const auto first = good.find('.');
    const auto second = good.find('.', first + 1);
    Json claims = tokenPayload(good);
    claims["user_id"] = claims["sub"] = "someone-else";
    const std::string otherPayload =
        good.substr(0, first) + "." + base64UrlEncode(claims.dump()) + good.substr(second);
    const std::string noneAlgorithm = base64UrlEncode(R"({"alg":"none","typ":"JWT"})") + "." +
                                      good.substr(first + 1, second - first - 1) + ".";
    // A character inside the signature: every one of its bits counts (the last character's low
    // bits may be padding, so changing it between 'A' and 'B' can leave the signature as it was).
    std::string badSignature = good;
    // Halfway into the signature: with 43 characters after the second dot, this is the one at
    // offset 21.
    char& changed = badSignature[second + 1 + (good.size() - second - 1) / 2];
    changed = changed == 'A' ? 'B' : 'A';

    // Its account has the same e-mail address, but its token is signed with another secret.
    TestCloud otherCloud(TestCloud::Options{{}, false, cloud.account().email, "other-secret"});
    const struct {
        const char* name;
        std::string token;
    } cases[] = {
        {"payload changed", otherPayload},
        {"algorithm none", noneAlgorithm},
        {"signature changed", badSignature},
        {"expired", cloud.expiredToken()},
        {"another devcloud's key", otherCloud.account().idToken},
        {"not a token", "abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Documents documents(cloud, c.token);
        EXPECT_EQ(documents.get("users/" + cloud.account().uid)->status, 401);
    }
    // The counterpart of the refusals: a token with two minutes left gets through on the same
    // path, so the 401s above are due to the tokens.
    Documents documents(cloud, cloud.tokenExpiringIn(std::chrono::seconds(120)));
    EXPECT_EQ(documents.get("users/" + cloud.account().uid)->status, 404);
}

} // namespace
} // namespace devcloud
