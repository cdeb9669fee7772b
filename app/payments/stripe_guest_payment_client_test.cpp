/*
 * Runs StripeGuestPaymentClient over real HTTP against a small server on loopback, checking both
 * what the client makes of an answer and what it put on the wire. A test prepares the fake
 * function and the shared Tokens, runs a client task to its end with runTask, then reads the
 * journal and the call counters. The server handles requests on its own threads while the test
 * thread steers it, so one mutex guards the state they share. Request counts are exact: a retry
 * shows up as one more journal entry, and a call refused inside the client shows up as none.
 */
#include "app/payments/guest_payment_errors.h"
#include "app/payments/stripe_guest_payment_client.h"
#include "testing/run_task.h"

#include <QRegularExpression>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <httplib.h>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace mivo::payments {
namespace {

using design::Json;
using mivo::testing::runTask;

// The back end's guest payment function on loopback, as the booth sees it: checkouts made by
// create (the same request id gives the same checkout), queried and cancelled by id, and a
// journal of what arrived. Only the token it was given is accepted.
class FakeGuestPaymentFunction {
  public:
    // One request as it arrived. It is recorded before an answer is chosen, so held and refused
    // calls count as well.
    struct Received {
        std::string authorization;
        std::string contentType;
        std::string body;
    };

