/*
 * Drives the guest payment function over HTTP, as the operator's program and the guest's browser
 * would. The fixture wraps the calls: call() sends any body with any token, and ok() builds on it
 * for calls that must succeed. Tests move a checkout either through the function and its page or
 * through TestCloud's control helpers, then read the outcome back with state(). Refused bodies are
 * a table of cases run by one parameterized test.
 */
#include "devcloud/test_http.h"

#include <gtest/gtest.h>

namespace devcloud {
namespace {

using namespace testhttp;

class GuestPaymentTest : public ::testing::Test {
  protected:
    httplib::Result call(const Json& body, const std::string& token) {
        return cloud.client()->Post("/functions/guestPayment", bearer(token), body.dump(),
                                    "application/json");
    }
    // Uses the cloud's own account and expects a 200, with the response body in the failure
    // message. Tests that expect a refusal use call() instead.
    Json ok(const Json& body) {
        const auto result = call(body, cloud.account().idToken);
        EXPECT_TRUE(result);
        EXPECT_EQ(result->status, 200) << result->body;
        return json(result);
    }
    // The request id has a fixed default, so two plain create() calls in one test give the same
    // checkout. A test that needs two must pass different ids.
    Json create(const std::string& requestId = "0123456789abcdef01234567",
                long long amount = 9900) {
        return ok({{"action", "create"},
                   {"amountMinor", amount},
                   {"currency", "czk"},
                   {"requestId", requestId},
                   {"provider", "stripe"}});
    }
    std::string state(const std::string& sessionId) {
        return ok({{"action", "status"}, {"sessionId", sessionId}})["state"];
    }

