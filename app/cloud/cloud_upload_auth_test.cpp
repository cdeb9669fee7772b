/*
 * Checks how the upload bundle picks its token, when it retries and which failure reaches the
 * caller. Most retry tests run a scripted action that records the config of each attempt, while
 * the token functions read their answers from the fixture's shared token state. The last test
 * sends a real package upload to the in-process cloud and reads the order of calls from its
 * journal.
 */
#include "app/cloud/cloud_test_fixture.h"
#include "app/cloud/cloud_upload_auth.h"
#include "app/cloud/http_photo_upload_client.h"
#include "app/design/errors.h"
#include "platform/scoped_temp_folder.h"
#include "testing/file_text.h"

#include <filesystem>
#include <stdexcept>
#include <vector>

namespace mivo::cloud {
namespace {

using namespace testsupport;

// What one attempt of the action does.
enum class Outcome { succeed, function401, storage401, function500, stateError };

class CloudUploadAuthTest : public CloudTest {
  protected:
    // The token functions share tokens_ with the fixture, so a test may change the tokens after
    // the bundle is made. hasSession and uid stay empty.
    CloudUploadAuth auth(bool withRefresh = true) const {
        CloudUploadAuth bundle;
        bundle.endpoint = qs(cloud_.uploadFunctionUrl());
        bundle.currentIdToken = currentToken();
        if (withRefresh) {
            bundle.forceRefreshIdToken = refreshToken();
        }
        return bundle;
    }

    // Runs an action that plays the outcomes in turn and records the config of each attempt.
    int runScripted(const CloudUploadAuth& bundle, std::vector<Outcome> outcomes,
                    std::optional<CloudUploadConfig> initial = {}) {
        auto action = [this, outcomes](CloudUploadConfig config) -> QCoro::Task<int> {
            // The number of recorded attempts picks the outcome, so attempts_ must be cleared
            // between runs. With one entry left over, the script {function401, succeed} would
            // start at succeed and never test the retry.
            const std::size_t index = attempts_.size();
            attempts_.push_back(config);
            // Attempts past the end of the script succeed, so one retry too many shows as a
            // missing failure.
            const Outcome outcome = index < outcomes.size() ? outcomes[index] : Outcome::succeed;
            switch (outcome) {
            case Outcome::function401:
                throw PhotoUploadRequestException(401, QStringLiteral("first"));
            case Outcome::storage401:
                throw StorageRequestException(401, QStringLiteral("first"));
            case Outcome::function500:
                throw PhotoUploadRequestException(500, QStringLiteral("first"));
            case Outcome::stateError:
                throw design::StateError("first");
            case Outcome::succeed:
                break;
            }
            // The result is the number of the attempt that succeeded: index 1, the retry, gives 2.
            co_return int(index) + 1;
        };
        return runTask(bundle.run(std::move(action), std::move(initial)));
    }