    explicit FakeGuestPaymentFunction(std::string acceptedToken)
        : acceptedToken_(std::move(acceptedToken)) {
        server_.Post("/guestPayment", [this](const httplib::Request& in, httplib::Response& out) {
            handle(in, out);
        });
        // The port is bound here, before the thread starts, so endpoint() is already valid when
        // the constructor returns.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // Bound means listening: calls made before the thread accepts them wait in the backlog.
        // But stop() only reaches a server that is already running: a test that sends nothing
        // would otherwise leave the listener running and the join waiting for ever.
        while (!server_.is_running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // The order matters: a handler still waiting in handle() has to be released first, because the
    // listener ends only once its handlers have finished, and the join waits for the listener.
    ~FakeGuestPaymentFunction() {
        release();
        server_.stop();
        thread_.join();
    }

    QUrl endpoint() const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/guestPayment").arg(port_));
    }

    // The guest pays on the checkout page.
    void pay(const std::string& sessionId) {
        // at() throws for an id that create never gave out, so a mistyped id fails the test
        // instead of adding a checkout.
        const std::lock_guard lock(mutex_);
        states_.at(sessionId) = "paid";
    }
    // The next calls get this answer instead of the function's own.
    void answerNext(int status, std::string body) {
        // Prepared answers are used up oldest first, one per request. They are taken before the
        // token check and leave the checkouts untouched, so a test can use them with a session id
        // that does not exist.
        const std::lock_guard lock(mutex_);
        answers_.push_back({status, std::move(body)});
    }
    // Calls wait without an answer until release.
    void hold() {
        const std::lock_guard lock(mutex_);
        holding_ = true;
    }
    void release() {
        {
            // The inner scope gives the mutex back before the notify, so that a woken handler can
            // take it at once.
            const std::lock_guard lock(mutex_);
            holding_ = false;
        }
        released_.notify_all();
    }
    void setAcceptedToken(std::string token) {
        const std::lock_guard lock(mutex_);
        acceptedToken_ = std::move(token);
    }

    // Returns a copy made under the mutex, since server threads may append to the journal while
    // the test reads it.
    std::vector<Received> received() {
        const std::lock_guard lock(mutex_);
        return received_;
    }
    std::vector<Json> bodies() {
        std::vector<Json> out;
        for (const Received& r : received()) {
            out.push_back(Json::parse(r.body));
        }
        return out;
    }

  private:
    void handle(const httplib::Request& in, httplib::Response& out) {
        // The journal comes first, then the hold, the prepared answers, the token check and last
        // the action. Tests rely on this order: a held call is already visible in received(), and
        // a wrong token gets 401 even for an unknown session id.
        std::unique_lock lock(mutex_);
        received_.push_back(
            {in.get_header_value("Authorization"), in.get_header_value("Content-Type"), in.body});
        // The wait gives up the mutex while it sleeps; otherwise received(), pay() and release()
        // would block the test thread for as long as a call is held.
        released_.wait(lock, [this] { return !holding_; });
        if (!answers_.empty()) {
            // Copied out, not bound by reference, because the erase on the next line destroys the
            // element.
            const auto [status, body] = answers_.front();
            answers_.erase(answers_.begin());
            out.status = status;
            out.set_content(body, "application/json");
            return;
        }
        if (in.get_header_value("Authorization") != "Bearer " + acceptedToken_) {
            out.status = 401;
            out.set_content(R"({"error":"unauthenticated"})", "application/json");
            return;
        }
        const Json request = Json::parse(in.body, nullptr, false);
        const std::string action = request.value("action", "");
        Json reply = Json::object();
        if (action == "create") {
            const std::string requestId = request.at("requestId").get<std::string>();
            // operator[] inserts an empty entry for a new request id, so size() already counts it:
            // the first id gives cs_test_1, the second cs_test_2. A known id finds its text filled
            // in and keeps both its session and that session's present state.
            auto& sessionId = byRequest_[requestId];
            if (sessionId.empty()) {
                sessionId = "cs_test_" + std::to_string(byRequest_.size());
                states_[sessionId] = "open";
            }
            reply = {{"sessionId", sessionId},
                     {"url", "https://checkout.example.test/pay/" + sessionId},
                     {"state", states_[sessionId]}};
        } else if (action == "status" || action == "cancel") {
            const auto found = states_.find(request.value("sessionId", ""));
            if (found == states_.end()) {
                out.status = 404;
                return;
            }
            // Only an open checkout can expire. A paid one stays paid, and the reply below reports
            // that, which is how a cancel learns that it came too late.
            if (action == "cancel" && found->second == "open") {
                found->second = "expired";
            }
            reply = {{"state", found->second}};
        } else if (action == "reportOutage") {
            reply = {{"ok", true}};
        } else {
            out.status = 400;
            return;
        }
        out.set_content(reply.dump(), "application/json");
    }

    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable released_;
    bool holding_ = false;
    std::string acceptedToken_;
    std::vector<std::pair<int, std::string>> answers_;
    std::vector<Received> received_;
    std::map<std::string, std::string> byRequest_;
    std::map<std::string, std::string> states_;
};

// What the token functions give and how often they were asked. (They hand out copies: QCoro 0.8
// moves from a non-const lvalue that is co_returned.)
struct Tokens {
    // An empty optional means that there is no token to give. Both start with the token the fake
    // accepts, so a test changes only the one it is about.
    std::optional<QString> current = QStringLiteral("token-1");
    std::optional<QString> refreshed = QStringLiteral("token-1");
    int currentCalls = 0;
    int refreshCalls = 0;
};

// The member order carries the set-up: client_ is built from the endpoint of function_ and from
// tokens_, so it is declared after both, and it is destroyed before the server it talks to.
class GuestPaymentClientTest : public ::testing::Test {
  protected:
    StripeGuestPaymentClient::Auth auth(bool withRefresh = true) {
        StripeGuestPaymentClient::Auth out;
        // The functions share tokens_ instead of copying its values, so a change a test makes
        // after the client was built counts from the next call on.
        out.currentToken = [state = tokens_]() -> QCoro::Task<std::optional<QString>> {
            ++state->currentCalls;
            co_return std::optional<QString>(state->current);
        };
        if (withRefresh) {
            out.refreshToken = [state = tokens_]() -> QCoro::Task<std::optional<QString>> {
                ++state->refreshCalls;
                co_return std::optional<QString>(state->refreshed);
            };
        }
        return out;
    }
    std::unique_ptr<StripeGuestPaymentClient> makeClient(bool withRefresh = true) {
        return std::make_unique<StripeGuestPaymentClient>(auth(withRefresh), function_.endpoint());
    }