    // GoogleTest builds a new fixture for every test, so each one works with a TestCloud of its
    // own.
    TestCloud cloud;
};

TEST_F(GuestPaymentTest, CheckoutGoesFromOpenThroughProcessingToPaidAndStaysPaid) {
    const Json checkout = create();
    const std::string id = checkout["sessionId"];
    EXPECT_EQ(checkout["state"], "open");
    EXPECT_EQ(checkout["url"], cloud.publicSiteUrl() + "/checkout/" + id);
    EXPECT_EQ(state(id), "open");
    cloud.moveCheckout(id, "processing");
    EXPECT_EQ(state(id), "processing");
    // The cancel itself succeeds with a 200; it is the unchanged state in the answer that shows it
    // had no effect. The same holds below once the checkout is paid.
    EXPECT_EQ(ok({{"action", "cancel"}, {"sessionId", id}})["state"], "processing")
        << "a payment under way cannot be called back";
    cloud.moveCheckout(id, "paid");
    EXPECT_EQ(state(id), "paid");
    EXPECT_EQ(ok({{"action", "cancel"}, {"sessionId", id}})["state"], "paid");
    EXPECT_EQ(cloud.checkout(id)["amountMinor"], 9900);
}

TEST_F(GuestPaymentTest, CancelledCheckoutReadsExpired) {
    const std::string id = create()["sessionId"];
    EXPECT_EQ(ok({{"action", "cancel"}, {"sessionId", id}})["state"], "expired");
    EXPECT_EQ(state(id), "expired");
}

TEST_F(GuestPaymentTest, TheCheckoutPagePays) {
    const std::string id = create()["sessionId"];
    const auto page = cloud.client()->Get("/checkout/" + id);
    ASSERT_EQ(page->status, 200);
    // The default amount of 9900 must be shown as "99,00", which covers the padding of a rest
    // below 10.
    EXPECT_NE(page->body.find("99,00"), std::string::npos);
    ASSERT_EQ(cloud.client()->Post("/checkout/" + id + "/pay", "", "text/plain")->status, 200);
    // Asked through the function, so this shows that the page and the function work on the same
    // stored checkout.
    EXPECT_EQ(state(id), "paid");
}

// The amount stays the same in all three calls, as a changed amount under a used request id would
// be refused rather than matched.
TEST_F(GuestPaymentTest, RepeatedCreateWithTheSameRequestIdIsTheSameCheckout) {
    const Json first = create("aaaaaaaaaaaaaaaaaaaaaaaa");
    EXPECT_EQ(create("aaaaaaaaaaaaaaaaaaaaaaaa")["sessionId"], first["sessionId"]);
    EXPECT_NE(create("bbbbbbbbbbbbbbbbbbbbbbbb")["sessionId"], first["sessionId"]);
}

TEST_F(GuestPaymentTest, OutageReportsAreKept) {
    // The end of an outage is reported like its start, with only "down" changed. Two kept rows, in
    // the order sent, show that the second report does not replace the first.
    for (const bool down : {true, false}) {
        ok({{"action", "reportOutage"},
            {"boothId", "booth_1"},
            {"boothName", "Hall"},
            {"down", down},
            {"reason", "credentials"},
            {"behavior", "pause"}});
    }
    const auto outages = cloud.outageReports();
    ASSERT_EQ(outages.size(), 2u);
    EXPECT_EQ(outages[0]["down"], true);
    EXPECT_EQ(outages[1]["down"], false);
    // The body carries no uid, so this value can only come from the token.
    EXPECT_EQ(outages[1]["uid"], cloud.account().uid);
    EXPECT_EQ(outages[1]["behavior"], "pause");
}

struct BadCall {
    const char* name;
    Json body;
    int status;
};

// Joins the fixture with the parameter interface, so the cases can use call() and the cloud.
class GuestPaymentRefusalTest : public GuestPaymentTest,
                                public ::testing::WithParamInterface<BadCall> {};

// Sent with a valid token, so the status comes from the body and not from the caller check.
TEST_P(GuestPaymentRefusalTest, IsRefused) {
    const auto result = call(GetParam().body, cloud.account().idToken);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, GetParam().status) << result->body;
}

// Each create case has one bad field and is otherwise complete, so no other check can cause the
// 400. Zero fails as not positive and 1.5 as not an integer. The outage case has an empty
// "boothName", which is allowed, so the missing "down" is what gets refused. "cs_nope" is a
// well-formed text that names no checkout, hence 404 and not 400.
INSTANTIATE_TEST_SUITE_P(Calls, GuestPaymentRefusalTest,
                         ::testing::Values(BadCall{"unknownAction", {{"action", "refund"}}, 400},
                                           BadCall{"zeroAmount",
                                                   {{"action", "create"},
                                                    {"amountMinor", 0},
                                                    {"currency", "czk"},
                                                    {"requestId", "r"},
                                                    {"provider", "stripe"}},
                                                   400},
                                           BadCall{"fractionalAmount",
                                                   {{"action", "create"},
                                                    {"amountMinor", 1.5},
                                                    {"currency", "czk"},
                                                    {"requestId", "r"},
                                                    {"provider", "stripe"}},
                                                   400},
                                           BadCall{"otherCurrency",
                                                   {{"action", "create"},
                                                    {"amountMinor", 100},
                                                    {"currency", "eur"},
                                                    {"requestId", "r"},
                                                    {"provider", "stripe"}},
                                                   400},
                                           BadCall{"unknownCheckout",
                                                   {{"action", "status"}, {"sessionId", "cs_nope"}},
                                                   404},
                                           BadCall{"outageWithoutDown",
                                                   {{"action", "reportOutage"},
                                                    {"boothId", "b"},
                                                    {"boothName", ""},
                                                    {"reason", "credentials"},
                                                    {"behavior", "pause"}},
                                                   400}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GuestPaymentTest, AnotherAccountSeesNeitherTheCheckoutNorCallsWithoutAToken) {
    const std::string id = create()["sessionId"];
    const TestAccount other = cloud.signUp("other@example.test", "other-secret-1");
    const auto foreign = call({{"action", "status"}, {"sessionId", id}}, other.idToken);
    // The answer is the same 404 an unknown id gets, so the other account does not learn that the
    // checkout exists.
    EXPECT_EQ(foreign->status, 404);
    const auto cancelled = call({{"action", "cancel"}, {"sessionId", id}}, other.idToken);
    EXPECT_EQ(cancelled->status, 404);
    // Read by the owner: the other account's cancel must have changed nothing, not merely have
    // been answered with an error.
    EXPECT_EQ(state(id), "open");
    // The body also lacks "sessionId", yet the answer must be 401, which shows that the token is
    // checked before the fields.
    const auto anonymous = cloud.client()->Post(
        "/functions/guestPayment", Json{{"action", "status"}}.dump(), "application/json");
    EXPECT_EQ(anonymous->status, 401);
}

} // namespace
} // namespace devcloud
