// The QR payment panel driven like a guest and a staff member would, against devcloud's guest
// payment function: each case clicks the panel's buttons and fires its timers by hand, checks
// what the panel shows and what devcloud was asked, and ends with the outcome handed over once.
#include "app/payments/payment_price_text.h"
#include "app/payments/screens/stripe_payment_panel_fixture_for_test.h"

#include <QTest>
#include <optional>
#include <set>

namespace mivo::payments {
namespace {

using Outcome = StripePaymentOutcome;

// One row of the table below. The script drives the panel to its end; outcome is what the owner
// must have been told by then, or nullopt when the panel is removed and nothing may be reported.
struct PanelCase {
    const char* name;
    void (*script)(QrPanelFixture& test);
    std::optional<Outcome> outcome;
};

// googletest finds this by argument-dependent lookup and prints the case's name in failure output,
// instead of the raw bytes of the struct.
void PrintTo(const PanelCase& row, std::ostream* out) {
    *out << row.name;
}

// Adds the table row to the shared fixture, so the test body can hand itself to a script that is a
// free function.
class QrPanelCaseTest : public QrPanelFixture, public ::testing::WithParamInterface<PanelCase> {};

// Needs a checkout to be there, as it dereferences without a check. The scripts call it only after
// a create that worked.
std::string sessionOf(QrPanelFixture& t) {
    return t.state().checkout()->sessionId.toStdString();
}

// The poll and a cancel race for the end of the panel. The poll wins with "paid", and the cancel's
// late answer must not report a second outcome.
void paidByThePoll(QrPanelFixture& t) {
    t.show();
    ASSERT_TRUE(t.created());
    ASSERT_TRUE(t.state().checkout());
    ASSERT_EQ(t.created_.size(), 1u);
    EXPECT_EQ(t.created_[0], *t.state().checkout());
    EXPECT_EQ(t.codeShownWhenCreated_, std::vector<bool>{false})
        << "the owner hears of the checkout before its QR code is shown";
    // The checks right after a tick() rely on it coming back only when the status answer has been
    // handled.
    t.tick();
    EXPECT_TRUE(t.results_.empty()) << "an open checkout changes nothing";

    // A cancel under way (held back by devcloud) when the poll finds the payment.
    t.cloud_.delayNext("POST", "/guestPayment", 600ms);
    t.click("stripe-cancel");
    // Create, cancel and status all post to the same path, and the delay goes to whichever request
    // comes next. Waiting here makes sure that the cancel has taken it, and not the status request
    // of the tick below.
    ASSERT_TRUE(t.waitUntil([&] { return t.callsOf("cancel").size() == 1; }));
    EXPECT_FALSE(t.button("stripe-cancel")->isEnabled());
    t.cloud_.moveCheckout(sessionOf(t), "paid");
    t.tick();
    // Comparing the whole list catches a wrong outcome and a repeated one alike.
    EXPECT_EQ(t.results_, std::vector<Outcome>{Outcome::paid});
    // The cancel comes back (with "paid", as devcloud cannot cancel a paid checkout) and finds the
    // panel closed.
    ASSERT_TRUE(t.waitUntil([&] { return t.callsOf("cancel").at(0).status == 200; }));
    // Gives the panel time to handle the late answer. A second report made in that time fails the
    // check of results_ in the test body.
    QTest::qWait(150);
}

// A cancel clicked before there is a session id cannot be sent yet. The panel stays busy, lets the
// create finish, and then cancels the checkout that came out of it.
void cancelWhileTheCreateRuns(QrPanelFixture& t) {
    t.cloud_.delayNext("POST", "/guestPayment", 500ms);
    t.show();
    t.click("stripe-cancel");
    EXPECT_TRUE(t.state().busy());
    EXPECT_FALSE(t.state().checkout()) << "the create is still under way";
    EXPECT_FALSE(t.button("stripe-cancel")->isEnabled());
    ASSERT_TRUE(t.waitUntil([&] { return t.state().closed(); }));
    const auto creates = t.callsOf("create");
    const auto cancels = t.callsOf("cancel");
    ASSERT_EQ(creates.size(), 1u) << "the cancel waited for the running create";
    ASSERT_EQ(cancels.size(), 1u);
    EXPECT_EQ(cancels[0].body.at("sessionId"), t.created_.at(0).sessionId.toStdString());
    // Looks at devcloud's own record as well as at the request: the checkout must really have
    // ended there.
    EXPECT_EQ(t.cloud_.checkout(t.created_.at(0).sessionId.toStdString()).at("state"), "expired");
}

// After a 500 the panel cannot know whether a checkout exists, so a cancel first creates again.
// The three queued failures are used up by the show, the first cancel and the second cancel. The
// first cancel leaves the panel open with a message, the second closes it.
void serverErrorCreatesAgain(QrPanelFixture& t) {
    t.cloud_.failNext("POST", "/guestPayment", 500, R"({"error":"provider down"})", 3);
    t.show();
    ASSERT_TRUE(t.created());
    EXPECT_TRUE(t.state().createFailed());
    EXPECT_FALSE(t.state().createRefused());
    EXPECT_TRUE(t.label("stripe-failed")->isVisible());
    EXPECT_TRUE(t.button("stripe-retry")->isVisible());

    t.click("stripe-cancel");
    // Waits for the end of the work, not for a closed panel: this first cancel has to fail and
    // leave both buttons usable.
    ASSERT_TRUE(t.waitUntil([&] { return !t.state().busy(); }));
    EXPECT_EQ(t.label("stripe-help")->text(), "Payment could not be cancelled. Try again.");
    EXPECT_TRUE(t.button("stripe-cancel")->isEnabled());
    EXPECT_TRUE(t.button("stripe-retry")->isEnabled());
    EXPECT_TRUE(t.results_.empty());
    ASSERT_EQ(t.callsOf("create").size(), 2u) << "the first cancel created again";

    t.click("stripe-cancel");
    ASSERT_TRUE(t.waitUntil([&] { return t.state().closed(); }));
    const auto creates = t.callsOf("create");
    ASSERT_EQ(creates.size(), 3u);
    for (const auto& create : creates) {
        EXPECT_EQ(create.status, 500);
        EXPECT_EQ(create.body.at("requestId"), t.state().requestId().toStdString())
            << "every create of the panel sends its one request id";
    }
    EXPECT_TRUE(t.callsOf("cancel").empty()) << "there never was a checkout to cancel";
}

// The status is a template argument so that each instance is a plain function that fits the script
// pointer of PanelCase.
template <int status>
void refusedCreateIsNotRepeated(QrPanelFixture& t) {
    // Only one failure is queued, so a second create made by mistake would succeed and show up in
    // the counts below.
    t.cloud_.failNext("POST", "/guestPayment", status, R"({"error":"no"})");
    t.show();
    ASSERT_TRUE(t.created());
    EXPECT_TRUE(t.state().createRefused());
    t.click("stripe-cancel");
    ASSERT_TRUE(t.waitUntil([&] { return t.state().closed(); }));
    EXPECT_EQ(t.callsOf("create").size(), 1u) << "a refused create is not made again";
    EXPECT_TRUE(t.callsOf("cancel").empty());
}

// The payment arrives before the panel has polled even once. The cancel is answered with the
// checkout's real state, and the panel must end as paid although the guest clicked cancel.
void cancelAnsweredPaid(QrPanelFixture& t) {
    t.show();
    ASSERT_TRUE(t.created());
    t.cloud_.moveCheckout(sessionOf(t), "paid");
    t.click("stripe-cancel");
    ASSERT_TRUE(t.waitUntil([&] { return t.state().closed(); }));
    EXPECT_TRUE(t.callsOf("status").empty()) << "the cancel's answer alone ended the panel";
}

// A checkout in "processing" is neither cancelled nor paid, so the cancel counts as failed and the
// panel stays open. The first tick still finds "processing" and reports nothing; the second finds
// "paid" and ends the panel.
void cancelAnsweredProcessing(QrPanelFixture& t) {
    t.show();
    ASSERT_TRUE(t.created());
    t.cloud_.moveCheckout(sessionOf(t), "processing");
    t.click("stripe-cancel");
    ASSERT_TRUE(t.waitUntil([&] { return !t.state().busy(); }));
    EXPECT_EQ(t.label("stripe-help")->text(), "Payment could not be cancelled. Try again.");
    EXPECT_TRUE(t.button("stripe-cancel")->isEnabled());
    EXPECT_FALSE(t.state().closed());
    EXPECT_TRUE(t.state().checkout()) << "the QR code stays";
    t.tick();
    EXPECT_TRUE(t.results_.empty());
    EXPECT_EQ(t.callsOf("status").size(), 1u) << "polling goes on";
    t.cloud_.moveCheckout(sessionOf(t), "paid");
    t.tick();
}

// The staff check decides whether a release goes ahead. A refusal must leave the panel as it was,
// so that the same button works on the next try.
void releaseRefusedThenGranted(QrPanelFixture& t) {
    t.show();
    ASSERT_TRUE(t.created());
    // Fires the call-staff timer by hand, because the release button is hidden until then.
    t.timers_.fire(t.state().parameters().callStaffAfter);
    t.authorize_ = false;
    t.click("stripe-release");
    ASSERT_TRUE(t.waitUntil([&] { return t.authorizeCalls_ == 1; }));
    // Without this pause the next check would pass before a wrongly sent cancel had time to reach
    // devcloud.
    QTest::qWait(100);
    EXPECT_TRUE(t.callsOf("cancel").empty()) << "a refused release sends nothing";
    EXPECT_FALSE(t.state().busy());
    // A refused release is not a failed cancel, so the guest must not be shown the "could not be
    // cancelled" text.
    EXPECT_FALSE(t.state().cancelFailed());

    t.authorize_ = true;
    t.click("stripe-release");
    ASSERT_TRUE(t.waitUntil([&] { return t.state().closed(); }));
    EXPECT_EQ(t.authorizeCalls_, 2);
    EXPECT_EQ(t.callsOf("cancel").size(), 1u);
}

void callStaffAfterTwoMinutes(QrPanelFixture& t) {
    t.show();
    ASSERT_TRUE(t.created());
    // Stops one poll short of the 120 second limit: 118 seconds at one request every 2 seconds
    // make 59 requests, and the staff line must still be hidden.
    t.passSeconds(0, 118);
    EXPECT_EQ(t.callsOf("status").size(), 59u) << "one status request every 2 seconds";
    EXPECT_FALSE(t.label("stripe-call-staff")->isVisible());
    EXPECT_FALSE(t.button("stripe-release")->isVisible());
    t.passSeconds(118, 120);
    EXPECT_TRUE(t.label("stripe-call-staff")->isVisible());
    EXPECT_EQ(t.label("stripe-call-staff")->text(), "Payment not arriving? Please call the staff.");
    EXPECT_TRUE(t.label("stripe-call-staff")->font().bold());
    EXPECT_TRUE(t.button("stripe-release")->isVisible());
    t.passSeconds(120, 200);
    EXPECT_TRUE(t.label("stripe-call-staff")->isVisible()) << "both stay";
    EXPECT_TRUE(t.button("stripe-release")->isVisible());
    EXPECT_TRUE(t.results_.empty()) << "without expireAfter the panel waits on";
    t.click("stripe-cancel");
    ASSERT_TRUE(t.waitUntil([&] { return t.state().closed(); }));
}

// With expireAfter set, the panel cancels its checkout without a click. The limit is checked from
// both sides: nothing has happened at 178 seconds, and at 180 one cancel goes out.
void expiresByItself(QrPanelFixture& t) {
    StripePaymentPanelParameters parameters = t.parameters();
    parameters.expireAfter = 180s;
    t.show(std::move(parameters));
    ASSERT_TRUE(t.created());
    t.passSeconds(0, 178);
    EXPECT_TRUE(t.callsOf("cancel").empty());
    EXPECT_TRUE(t.results_.empty());
    t.passSeconds(178, 180);
    ASSERT_TRUE(t.waitUntil([&] { return t.state().closed(); }));
    EXPECT_EQ(t.callsOf("cancel").size(), 1u);
}

void heldBackStatusIsNotAskedTwice(QrPanelFixture& t) {
    t.show();
    ASSERT_TRUE(t.created());
    t.cloud_.delayNext("POST", "/guestPayment", 600ms);
    // Fires the timer directly instead of calling tick(), so that the script can look at the panel
    // while the answer is still held back.
    t.timers_.fire(t.state().parameters().pollInterval);
    ASSERT_TRUE(t.waitUntil([&] { return t.callsOf("status").size() == 1; }));
    EXPECT_TRUE(t.state().checking());
    t.timers_.fire(t.state().parameters().pollInterval);
    QTest::qWait(100);
    EXPECT_EQ(t.callsOf("status").size(), 1u) << "no second status while the first is held back";
    // The held-back answer has to arrive first, since a poll fired while checking() is true sends
    // nothing. The tick below then makes the second request, which shows that polling was not left
    // blocked.
    ASSERT_TRUE(t.waitUntil([&] { return !t.state().checking(); }));
    t.cloud_.moveCheckout(sessionOf(t), "paid");
    t.tick();
    EXPECT_EQ(t.callsOf("status").size(), 2u);
}

// The owner must hear of the checkout even when the panel is gone before the create is answered,
// because the checkout then exists on devcloud all the same.
void removedWhileCreating(QrPanelFixture& t) {
    t.cloud_.delayNext("POST", "/guestPayment", 400ms);
    t.show();
    // The request has to be on its way before the panel is removed, or there would be no answer
    // left to arrive.
    ASSERT_TRUE(t.waitUntil([&] { return t.callsOf("create").size() == 1; }));
    t.panel_.reset();
    EXPECT_TRUE(t.timers_.runningIntervals().empty()) << "removing the panel stops its timers";
    ASSERT_TRUE(t.waitUntil([&] { return !t.created_.empty(); }));
    QTest::qWait(150);
    ASSERT_EQ(t.created_.size(), 1u);
    // Compares what the owner was told with what devcloud stored, so the late report is known to
    // describe this panel's own checkout.
    const devcloud::Json stored = t.cloud_.checkout(t.created_[0].sessionId.toStdString());
    EXPECT_EQ(stored.at("requestId"), t.callsOf("create").at(0).body.at("requestId"));
    EXPECT_EQ(stored.at("url"), t.created_[0].url.toStdString());
    EXPECT_TRUE(t.callsOf("status").empty()) << "no poll starts";
}

const PanelCase kCases[] = {
    {"PollAnsweringPaid", paidByThePoll, Outcome::paid},
    {"CancelWhileTheFirstCreateRuns", cancelWhileTheCreateRuns, Outcome::cancelled},
    {"CreateAnswered500", serverErrorCreatesAgain, Outcome::cancelled},
    {"CreateAnswered403", refusedCreateIsNotRepeated<403>, Outcome::cancelled},
    {"CreateAnswered503", refusedCreateIsNotRepeated<503>, Outcome::cancelled},
    {"CancelAnsweredPaid", cancelAnsweredPaid, Outcome::paid},
    {"CancelAnsweredProcessingThenPaid", cancelAnsweredProcessing, Outcome::paid},
    {"ReleaseRefusedThenGranted", releaseRefusedThenGranted, Outcome::staffReleased},
    {"CallStaffAfter120Seconds", callStaffAfterTwoMinutes, Outcome::cancelled},
    {"ExpireAfter180Seconds", expiresByItself, Outcome::cancelled},
    {"StatusHeldBack", heldBackStatusIsNotAskedTwice, Outcome::paid},
    {"RemovedWhileItsCreateRuns", removedWhileCreating, std::nullopt},
};

// Runs one row's script, then checks what all rows share: the outcome is reported once at most,
// and a finished or removed panel stays silent.
TEST_P(QrPanelCaseTest, EndsOnceWithItsOutcome) {
    const PanelCase& row = GetParam();
    row.script(*this);
    // A failed ASSERT inside a script returns from the script only, so the test has to stop here
    // itself.
    if (HasFatalFailure()) {
        return;
    }
    if (row.outcome) {
        EXPECT_EQ(results_, std::vector<Outcome>{*row.outcome});
        ASSERT_TRUE(panel_);
        EXPECT_TRUE(state().closed());
        EXPECT_FALSE(button("stripe-cancel")->isEnabled());
    } else {
        EXPECT_TRUE(results_.empty());
    }
    // After the end every timer may still fire: nothing is asked and nothing reported again.
    const std::size_t asked = calls().size();
    // Several rounds with a short wait between them also catch a timer or request that an earlier
    // round started.
    for (int round = 0; round < 3; ++round) {
        timers_.fireAll();
        QTest::qWait(30);
    }
    EXPECT_EQ(calls().size(), asked);
    EXPECT_EQ(results_.size(), row.outcome ? 1u : 0u);
    EXPECT_LE(created_.size(), 1u);
}

// The row's name becomes part of the test's name, so names must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Cases, QrPanelCaseTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The rows sit on both edges of the 400 to 499 range, where every status tested is a refusal.
// Among the 5xx rows only 503 counts as one, so 500, 502 and 504 leave a repeat of the create
// possible.
TEST(QrPanelRulesTest, RefusedCreateStatuses) {
    const std::pair<int, bool> rows[] = {{0, false},   {200, false}, {399, false}, {400, true},
                                         {401, true},  {403, true},  {499, true},  {500, false},
                                         {502, false}, {503, true},  {504, false}};
    for (const auto& [status, refused] : rows) {
        EXPECT_EQ(StripePaymentPanelState::isRefusedStatus(status), refused) << status;
    }
}

// The texts: the price in the screen's language, the help line and the labels given by the owner.
TEST_F(QrPanelFixture, TextsComeFromTheTableOrTheOwner) {
    StripePaymentPanelParameters given = parameters(1250);
    given.helpText = QStringLiteral("Pay first, then take your photos.");
    given.cancelLabel = QStringLiteral("Back");
    given.releaseLabel = QStringLiteral("Staff: let in");
    show(std::move(given));
    EXPECT_EQ(label("stripe-title")->text(), "Scan to pay " + paymentPriceText(u"en", 1250));
    // The line above builds its expected text with the same price function, so a wrong price
    // format would slip through there. This fixed text catches it.
    EXPECT_TRUE(label("stripe-title")->text().contains("12.50"));
    EXPECT_EQ(label("stripe-help")->text(), "Pay first, then take your photos.");
    EXPECT_EQ(button("stripe-cancel")->text(), "Back");
    EXPECT_EQ(button("stripe-release")->text(), "Staff: let in");
    ASSERT_TRUE(created());
    panel_.reset();

    // This panel is given no texts by the owner, so each one has to come from the language table.
    show(parameters(5000));
    EXPECT_EQ(label("stripe-title")->text(), "Scan to pay " + paymentPriceText(u"en", 5000));
    EXPECT_EQ(label("stripe-help")->text(),
              "Pay on your phone with a card, Apple Pay or Google Pay. Your photo prints right "
              "after.");
    EXPECT_EQ(button("stripe-cancel")->text(), "Back to photo");
    EXPECT_EQ(button("stripe-release")->text(), "Staff: release photo");
    EXPECT_TRUE(created());
}

// The retry button: shown only while the create failed, it creates again with the same id, and
// a working create brings the QR code up.
TEST_F(QrPanelFixture, RetryAfterAFailedCreateShowsTheCode) {
    cloud_.failNext("POST", "/guestPayment", 500);
    show();
    EXPECT_FALSE(button("stripe-retry")->isVisible()) << "not while the first create runs";
    ASSERT_TRUE(created());
    EXPECT_EQ(label("stripe-failed")->text(), "Payment could not start. Please call the staff.");
    click("stripe-retry");
    ASSERT_TRUE(waitUntil([&] { return state().checkout().has_value(); }));
    EXPECT_FALSE(button("stripe-retry")->isVisible());
    EXPECT_FALSE(label("stripe-failed")->isVisible());
    const auto creates = callsOf("create");
    ASSERT_EQ(creates.size(), 2u);
    EXPECT_EQ(creates[0].body.at("requestId"), creates[1].body.at("requestId"));
    // The retry sends the whole order again and not just the id; 2500 is the amount that a show()
    // without parameters asks for.
    EXPECT_EQ(creates[1].body.at("amountMinor"), 2500);
    EXPECT_EQ(creates[1].body.at("provider"), "stripe");
}

// Each panel draws its own request id.
TEST_F(QrPanelFixture, EachPanelHasItsOwnRequestId) {
    // A set drops duplicates, so three panels give a size of 3 only when all their ids differ.
    std::set<QString> ids;
    for (int made = 0; made < 3; ++made) {
        show();
        ASSERT_TRUE(created());
        ids.insert(state().requestId());
    }
    EXPECT_EQ(ids.size(), 3u);
}

} // namespace
} // namespace mivo::payments
