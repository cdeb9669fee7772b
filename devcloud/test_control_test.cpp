/*
 * Drives a running devcloud over HTTP and checks its test-control interface: the journal of
 * received calls, injected answers, delays and held calls. The fixture gives each test its own
 * TestCloud and a Documents client that signs with that cloud's account token. A test sets up an
 * injection, makes ordinary calls, then compares the answers and the journal with what it asked
 * for. The tests without the fixture start a plain DevCloud with default Settings, where the
 * control routes must be absent and the address must be loopback.
 */
#include "devcloud/dev_cloud.h"
#include "devcloud/test_http.h"

#include <future>
#include <gtest/gtest.h>
#include <thread>

namespace devcloud {
namespace {

using namespace testhttp;

class TestControlTest : public ::testing::Test {
  protected:
    TestControlTest() : documents(cloud, cloud.account().idToken) {}

    // Must be declared before documents: members are built in this order, and documents takes both
    // a reference to the cloud and its token.
    TestCloud cloud;
    Documents documents;
};

TEST_F(TestControlTest, JournalRecordsWhatWasReceived) {
    // Drops whatever was journalled while the cloud was set up, so the entry count below covers
    // just the two calls this test makes.
    cloud.clearJournal();
    EXPECT_TRUE(cloud.journal().empty()) << "control calls are not journalled";
    // The mask names "email" without giving it a value, so the recorded target must show both mask
    // entries, in order.
    documents.patch("users/" + cloud.account().uid, {{"uid", str(cloud.account().uid)}},
                    {"uid", "email"});
    cloud.client()->Get("/v0/b/" + cloud.settings().bucket + "/o/a%2Fb%20c?alt=media",
                        bearer(cloud.account().idToken));
    const auto entries = cloud.journal();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0]["method"], "PATCH");
    EXPECT_EQ(entries[0]["target"], documents.root() + "/users/" + cloud.account().uid +
                                        "?updateMask.fieldPaths=uid&updateMask.fieldPaths=email");
    EXPECT_EQ(entries[0]["headers"]["Authorization"], "Bearer " + cloud.account().idToken);
    EXPECT_EQ(Json::parse(entries[0]["body"].get<std::string>())["fields"]["uid"],
              str(cloud.account().uid));
    // The status is recorded with the request, so an entry describes the whole exchange.
    EXPECT_EQ(entries[0]["status"], 200);
    EXPECT_EQ(entries[1]["target"], "/v0/b/" + cloud.settings().bucket + "/o/a%2Fb%20c?alt=media")
        << "the raw target, not the decoded path";
    EXPECT_EQ(entries[1]["status"], 404);
}

TEST_F(TestControlTest, InjectedStatusAnswersTheNextMatchingCallsOnly) {
    const std::string path = "users/" + cloud.account().uid;
    // Answers two GETs whose target contains "/users/"; the PATCH injection below has an empty
    // filter, so it fits any target, and serves one call.
    cloud.failNext("GET", "/users/", 401, R"({"error":{"code":401}})", 2);
    cloud.failNext("PATCH", "", 503);
    // A call that does not match must get its real answer and use up neither of the two injected
    // ones.
    EXPECT_EQ(documents.get("events/x")->status, 404) << "another target";
    auto first = documents.get(path);
    EXPECT_EQ(first->status, 401);
    EXPECT_EQ(first->body, R"({"error":{"code":401}})");
    EXPECT_EQ(documents.get(path)->status, 401);
    // The 404 is the real answer, as nothing has written this document yet.
    EXPECT_EQ(documents.get(path)->status, 404) << "used up after two";
    EXPECT_EQ(documents.patch(path, {{"uid", str("u")}})->status, 503);
    EXPECT_EQ(documents.patch(path, {{"uid", str("u")}})->status, 200);

    cloud.answerNext("POST", ":runQuery", 200, Json::array({Json{{"readTime", "t"}}}));
    const auto canned = documents.query({{"from", {{{"collectionId", "events"}}}}});
    EXPECT_EQ(json(canned), Json::array({Json{{"readTime", "t"}}}));

    std::vector<int> statuses;
    for (const auto& entry : cloud.journal()) {
        if (entry["target"].get<std::string>().find("/users/") != std::string::npos) {
            statuses.push_back(entry["status"]);
        }
    }
    // Injected and real answers are journalled alike, in call order: two injected 401s, the real
    // 404, the injected 503, then the real 200.
    EXPECT_EQ(statuses, (std::vector<int>{401, 401, 404, 503, 200}));
}

TEST_F(TestControlTest, DelayedCallsStillGetTheirRealAnswer) {
    cloud.delayNext("GET", "", std::chrono::milliseconds(50));
    EXPECT_EQ(documents.get("events/none")->status, 404);
    EXPECT_EQ(cloud.journal().back()["status"], 404);
    EXPECT_EQ(
        cloud.client()->Post("/__devcloud/inject", R"({"times": 1})", "application/json")->status,
        400)
        << "an injection without a status or a delay";
}

TEST_F(TestControlTest, AHeldCallIsAnsweredOnceReleasedAndItsCloudStopsWithoutIt) {
    cloud.holdNext("GET", "/held");
    auto client = cloud.client();
    // The call runs on its own thread because it blocks until released, while this thread watches
    // the journal.
    std::future<int> answer =
        std::async(std::launch::async, [&] { return client->Get("/held")->status; });
    const auto journalled = [&] {
        for (const auto& entry : cloud.journal()) {
            if (entry["target"] == "/held") {
                return true;
            }
        }
        return false;
    };
    // Polls for up to 10 seconds (1000 waits of 10 ms). A held call is journalled before it is
    // answered, which shows that it has arrived.
    for (int waited = 0; waited < 1000 && !journalled(); ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(journalled());
    EXPECT_EQ(answer.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    cloud.releaseHeld();
    EXPECT_EQ(answer.get(), 404);

    // A call still held when its cloud stops is let go.
    auto stopped = std::make_unique<TestCloud>();
    stopped->holdNext("GET", "");
    auto other = stopped->client();
    // Only the end of the call matters, not its outcome, so the result is reduced to a bool that
    // may be either value.
    std::future<bool> ended =
        std::async(std::launch::async, [&] { return bool(other->Get("/x")); });
    for (int waited = 0; waited < 1000 && stopped->journal().empty(); ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Stops the cloud with the call still pending; the client is a separate object and outlives
    // it.
    stopped.reset();
    EXPECT_EQ(ended.wait_for(std::chrono::seconds(20)), std::future_status::ready);
}

TEST(TestControlOffTest, TheInterfaceIsAbsentWithoutTheFlag) {
    DevCloud cloud(Settings{});
    const std::string base = cloud.start();
    httplib::Client client(base);
    for (const char* route : {"/__devcloud/journal", "/__devcloud/outbox"}) {
        const auto result = client.Get(route);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 404);
    }
    EXPECT_EQ(client.Post("/__devcloud/expiredToken", R"({"uid":"x"})", "application/json")->status,
              404);
}

TEST(DevCloudAddressTest, BindsLoopbackOnly) {
    DevCloud cloud(Settings{});
    const std::string base = cloud.start();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(base.rfind("http://127.0.0.1:", 0), 0u);
    EXPECT_GT(cloud.port(), 0);
    EXPECT_EQ(base, "http://127.0.0.1:" + std::to_string(cloud.port()));
}

} // namespace
} // namespace devcloud