    // One config for each attempt, recorded before its outcome is played, so failed attempts count
    // too.
    std::vector<CloudUploadConfig> attempts_;
};

TEST_F(CloudUploadAuthTest, ResolveGivesTheEndpointWithAToken) {
    const CloudUploadAuth bundle = auth();
    tokens_->current = QStringLiteral("current-token");
    tokens_->refreshed = QStringLiteral("refreshed-token");
    EXPECT_EQ(runTask(bundle.resolve()),
              (CloudUploadConfig{bundle.endpoint, QStringLiteral("current-token")}));
    EXPECT_EQ(runTask(bundle.resolve(true)),
              (CloudUploadConfig{bundle.endpoint, QStringLiteral("refreshed-token")}));

    struct Case {
        const char* name;
        std::optional<QString> token;
        QString endpoint;
    };
    // Each case spoils one input and leaves the other usable, so that input alone must be what
    // makes resolve() give none.
    const std::vector<Case> none = {
        {"no token", std::nullopt, bundle.endpoint},
        {"empty token", QString(), bundle.endpoint},
        {"blank endpoint", QStringLiteral("t"), QStringLiteral("  ")},
    };
    for (const Case& c : none) {
        CloudUploadAuth variant = bundle;
        variant.endpoint = c.endpoint;
        tokens_->current = c.token;
        EXPECT_FALSE(runTask(variant.resolve()).has_value()) << c.name;
    }
    // The current token is still "t" from the last case, so this also shows that a forced refresh
    // does not fall back to it.
    CloudUploadAuth withoutRefresh = auth(false);
    EXPECT_FALSE(runTask(withoutRefresh.resolve(true)).has_value());
}

TEST_F(CloudUploadAuthTest, ConfigIsConfiguredByItsEndpointAlone) {
    // An empty token still counts as configured, while an endpoint of only a space and a tab does
    // not, even with a token.
    EXPECT_TRUE((CloudUploadConfig{QStringLiteral("https://x/uploadBoothPhoto"), QString()})
                    .isConfigured());
    EXPECT_FALSE(
        (CloudUploadConfig{QStringLiteral(" \t"), QStringLiteral("token")}).isConfigured());
}

TEST_F(CloudUploadAuthTest, IsLoggedInFollowsTheSessionCheck) {
    CloudUploadAuth bundle = auth();
    // auth() sets no session check, which must read as not logged in.
    EXPECT_FALSE(runTask(bundle.isLoggedIn()));
    for (const std::optional<bool> held :
         {std::optional<bool>(true), std::optional<bool>(false), std::optional<bool>()}) {
        // The lambda lives in bundle.hasSession while its task runs, so the captured value stays
        // valid.
        bundle.hasSession = [held]() -> QCoro::Task<std::optional<bool>> {
            co_return std::optional<bool>(held);
        };
        EXPECT_EQ(runTask(bundle.isLoggedIn()), held.value_or(false));
    }
}

TEST_F(CloudUploadAuthTest, A401IsRetriedOnceWithTheRefreshedToken) {
    tokens_->current = QStringLiteral("old");
    tokens_->refreshed = QStringLiteral("new");
    // The upload function and storage raise different exception types, and a 401 from either must
    // lead to the retry.
    for (const Outcome first : {Outcome::function401, Outcome::storage401}) {
        attempts_.clear();
        EXPECT_EQ(runScripted(auth(), {first, Outcome::succeed}), 2);
        ASSERT_EQ(attempts_.size(), 2u);
        EXPECT_EQ(attempts_[0].idToken, "old");
        EXPECT_EQ(attempts_[1].idToken, "new");
    }
    // The second answer is final, 401 or not.
    attempts_.clear();
    // Were there a third attempt, it would run past the script and succeed, so reaching the line
    // after the call means run() retried more than once.
    try {
        runScripted(auth(), {Outcome::function401, Outcome::function401});
        ADD_FAILURE() << "no failure";
    } catch (const PhotoUploadRequestException& error) {
        EXPECT_EQ(error.status(), 401);
    }
    EXPECT_EQ(attempts_.size(), 2u);
}

TEST_F(CloudUploadAuthTest, FailuresThatAreNotRetried) {
    struct Case {
        const char* name;
        Outcome first;
        bool withRefresh;
        std::optional<QString> refreshed;
    };
    // The first two cases have a working refresh but the wrong kind of failure. The other three
    // start with a 401 but can get no usable new token.
    const std::vector<Case> cases = {
        {"a 500", Outcome::function500, true, QStringLiteral("new")},
        {"another error", Outcome::stateError, true, QStringLiteral("new")},
        {"401 without refresh function", Outcome::function401, false, QStringLiteral("new")},
        {"401 and the refresh gives none", Outcome::function401, true, std::nullopt},
        {"401 and the refresh gives empty", Outcome::storage401, true, QString()},
    };
    for (const Case& c : cases) {
        attempts_.clear();
        tokens_->refreshed = c.refreshed;
        try {
            // The second outcome is a success, so a wrong retry would end without an exception and
            // be reported by the next line.
            runScripted(auth(c.withRefresh), {c.first, Outcome::succeed});
            ADD_FAILURE() << c.name << ": no failure";
        } catch (const std::exception& error) {
            // The first failure itself comes through.
            EXPECT_NE(std::string(error.what()).find("first"), std::string::npos) << c.name;
        }
        // Even where the refresh function is asked, the action must not run again without a token.
        EXPECT_EQ(attempts_.size(), 1u) << c.name;
    }
}

TEST_F(CloudUploadAuthTest, TheInitialConfigIsUsedAsItIsAndNoConfigIsA401) {
    // The empty token would make resolve() give none, but a config handed in skips that check.
    const CloudUploadConfig initial{QStringLiteral("https://elsewhere/uploadBoothPhoto"),
                                    QString()};
    EXPECT_EQ(runScripted(auth(), {Outcome::succeed}, initial), 1);
    ASSERT_EQ(attempts_.size(), 1u);
    EXPECT_EQ(attempts_[0], initial);
    // No call to the token function shows that resolve() was not used for the first attempt.
    EXPECT_EQ(tokens_->currentCalls, 0);

    attempts_.clear();
    tokens_->current.reset();
    try {
        runScripted(auth(), {Outcome::succeed});
        ADD_FAILURE() << "no failure";
    } catch (const PhotoUploadRequestException& error) {
        EXPECT_EQ(error.status(), 401);
        EXPECT_EQ(error.message(), QString::fromLatin1(kNoIdTokenMessage));
    }
    // The 401 comes from run() itself, before the action is called at all.
    EXPECT_TRUE(attempts_.empty());
}

TEST_F(CloudUploadAuthTest, ARetriedPackageUploadStartsAgainWithANewBegin) {
    const platform::ScopedTempFolder temp("mivo-upload-auth-test");
    const std::filesystem::path folder = temp.path();
    mivo::testing::writeFileText(folder / "session.zip", "package bytes");
    const QString path = QString::fromStdString((folder / "session.zip").string());

    HttpPhotoUploadClient client({qs(cloud_.baseUrl()), qs(cloud_.settings().bucket), nullptr});
    const CloudUploadAuth bundle = auth();
    // Both token functions give the same account token here, so the retry is caused by this staged
    // storage failure and not by a stale token.
    cloud_.failNext("POST", "/v0/b/", 401, R"({"error":{"code":401}})");
    // The request is built anew from the config of each attempt, so the retry carries the
    // refreshed token. The client is captured by reference and must outlive the run.
    auto action = [&client, path](CloudUploadConfig config) -> QCoro::Task<PhotoUploadResult> {
        PhotoUploadRequest request;
        request.endpoint = config.endpoint;
        request.idToken = config.idToken;
        request.eventId = QStringLiteral("e1");
        request.sessionId = QStringLiteral("s1");
        request.photoId = QStringLiteral("p1");
        request.filePath = path;
        co_return co_await client.uploadPhoto(std::move(request));
    };
    const PhotoUploadResult result = runTask(bundle.run(std::move(action)));
    EXPECT_FALSE(result.downloadUrl.isEmpty());
    EXPECT_EQ(tokens_->refreshCalls, 1);

    std::vector<std::string> actions;
    for (const Json& entry : requestsTo("uploadBoothPhoto")) {
        actions.push_back(Json::parse(entry["body"].get<std::string>()).value("action", ""));
    }
    // The first attempt stops at the refused storage call, before its finalize. The second starts
    // over with its own begin and goes through to finalize.
    EXPECT_EQ(actions, (std::vector<std::string>{"begin", "begin", "finalize"}));
    // One storage request was refused and one accepted, so the package was sent again after the
    // new begin.
    EXPECT_EQ(requestsTo("/v0/b/").size(), 2u);
}

} // namespace
} // namespace mivo::cloud
