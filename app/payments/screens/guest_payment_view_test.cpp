// The guest payment view: its words for every controller state as a table, then the view over
// the real controller and a terminal simulator, following the controller through a payment, and
// its screenshot.
#include "app/payments/payment_price_text.h"
#include "app/payments/screens/guest_payment_status.h"
#include "app/payments/screens/guest_payment_view.h"
#include "app/payments/screens/payment_screens_fixture_for_test.h"
#include "testing/screenshots.h"

#include <QPushButton>

namespace mivo::payments {
namespace {

using namespace screens_test;

// Shared by several rows and by the view tests, so that a changed translation is corrected in one
// place.
const QString kWaitingText = QStringLiteral("Tap your card or phone on the payment terminal.");
const QString kUnavailableText =
    QStringLiteral("Payment is currently unavailable. Please ask the attendant.");

// Checks text and cancel button together for each listed state. A new state needs its own row,
// since nothing here walks the enum itself.
TEST(GuestPaymentStatusTest, EveryStateInTheGuestsWords) {
    struct Row {
        PaymentState state;
        QString text;
        bool cancelEnabled;
    };
    // Only waitingForCard has the button enabled, although six states share its text: the text
    // alone does not tell whether a cancel is possible.
    const Row rows[] = {
        {PaymentState::disabled, kWaitingText, false},
        {PaymentState::disconnected, kUnavailableText, false},
        {PaymentState::initializing, kWaitingText, false},
        {PaymentState::ready, kWaitingText, false},
        {PaymentState::waitingForCard, kWaitingText, true},
        {PaymentState::approved, QStringLiteral("Payment approved. Get ready for your photo."),
         false},
        {PaymentState::completing, QStringLiteral("Completing payment…"), false},
        {PaymentState::cancelling, QStringLiteral("Cancelling payment…"), false},
        {PaymentState::declined, kWaitingText, false},
        {PaymentState::cancelled, kWaitingText, false},
        {PaymentState::unavailable, kUnavailableText, false},
        {PaymentState::needsReview, kUnavailableText, false},
    };
    const l10n::AppLocalizations& strings = l10n::lookupAppLocalizations(u"en");
    for (const Row& row : rows) {
        // Names the state in a failure message, which would otherwise show only the two texts.
        SCOPED_TRACE(std::string(memberName(row.state)));
        EXPECT_EQ(guestPaymentStatusText(row.state, strings), row.text);
        EXPECT_EQ(guestPaymentCancelEnabled(row.state), row.cancelEnabled);
    }
    // A second language shows that the text comes from the strings passed in and not from a global
    // locale.
    EXPECT_EQ(guestPaymentStatusText(PaymentState::approved, l10n::lookupAppLocalizations(u"cs")),
              QStringLiteral("Platba schválena. Připravte se na fotku."));
}

// Adds the view and a cancel callback that really cancels at the controller, so a click runs the
// full path from button to terminal.
class GuestPaymentViewTest : public PaymentScreensTest {
  protected:
    std::unique_ptr<GuestPaymentView> makeView() {
        auto view = std::make_unique<GuestPaymentView>(
            controller_.get(),
            [this] {
                // Counted before the cancel starts, so a test can tell a click that was ignored
                // from a cancel that is still under way.
                ++cancels_;
                cancelling_.emplace(controller_->cancelPayment());
            },
            strings_);
        view->resize(1280, 720);
        view->show();
        return view;
    }
    // What the view shows, read from its controls alone.
    void expectShows(const GuestPaymentView& view, const QString& status, std::int64_t price,
                     bool cancelEnabled) {
        EXPECT_EQ(textOf(&view, "payment-view-status"), status);
        // Formatted by the function the view uses, so this compares the amount and not the
        // notation.
        EXPECT_EQ(textOf(&view, "payment-view-price"), paymentPriceText(u"en", price));
        EXPECT_EQ(find(&view, "payment-view-cancel")->isEnabled(), cancelEnabled);
    }