    FakeGuestPaymentFunction function_{"token-1"};
    std::shared_ptr<Tokens> tokens_ = std::make_shared<Tokens>();
    std::unique_ptr<StripeGuestPaymentClient> client_ = makeClient();
};

// Gives the caught error back so that a test can look at its status and message. The caller names
// Error, and T follows from the task. An exception of another type passes through, and a call that
// succeeds ends in the logic_error, so both fail the test.
template <typename Error, typename T>
Error failureOf(QCoro::Task<T> task) {
    try {
        runTask(std::move(task));
    } catch (const Error& error) {
        return error;
    }
    throw std::logic_error("the call did not fail as expected");
}

// One create and two polls make the three journal entries. The caller gives the amount, the
// provider and the request id; the currency in the expected body is added by the client.
TEST_F(GuestPaymentClientTest, APaidCheckoutIsSeenByThePoll) {
    const QString requestId = newStripeRequestId();
    const StripeCheckout checkout = runTask(client_->create(2500, "stripe", requestId));
    EXPECT_EQ(checkout.sessionId, "cs_test_1");
    EXPECT_EQ(checkout.url, "https://checkout.example.test/pay/cs_test_1");
    EXPECT_EQ(runTask(client_->status(checkout.sessionId)), StripeCheckoutState::open);
    function_.pay(checkout.sessionId.toStdString());
    EXPECT_EQ(runTask(client_->status(checkout.sessionId)), StripeCheckoutState::paid);

    const auto received = function_.received();
    // An assertion that ends the test, since the lines below index into the list.
    ASSERT_EQ(received.size(), 3u);
    // The exact wire form: keys in order, the token as a bearer, JSON content.
    EXPECT_EQ(received[0].body, R"({"action":"create","amountMinor":2500,"currency":"czk",)"
                                R"("requestId":")" +
                                    requestId.toStdString() + R"(","provider":"stripe"})");
    EXPECT_EQ(received[1].body, R"({"action":"status","sessionId":"cs_test_1"})");
    for (const auto& r : received) {
        EXPECT_EQ(r.authorization, "Bearer token-1");
        EXPECT_EQ(r.contentType, "application/json");
    }
}

TEST_F(GuestPaymentClientTest, ACancelledCheckoutIsExpired) {
    const StripeCheckout checkout = runTask(client_->create(3000, "stripe", newStripeRequestId()));
    EXPECT_EQ(runTask(client_->cancel(checkout.sessionId)), StripeCheckoutState::expired);
    EXPECT_EQ(runTask(client_->status(checkout.sessionId)), StripeCheckoutState::expired);
    // Entry 0 is the create, entry 1 the cancel.
    EXPECT_EQ(function_.bodies()[1].dump(), R"({"action":"cancel","sessionId":"cs_test_1"})");
}

// The payment is recorded before the cancel arrives, so the fake keeps the state and the client
// must hand on paid as the result, not an error and not expired.
TEST_F(GuestPaymentClientTest, ACancelLosesToAPaymentThatCameFirst) {
    const StripeCheckout checkout = runTask(client_->create(3000, "stripe", newStripeRequestId()));
    function_.pay(checkout.sessionId.toStdString());
    EXPECT_EQ(runTask(client_->cancel(checkout.sessionId)), StripeCheckoutState::paid);
}

// The fake gives cs_test_1 for both calls with the first id and cs_test_2 for the next. The client
// must therefore pass the caller's id through unchanged; one drawn inside create would open a
// second checkout on a retry.
TEST_F(GuestPaymentClientTest, CreateSendsTheRequestIdItIsGivenEveryTime) {
    const QString panel = newStripeRequestId();
    const StripeCheckout first = runTask(client_->create(2500, "stripe", panel));
    // A retry of the same panel, say after a failure it could not see through.
    const StripeCheckout again = runTask(client_->create(2500, "stripe", panel));
    EXPECT_EQ(again, first);
    // A new panel draws a new id and gets its own checkout.
    const QString nextPanel = newStripeRequestId();
    EXPECT_NE(nextPanel, panel);
    EXPECT_NE(runTask(client_->create(2500, "stripe", nextPanel)).sessionId, first.sessionId);
    const auto bodies = function_.bodies();
    ASSERT_EQ(bodies.size(), 3u);
    EXPECT_EQ(bodies[0]["requestId"], panel.toStdString());
    EXPECT_EQ(bodies[1]["requestId"], panel.toStdString());
    EXPECT_EQ(bodies[2]["requestId"], nextPanel.toStdString());
}

TEST(StripeRequestIdTest, TwentyFourLowercaseHexDigitsEachTimeNew) {
    const QRegularExpression form(QStringLiteral("^[0-9a-f]{24}$"));
    // A set drops duplicates, so it reaches 200 entries only if no two of the 200 ids are equal.
    std::set<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString id = newStripeRequestId();
        EXPECT_TRUE(form.match(id).hasMatch()) << id.toStdString();
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 200u);
}

