// The prepayment panel's terminal method: with a payment controller, the payment step is the
// card-terminal panel over the real controller and a card-terminal simulator on a
// pseudo-terminal; an approval pays the order.
#include "app/payments/screens/guest_prepayment_panel.h"
#include "app/payments/screens/payment_screens_fixture_for_test.h"
#include "app/payments/screens/terminal_payment_panel.h"
#include "app/payments/stripe_guest_payment_client.h"

#include <QPushButton>

namespace mivo::payments {
namespace {

using namespace screens_test;

TEST_F(PaymentScreensTest, PrepaymentAtTheTerminalPaysTheOrder) {
    Simulator& terminal = readyTerminal(Scenario::approve);
    std::vector<GuestQrOrder> paid;
    int clientsMade = 0;
    int cancelled = 0;

    GuestPrepaymentPanelParameters parameters;
    parameters.order.layoutId = QStringLiteral("layout-1");
    parameters.order.unitPriceMinor = 5000;
    parameters.maxQuantity = 2;
    parameters.showQuantity = true;
    parameters.paymentController = controller_.get();
    // Made for the payment step though the terminal does not use it.
    parameters.clientFactory = [&clientsMade] {
        ++clientsMade;
        return std::make_shared<StripeGuestPaymentClient>(StripeGuestPaymentClient::Auth{},
                                                          QUrl("http://127.0.0.1:9/guestPayment"));
    };
    parameters.authorizeRelease = []() -> QCoro::Task<bool> { co_return false; };
    parameters.onPaid = [&paid](GuestQrOrder order) { paid.push_back(order); };
    parameters.onCancelled = [&cancelled] { ++cancelled; };
    GuestPrepaymentPanel panel(parameters, PaymentScreenEnvironment{strings_, *screenTimers_});
    panel.resize(620, 920);
    panel.show();

    QTest::mouseClick(find<QAbstractButton>(&panel, "prepaid-plus"), Qt::LeftButton);
    QTest::mouseClick(find<QPushButton>(&panel, "prepaid-pay"), Qt::LeftButton);
    EXPECT_EQ(clientsMade, 1);
    auto* shown = panel.findChild<TerminalPaymentPanel*>();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(panel.findChild<QWidget*>("stripe-code"), nullptr) << "no QR panel";
    EXPECT_EQ(textOf(&panel, "terminal-cancel"), "Back");
    EXPECT_EQ(textOf(&panel, "terminal-staff"), strings_.guestPrepaidRelease());
    EXPECT_EQ(shown->state().priceMinor(), 10000) << "the chosen quantity's total";

    ASSERT_TRUE(waitFor([&] { return !paid.empty(); }));
    ASSERT_EQ(paid.size(), 1u);
    EXPECT_EQ(paid[0].quantity, 2);
    EXPECT_EQ(cancelled, 0);
    EXPECT_EQ(paymentCommands(terminal).front().rfind("D,REQ", 0), 0u);
    EXPECT_EQ(panel.state().client(), nullptr);
    const auto running = screenTimers_->runningIntervals();
    EXPECT_EQ(std::count(running.begin(), running.end(), std::chrono::milliseconds(60000)), 0)
        << "no idle timer once paid, until the guest screen passes the session";
    // The controller settles the approved vend before the fixture shuts it down.
    ASSERT_TRUE(waitFor([&] { return !controller_->busy(); }));
}

} // namespace
} // namespace mivo::payments
