// The outage report of the QR payments against devcloud's guest payment function: what each
// evaluation after a snapshot load sends, the retry of a failed report, and what guests see while
// the provider refuses the owner's credentials (the process-wide flag set by the test).
#include "app/guest/guest_outage_report.h"
#include "app/guest/guest_screen_fixture.h"
#include "app/payments/checkout_credentials.h"
#include "testing/run_task.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace mivo::guest {
namespace {

using namespace testing;
using mivo::testing::runTask;
using payments::BoothQrPayment;
using payments::EventQrPayment;

class OutageReportTest : public GuestScreenTest {
  protected:
    void chargedEvent(payments::PaymentOutageBehavior behavior) {
        setBoothQrPayment(BoothQrPayment(BoothQrPayment::Fields{
            .enabled = true, .priceMinor = 5000, .outageBehavior = behavior}));
        createEvent([](storage::EventSettingsUpdate& update) {
            update.qrPayment = EventQrPayment(EventQrPayment::Fields{});
        });
        repository_->settings().setAppSetting(QStringLiteral("booth_id"),
                                              QStringLiteral("booth-7"));
        repository_->settings().setAppSetting(QStringLiteral("booth_name"),
                                              QStringLiteral("Lobby"));
    }
    // Loads the snapshot again, as every step of the screen that reloads it does, and lets the
    // report it may start run.
    void reload(GuestBoothScreenState& state) {
        runTask(state.loadAdminSnapshot());
        QTest::qWait(50);
    }
    bool retryArmed() const {
        const auto running = timers_->runningIntervals();
        return std::find(running.begin(), running.end(), GuestOutageReport::kRetryAfter) !=
               running.end();
    }
};

TEST_F(OutageReportTest, OnlyChangesAreReportedAndAFailedReportIsSentAgainAfterTwoMinutes) {
    chargedEvent(payments::PaymentOutageBehavior::pause);
    auto state = startedState();
    ASSERT_TRUE(waitFor([&] { return state->snapshotLoaded(); }));
    QTest::qWait(50);
    // Not down at the first evaluation: nothing sent.
    EXPECT_EQ(state->outageReport().lastReported(), false);
    EXPECT_TRUE(cloud_.outageReports().empty());
    EXPECT_EQ(state->phaseView(), GuestPhaseView::start);

    payments::setCheckoutCredentialsRejected(true);
    reload(*state);
    ASSERT_TRUE(waitFor([&] { return state->outageReport().lastReported() == true; }));
    std::vector<devcloud::Json> reports = cloud_.outageReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0]["boothId"], "booth-7");
    EXPECT_EQ(reports[0]["boothName"], "Lobby");
    EXPECT_EQ(reports[0]["down"], true);
    EXPECT_EQ(reports[0]["reason"], "credentials");
    EXPECT_EQ(reports[0]["behavior"], "pause");
    EXPECT_NE(guestFlowLog().find("payment_outage reported down=true"), std::string::npos);
    // No new sessions while the booth pauses for it.
    EXPECT_EQ(state->phaseView(), GuestPhaseView::technicalPause);
    reload(*state);
    EXPECT_EQ(cloud_.outageReports().size(), 1u);

    // Back up, but the function is unavailable: the error line, then the report two minutes on.
    payments::setCheckoutCredentialsRejected(false);
    cloud_.failNext("POST", "/guestPayment", 503);
    reload(*state);
    ASSERT_TRUE(waitFor([&] {
        return guestFlowLog().find("payment_outage report_failed error=\"") != std::string::npos;
    }));
    EXPECT_EQ(cloud_.outageReports().size(), 1u);
    EXPECT_EQ(state->outageReport().lastReported(), true);
    ASSERT_TRUE(retryArmed());
    timers_->fire(GuestOutageReport::kRetryAfter);
    ASSERT_TRUE(waitFor([&] { return state->outageReport().lastReported() == false; }));
    reports = cloud_.outageReports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1]["down"], false);
    EXPECT_EQ(reports[1]["reason"], "credentials");
    EXPECT_NE(guestFlowLog().find("payment_outage reported down=false"), std::string::npos);
    EXPECT_EQ(state->phaseView(), GuestPhaseView::start);
}

TEST_F(OutageReportTest, ClosingTheScreenStopsThePendingRetry) {
    chargedEvent(payments::PaymentOutageBehavior::pause);
    payments::setCheckoutCredentialsRejected(true);
    cloud_.failNext("POST", "/guestPayment", 503);
    auto state = startedState();
    ASSERT_TRUE(waitFor([&] { return retryArmed(); })) << guestFlowLog();
    state->dispose();
    EXPECT_FALSE(retryArmed());
}

TEST_F(OutageReportTest, WithBehaviourFreeSessionsRunFreeWhileTheBoothReportsItselfDown) {
    chargedEvent(payments::PaymentOutageBehavior::free);
    repository_->settings().setAppSetting(QStringLiteral("booth_name"), QString());
    payments::setCheckoutCredentialsRejected(true);
    auto state = startedState();
    ASSERT_TRUE(waitFor([&] { return state->outageReport().lastReported() == true; }));
    const std::vector<devcloud::Json> reports = cloud_.outageReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0]["behavior"], "free");
    // A booth without a name reports under its id.
    EXPECT_EQ(reports[0]["boothName"], "booth-7");
    const GuestChargeFacts facts = state->chargeFacts();
    EXPECT_EQ(eventCharge(facts), payments::EventCharge::free);
    EXPECT_FALSE(stripeMode(facts));
    EXPECT_EQ(state->phaseView(), GuestPhaseView::start);
}

TEST_F(OutageReportTest, NothingIsReportedWithoutSignInOrWithSessionCodes) {
    for (const bool signedIn : {false, true}) {
        SCOPED_TRACE(signedIn ? "session codes" : "not signed in");
        storage::testing::StoreFixture fresh;
        repository_ = fresh.open();
        chargedEvent(payments::PaymentOutageBehavior::pause);
        const QString eventId = repository_->events().loadAdminSnapshot().currentEvent->id;
        sessionCodes_.setGlobalEnabled(signedIn);
        sessionCodes_.setEventEnabled(eventId, signedIn);
        payments::setCheckoutCredentialsRejected(true);
        auto state = startedState(signedIn);
        ASSERT_TRUE(waitFor([&] { return state->snapshotLoaded(); }));
        QTest::qWait(50);
        EXPECT_EQ(state->outageReport().lastReported(), std::nullopt);
        EXPECT_TRUE(cloud_.outageReports().empty());
    }
}

} // namespace
} // namespace mivo::guest