// The stale token is refused before the fake looks at the action, so the first try creates nothing
// and the repeat still gets cs_test_1. The repeat differs in its token only; its body has to be
// identical, request id included.
TEST_F(GuestPaymentClientTest, A401IsRepeatedOnceWithARefreshedToken) {
    tokens_->current = QStringLiteral("stale");
    tokens_->refreshed = QStringLiteral("token-1");
    EXPECT_EQ(runTask(client_->create(2500, "stripe", "req")).sessionId, "cs_test_1");
    const auto received = function_.received();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].authorization, "Bearer stale");
    EXPECT_EQ(received[1].authorization, "Bearer token-1");
    EXPECT_EQ(received[1].body, received[0].body);
    EXPECT_EQ(tokens_->refreshCalls, 1);
}

TEST_F(GuestPaymentClientTest, ASecond401FailsWithoutAnotherTry) {
    // The fake now refuses token-1, which is both the current and the refreshed token. The first
    // try and the one repeat make two requests, and the second 401 goes to the caller without
    // another refresh.
    function_.setAcceptedToken("nobody-has-this");
    const auto error = failureOf<GuestPaymentRequestException>(client_->status("cs_x"));
    EXPECT_EQ(error.status(), 401);
    EXPECT_EQ(error.message(), kGuestPaymentFailedMessage);
    EXPECT_EQ(function_.received().size(), 2u);
    EXPECT_EQ(tokens_->refreshCalls, 1);
}

// With no new token a repeat would be pointless, so the 401 already received is what the caller
// gets.
TEST_F(GuestPaymentClientTest, ARefreshWithoutATokenPassesTheFirstFailureOn) {
    tokens_->current = QStringLiteral("stale");
    tokens_->refreshed.reset();
    EXPECT_EQ(failureOf<GuestPaymentRequestException>(client_->status("cs_x")).status(), 401);
    EXPECT_EQ(function_.received().size(), 1u);
    // Without a refresh function there is no second try either.
    const auto noRefresh = makeClient(false);
    EXPECT_EQ(failureOf<GuestPaymentRequestException>(noRefresh->status("cs_x")).status(), 401);
    // The journal goes on across both clients: one request from the first and one from this one.
    EXPECT_EQ(function_.received().size(), 2u);
}

// The journal stays empty, so this 401 comes from the client itself and not from the server. The
// message tells the two apart, and a missing current token does not lead to a refresh.
TEST_F(GuestPaymentClientTest, WithoutATokenNothingIsSent) {
    tokens_->current.reset();
    const auto error =
        failureOf<GuestPaymentRequestException>(client_->create(2500, "stripe", "req"));
    EXPECT_EQ(error.status(), 401);
    EXPECT_EQ(error.message(), kGuestPaymentNoTokenMessage);
    EXPECT_TRUE(function_.received().empty());
    EXPECT_EQ(tokens_->refreshCalls, 0);
}

TEST_F(GuestPaymentClientTest, OtherFailureStatusesAreNotRetried) {
    // 201 is in the list because the client takes it as a failure too, even with a body that would
    // read as a valid state.
    const int statuses[] = {201, 500, 403};
    for (int status : statuses) {
        function_.answerNext(status, R"({"state":"open"})");
        const auto error = failureOf<GuestPaymentRequestException>(client_->status("cs_x"));
        EXPECT_EQ(error.status(), status);
        EXPECT_EQ(error.message(), kGuestPaymentFailedMessage);
    }
    // Three statuses and three requests: no call was repeated.
    EXPECT_EQ(function_.received().size(), 3u);
    EXPECT_EQ(tokens_->refreshCalls, 0);
}

// A reply that comes with status 200 but that the client must refuse for its content. The first
// field labels the case in the failure output.
struct ReplyCase {
    const char* what;
    bool create; // else status
    const char* body;
};

