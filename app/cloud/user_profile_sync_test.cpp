/*
 * Runs the profile sync against a test cloud and checks three traces of it: the requests sent, the
 * document stored and the sign-in log. The fixture's sync() does one whole run, and its helpers
 * pick the reads and the masked field names out of the recorded requests. The tests cover a new
 * account, an existing profile, an account whose profile is missing, and runs that must leave no
 * document behind.
 */
#include "app/cloud/cloud_test_fixture.h"
#include "app/cloud/user_profile_sync.h"

namespace mivo::cloud {
namespace {

using namespace testsupport;

// In the order in which the sync masks them, because the mask is compared as a list.
const std::vector<std::string> kSixFields = {"uid",         "email",       "displayName",
                                             "providerIds", "lastLoginAt", "updatedAt"};

class UserProfileTest : public CloudTest {
  protected:
    // Builds a new client for each call and runs the coroutine to its end, so a test can look at
    // the requests, the document and the log straight afterwards.
    void sync(bool isNewAccount, std::optional<QString> displayName = QString("Jana")) {
        auto client = std::make_shared<FirestoreRestClient>(
            FirestoreRestClient::Config{qs(cloud_.documentsUrl()), currentToken(), refreshToken(),
                                        nullptr, kFirestoreAttemptTimeout});
        runTask(syncUserProfile(std::move(displayName), "jana@example.test", client, isNewAccount,
                                currentToken()));
    }
    std::string userPath() const { return "users/" + uid(); }
    std::string authLog() const { return logs_.text(); }

    // The masked field names of the one PATCH sent, in order.
    std::vector<std::string> patchedMask() {
        const auto patches = requestsTo("documents/" + userPath());
        std::vector<std::string> mask;
        int count = 0;
        for (const auto& request : patches) {
            // The read of the profile goes to the same path, so requests are told apart by their
            // method.
            if (request["method"] != "PATCH") {
                continue;
            }
            ++count;
            const std::string target = request["target"];
            const std::string key = "updateMask.fieldPaths=";
            // Collects each repeated parameter of the request target. In
            // "updateMask.fieldPaths=uid&updateMask.fieldPaths=email" the first name ends at the
            // '&', giving "uid"; after the last one there is no '&', so the length becomes huge
            // and substr stops at the end of the text, giving "email".
            for (auto at = target.find(key); at != std::string::npos;
                 at = target.find(key, at + 1)) {
                const auto start = at + key.size();
                mask.push_back(target.substr(start, target.find('&', start) - start));
            }
        }
        // Names from a second PATCH would run on in the same list, so exactly one is required.
        EXPECT_EQ(count, 1);
        return mask;
    }
    std::size_t readsOfTheProfile() {
        std::size_t reads = 0;
        for (const auto& request : requestsTo("documents/" + userPath())) {
            reads += request["method"] == "GET" ? 1 : 0;
        }
        return reads;
    }

    CapturedBoothLogs logs_;
};

TEST_F(UserProfileTest, ANewAccountWritesEightFieldsWithoutReadingFirst) {
    sync(true, std::nullopt);

    // The caller has said that the account is new, so the sync has nothing to look up.
    EXPECT_EQ(readsOfTheProfile(), 0u);
    auto eight = kSixFields;
    eight.insert(eight.end(), {"createdAt", "newsletter"});
    EXPECT_EQ(patchedMask(), eight);
    const auto stored = cloud_.storedFields(userPath());
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ((*stored)["uid"], (Json{{"stringValue", uid()}}));
    EXPECT_EQ((*stored)["email"], (Json{{"stringValue", "jana@example.test"}}));
    // An absent display name is stored as an explicit null rather than left out.
    EXPECT_TRUE((*stored)["displayName"].contains("nullValue")) << stored->dump();
    EXPECT_EQ((*stored)["providerIds"]["arrayValue"]["values"],
              (Json::array({{{"stringValue", "password"}}})));
    EXPECT_EQ((*stored)["newsletter"], (Json{{"booleanValue", false}}));
    // Times are texts, all the same.
    const Json now = (*stored)["lastLoginAt"];
    ASSERT_TRUE(now.contains("stringValue")) << now.dump();
    EXPECT_TRUE(now["stringValue"].get<std::string>().ends_with("Z"));
    EXPECT_EQ((*stored)["updatedAt"], now);
    EXPECT_EQ((*stored)["createdAt"], now);
    EXPECT_NE(authLog().find("profile sync ok uid=" + uid() + " new=true"), std::string::npos)
        << authLog();
}

TEST_F(UserProfileTest, AnExistingProfileKeepsWhatTheBoothDoesNotWrite) {
    // Holds values unlike those of a new profile, an old date and a newsletter set to true, so an
    // overwrite would show. "plan" is a field the sync knows nothing about.
    cloud_.seedDocument(userPath(), {{"uid", {{"stringValue", uid()}}},
                                     {"createdAt", {{"stringValue", "2020-01-01T00:00:00.000Z"}}},
                                     {"newsletter", {{"booleanValue", true}}},
                                     {"plan", {{"stringValue", "pro"}}}});
    cloud_.clearJournal();
    sync(false);

    EXPECT_EQ(readsOfTheProfile(), 1u);
    EXPECT_EQ(patchedMask(), kSixFields);
    const auto stored = cloud_.storedFields(userPath());
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ((*stored)["createdAt"], (Json{{"stringValue", "2020-01-01T00:00:00.000Z"}}));
    EXPECT_EQ((*stored)["newsletter"], (Json{{"booleanValue", true}}));
    EXPECT_EQ((*stored)["plan"], (Json{{"stringValue", "pro"}}));
    EXPECT_EQ((*stored)["displayName"], (Json{{"stringValue", "Jana"}}));
    EXPECT_NE(authLog().find("profile sync ok uid=" + uid() + " new=false"), std::string::npos);
}

// No document is seeded, so the read finds nothing and the profile counts as new although the
// account does not.
TEST_F(UserProfileTest, AnExistingAccountWithoutAProfileWritesEightFields) {
    sync(false);
    EXPECT_EQ(readsOfTheProfile(), 1u);
    EXPECT_EQ(patchedMask().size(), 8u);
    EXPECT_NE(authLog().find("new=true"), std::string::npos);
}

// Each row stops the sync at a different point: at the read, for want of a token, or for want of a
// uid in it. The account must be an existing one, since a new one skips the read that the first
// row makes fail.
TEST_F(UserProfileTest, FailuresAreLoggedAndWriteNothing) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string logLine;
    };
    const Case cases[] = {
        {"a forbidden read", [&] { cloud_.failNext("GET", "documents/users/", 403, "denied"); },
         "profile sync failed: FirestoreRequestException(403): denied"},
        {"no token", [&] { tokens_->current.reset(); }, "profile sync skipped: no uid"},
        {"a token without an account id", [&] { tokens_->current = QString("not.a.jwt"); },
         "profile sync skipped: no uid"},
    };
    for (const auto& row : cases) {
        cloud_.clearJournal();
        row.arrange();
        sync(false);
        EXPECT_FALSE(cloud_.storedFields(userPath()).has_value()) << row.name;
        EXPECT_NE(authLog().find(row.logLine), std::string::npos) << row.name << ": " << authLog();
        // Two of the rows change the token, so a good one is put back before the next row runs.
        tokens_->current = qs(cloud_.account().idToken);
    }
    // Looked for after all rows, so that no run may have logged a success.
    EXPECT_EQ(authLog().find("profile sync ok"), std::string::npos);
}

} // namespace
} // namespace mivo::cloud