    int cancels_ = 0;
    // Holds the task of the latest cancel, so that a test can run it to its end before the fixture
    // goes.
    std::optional<QCoro::Task<>> cancelling_;
};

// The view follows the controller on its own: nothing but the controller's changes reach it.
TEST_F(GuestPaymentViewTest, FollowsTheControllerThroughAPayment) {
    Simulator& terminal = readyTerminal(Scenario::waitForCard);
    std::unique_ptr<GuestPaymentView> view = makeView();
    auto* cancel = find<QPushButton>(view.get(), "payment-view-cancel");
    EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
    {
        SCOPED_TRACE("ready: the configured price");
        expectShows(*view, kWaitingText, 5000, false);
        // A disabled button emits no click, so the callback must stay uncalled.
        QTest::mouseClick(cancel, Qt::LeftButton);
        EXPECT_EQ(cancels_, 0);
    }

    // The price of 20000 differs from the configured 5000 on purpose: equal prices would not show
    // which one the view reads.
    auto payment = mivo::testing::startTask(controller_->requestPayment(std::nullopt, 20000));
    ASSERT_TRUE(waitForCommands(terminal, 1));
    {
        SCOPED_TRACE("waiting for the card: the open payment's price");
        expectShows(*view, kWaitingText, 20000, true);
    }
    // Shut before the click, so that the cancel cannot finish before the cancelling state has been
    // looked at.
    serial_->shut();
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_EQ(cancels_, 1);
    {
        SCOPED_TRACE("cancelling");
        ASSERT_TRUE(waitForState(PaymentState::cancelling));
        expectShows(*view, QStringLiteral("Cancelling payment…"), 20000, false);
    }
    serial_->release();
    // A cancelled request ends with false.
    EXPECT_FALSE(payment.finish());
    ASSERT_TRUE(waitForState(PaymentState::cancelled));
    // The price follows the pending transaction and not the state, so reaching cancelled is not
    // enough: 20000 would stay until the transaction is gone.
    ASSERT_TRUE(waitFor([&] { return !controller_->pendingTransaction(); }));
    {
        SCOPED_TRACE("cancelled: back to the configured price");
        expectShows(*view, kWaitingText, 5000, false);
    }

    // The same view goes on into a second payment, which shows that a cancel leaves nothing behind
    // in it.
    terminal.setScenario(Scenario::approve);
    auto approved = mivo::testing::startTask(controller_->requestPayment());
    EXPECT_TRUE(approved.finish());
    {
        SCOPED_TRACE("approved");
        expectShows(*view, QStringLiteral("Payment approved. Get ready for your photo."), 5000,
                    false);
    }
    // Holds the completion back in the same way. The view is checked without a wait, so the
    // controller must be completing by the time startTask returns.
    serial_->shut();
    auto completing = mivo::testing::startTask(controller_->completeDelivery("photo-1"));
    {
        SCOPED_TRACE("completing");
        expectShows(*view, QStringLiteral("Completing payment…"), 5000, false);
    }
    serial_->release();
    completing.finish();
    ASSERT_TRUE(waitForState(PaymentState::ready));

    terminal.setScenario(Scenario::waitForCard);
    auto restarted = mivo::testing::startTask(controller_->requestPayment());
    // Five commands here against one at the first request: the cancel, the approved payment and
    // its completion came in between.
    ASSERT_TRUE(waitForCommands(terminal, 5));
    // Sent while the payment is open, this line takes the controller to needsReview and makes the
    // request end with false.
    terminal.sendLine("d,STATUS,INIT,1");
    ASSERT_TRUE(waitForState(PaymentState::needsReview));
    EXPECT_FALSE(restarted.finish());
    {
        SCOPED_TRACE("needs review");
        expectShows(*view, kUnavailableText, 5000, false);
    }
    // The cancel was started inside the click callback, where nothing waited for it.
    if (cancelling_) {
        mivo::testing::runTask(std::move(*cancelling_));
    }
}

// Black, full screen: the corners and the margins are black, the price is white in the middle.
TEST_F(GuestPaymentViewTest, Screenshot) {
    // The payment is open before the view is made, so the picture shows 20000 and an enabled
    // cancel button from the first render.
    Simulator& terminal = readyTerminal(Scenario::waitForCard);
    auto payment = mivo::testing::startTask(controller_->requestPayment(std::nullopt, 20000));
    ASSERT_TRUE(waitForCommands(terminal, 1));
    std::unique_ptr<GuestPaymentView> view = makeView();
    const QSize size(1280, 720);
    const QImage shot = mivo::testing::grabScreenshot(*view, size, QStringLiteral("payments"),
                                                      QStringLiteral("guest-payment-view"));
    // Each point lies two pixels in from its edges, as 1277 is 1280 - 3 and 717 is 720 - 3. A
    // tolerance of 0 asks for exact black.
    for (const QPoint corner : {QPoint(2, 2), QPoint(1277, 2), QPoint(2, 717), QPoint(1277, 717)}) {
        EXPECT_TRUE(mivo::testing::sameColour(mivo::testing::colourAt(shot, corner), Qt::black, 0));
    }
    EXPECT_GT(mivo::testing::shareOfColour(shot, shot.rect(), Qt::black, 0), 0.9);
    // The box spans everything near white, from the symbol down to the button. Its centre must
    // fall within 616 to 664 across and 300 to 420 down.
    const std::optional<QRect> white = mivo::testing::boundingBoxOf(shot, Qt::white, 24);
    ASSERT_TRUE(white.has_value());
    EXPECT_NEAR(white->center().x(), size.width() / 2, 24) << "centred";
    EXPECT_NEAR(white->center().y(), size.height() / 2, 60);
    // The click cancels the open payment, so that finish() returns false and does not wait on a
    // terminal still asking for a card.
    QTest::mouseClick(find<QPushButton>(view.get(), "payment-view-cancel"), Qt::LeftButton);
    EXPECT_FALSE(payment.finish());
    if (cancelling_) {
        mivo::testing::runTask(std::move(*cancelling_));
    }
}

} // namespace
} // namespace mivo::payments
