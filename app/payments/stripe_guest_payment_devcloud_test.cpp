// The checkout client against devcloud's guestPayment function, as the booth meets it.
#include "app/payments/guest_payment_errors.h"
#include "app/payments/stripe_guest_payment_client.h"
#include "devcloud/test_cloud.h"
#include "testing/run_task.h"

#include <gtest/gtest.h>

namespace mivo::payments {
namespace {

using mivo::testing::runTask;

// The member order matters: current_ and client_ are initialised from cloud_, and the token
// functions use the members through this, so client_ comes last and goes first.
class GuestPaymentDevcloudTest : public ::testing::Test {
  protected:
    StripeGuestPaymentClient::Auth auth() {
        StripeGuestPaymentClient::Auth out;
        // Reads current_ at the time of the call, so a test can swap the token after the client
        // was built.
        out.currentToken = [this]() -> QCoro::Task<std::optional<QString>> {
            ++currentCalls_;
            co_return std::optional<QString>(current_);
        };
        out.refreshToken = [this]() -> QCoro::Task<std::optional<QString>> {
            ++refreshCalls_;
            // Asks devcloud for the account's token at each refresh, independent of what a test
            // put into current_.
            co_return std::optional<QString>(QString::fromStdString(cloud_.account().idToken));
        };
        return out;
    }

    // The guest payment calls devcloud received, oldest first.
    std::vector<devcloud::Json> paymentCalls() {
        std::vector<devcloud::Json> calls;
        for (const devcloud::Json& request : cloud_.journal()) {
            // Looks for the path anywhere in the target, so a prefix or a query does not matter.
            // An entry without a target counts as no match.
            if (request.value("target", "").find("/guestPayment") != std::string::npos) {
                calls.push_back(request);
            }
        }
        return calls;
    }

    devcloud::TestCloud cloud_;
    std::optional<QString> current_ = QString::fromStdString(cloud_.account().idToken);
    int currentCalls_ = 0;
    int refreshCalls_ = 0;
    StripeGuestPaymentClient client_{auth(),
                                     QUrl(QString::fromStdString(cloud_.guestPaymentUrl()))};
};

TEST_F(GuestPaymentDevcloudTest, APaidCheckoutIsSeenByThePoll) {
    const StripeCheckout checkout = runTask(client_.create(2500, "stripe", newStripeRequestId()));
    // Devcloud chooses the id and the url, so the test checks only that they are there.
    EXPECT_FALSE(checkout.sessionId.isEmpty());
    EXPECT_FALSE(checkout.url.isEmpty());
    EXPECT_EQ(runTask(client_.status(checkout.sessionId)), StripeCheckoutState::open);
    cloud_.moveCheckout(checkout.sessionId.toStdString(), "paid");
    EXPECT_EQ(runTask(client_.status(checkout.sessionId)), StripeCheckoutState::paid);
}

TEST_F(GuestPaymentDevcloudTest, ACancelledCheckoutReadsExpiredAndACancelLosesToAPayment) {
    const StripeCheckout cancelled = runTask(client_.create(3000, "stripe", newStripeRequestId()));
    EXPECT_EQ(runTask(client_.cancel(cancelled.sessionId)), StripeCheckoutState::expired);
    EXPECT_EQ(runTask(client_.status(cancelled.sessionId)), StripeCheckoutState::expired);

    // A second checkout with a fresh request id: the id used above would give the cancelled
    // checkout back.
    const StripeCheckout paid = runTask(client_.create(3000, "stripe", newStripeRequestId()));
    cloud_.moveCheckout(paid.sessionId.toStdString(), "paid");
    EXPECT_EQ(runTask(client_.cancel(paid.sessionId)), StripeCheckoutState::paid);
}

TEST_F(GuestPaymentDevcloudTest, CreateSendsTheRequestIdItIsGivenEveryTime) {
    const QString panel = newStripeRequestId();
    const StripeCheckout first = runTask(client_.create(2500, "stripe", panel));
    const StripeCheckout again = runTask(client_.create(2500, "stripe", panel));
    EXPECT_EQ(again.sessionId, first.sessionId);
    const auto calls = paymentCalls();
    ASSERT_EQ(calls.size(), 2u);
    for (const auto& call : calls) {
        // The journal keeps the body as text, so it is parsed once more to reach the request id.
        EXPECT_EQ(devcloud::Json::parse(call.at("body").get<std::string>()).at("requestId"),
                  panel.toStdString());
    }
}

// The refused call and its repeat make two journal entries with one refresh between them.
TEST_F(GuestPaymentDevcloudTest, AStaleTokenIsRefreshedOnceAndTheCallRepeated) {
    current_ = QStringLiteral("not-a-token");
    const StripeCheckout checkout = runTask(client_.create(2500, "stripe", newStripeRequestId()));
    EXPECT_FALSE(checkout.sessionId.isEmpty());
    EXPECT_EQ(refreshCalls_, 1);
    EXPECT_EQ(paymentCalls().size(), 2u);

    // A 500 is passed on at once, without a repeat of its own.
    cloud_.failNext("POST", "/guestPayment", 500, R"({"error":"provider down"})");
    // With a valid token again, a 401 cannot add a request of its own. The two calls from before
    // and this one make three; a fourth would mean that the 500 was repeated.
    current_ = QString::fromStdString(cloud_.account().idToken);
    try {
        runTask(client_.status(checkout.sessionId));
        FAIL() << "no failure";
    } catch (const GuestPaymentRequestException& error) {
        EXPECT_EQ(error.status(), 500);
    }
    EXPECT_EQ(paymentCalls().size(), 3u);
}

} // namespace
} // namespace mivo::payments