// The status is 200 throughout, so the error can only come from reading the body. State names are
// matched exactly: "Open" fails where "open" passes. A create needs its session id, its url and a
// known state, while the other calls need the state alone.
TEST_F(GuestPaymentClientTest, RepliesWithoutWhatTheCallNeedsFail) {
    const ReplyCase cases[] = {
        {"an array", false, R"([{"state":"open"}])"},
        {"no JSON", false, "state=open"},
        {"empty", false, ""},
        {"no state", false, R"({"status":"open"})"},
        {"unknown state", false, R"({"state":"complete"})"},
        {"state not text", false, R"({"state":1})"},
        {"create without url", true, R"({"sessionId":"cs_1","state":"open"})"},
        {"create without sessionId", true, R"({"url":"https://x","state":"open"})"},
        {"create with an unknown state", true,
         R"({"sessionId":"cs_1","url":"https://x","state":"Open"})"},
        {"create without state", true, R"({"sessionId":"cs_1","url":"https://x"})"},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.what);
        function_.answerNext(200, c.body);
        if (c.create) {
            EXPECT_THROW(runTask(client_->create(2500, "stripe", "req")), design::FormatError);
        } else {
            EXPECT_THROW(runTask(client_->status("cs_1")), design::FormatError);
        }
    }
    // Cancel reads its reply under the same rule. It is caught by hand here because the message is
    // checked as well as the type.
    function_.answerNext(200, "[]");
    try {
        runTask(client_->cancel("cs_1"));
        // ADD_FAILURE records the failure and goes on, so the complete reply below is still tried.
        ADD_FAILURE() << "an array was accepted";
    } catch (const design::FormatError& error) {
        EXPECT_STREQ(error.what(), kGuestPaymentUnexpectedMessage);
    }
    // A complete create reply gives the checkout.
    function_.answerNext(200, R"({"sessionId":"cs_9","url":"https://x/9","state":"open"})");
    EXPECT_EQ(runTask(client_->create(2500, "stripe", "req")),
              (StripeCheckout{"cs_9", "https://x/9"}));
}

TEST_F(GuestPaymentClientTest, OutageReportsSayDownAndUpTheSameWay) {
    runTask(client_->reportOutage(PaymentOutageBehavior::pause, "booth-7", "Hall B", true,
                                  "credentials"));
    runTask(client_->reportOutage(PaymentOutageBehavior::free, "booth-7", "Hall B", false,
                                  "credentials"));
    const auto bodies = function_.bodies();
    ASSERT_EQ(bodies.size(), 2u);
    // The expected text is not in alphabetical order, so the comparison also holds the client to
    // its order of keys. Between the two reports only down and the behavior differ.
    EXPECT_EQ(bodies[0].dump(), R"({"action":"reportOutage","boothId":"booth-7",)"
                                R"("boothName":"Hall B","down":true,"reason":"credentials",)"
                                R"("behavior":"pause"})");
    EXPECT_EQ(bodies[1].dump(), R"({"action":"reportOutage","boothId":"booth-7",)"
                                R"("boothName":"Hall B","down":false,"reason":"credentials",)"
                                R"("behavior":"free"})");
}

// The short limit of 300 ms keeps the test quick. The fake holds the request, so nothing but the
// client's own timer can end the call.
TEST_F(GuestPaymentClientTest, ACallWithoutAnAnswerTimesOut) {
    StripeGuestPaymentClient impatient(auth(), function_.endpoint(),
                                       std::chrono::milliseconds(300));
    function_.hold();
    EXPECT_THROW(runTask(impatient.status("cs_1")), GuestPaymentTimeoutError);
    function_.release();
}

// A running call must end with StateError although the server never answers it, and a later call
// must be refused with the same error.
TEST_F(GuestPaymentClientTest, ClosingEndsRunningCallsAndRefusesNewOnes) {
    function_.hold();
    // A named lambda: the coroutine refers to its captures while it waits.
    auto call = [this]() -> QCoro::Task<bool> {
        try {
            // Only StateError gives true. A normal reply gives false, and another error comes out
            // of runTask below and fails the test.
            co_await client_->status("cs_1");
        } catch (const design::StateError&) {
            co_return true;
        }
        co_return false;
    };
    QCoro::Task<bool> running = call();
    // The fake journals a request before holding it, so an entry proves that the call is under
    // way. Closing earlier might only test the refusal of a new call.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !function_.received().empty(); }, 10000));
    client_->close();
    EXPECT_TRUE(runTask(std::move(running)));
    function_.release();
    EXPECT_THROW(runTask(client_->status("cs_1")), design::StateError);
}

// Relies on nothing listening on port 1 of the loopback address. The connection fails before there
// is an HTTP status, hence a type of its own and not GuestPaymentRequestException.
TEST_F(GuestPaymentClientTest, ANetworkFailureIsATransportError) {
    StripeGuestPaymentClient nowhere(auth(), QUrl("http://127.0.0.1:1/guestPayment"));
    EXPECT_THROW(runTask(nowhere.status("cs_1")), GuestPaymentTransportError);
}

} // namespace
} // namespace mivo::payments
