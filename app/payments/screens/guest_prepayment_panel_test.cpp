// The prepayment panel driven like a guest and a staff member would: the QR method against
// devcloud's guest payment function (its test control moves the checkout on), with the real
// prepaid store in a temporary folder and hand-fired timers, and the panel's cases as one table.
#include "app/payments/payment_price_text.h"
#include "app/payments/screens/prepayment_fixture_for_test.h"
#include "app/payments/screens/stripe_payment_panel.h"
#include "app/payments/stripe_guest_payment_client.h"
#include "devcloud/test_cloud.h"
#include "testing/run_task.h"

namespace mivo::payments::prepayment_test {
namespace {

using mivo::testing::runTask;
using Step = GuestPrepaymentStep;

// Supplies the one thing the shared fixture leaves open, a client that talks to the test cloud,
// plus helpers for reaching the embedded QR panel. Its members are public because the case scripts
// below are free functions that get the fixture by reference.
class QrPrepaymentTest : public PrepaymentPanelTest {
  public:
    // Runs when the guest pays, through the fixture's client factory. The token is read from the
    // account at that moment and captured by value, so the client's auth does not refer back to
    // the test.
    std::shared_ptr<StripeGuestPaymentClient> makeClient() override {
        const QString token = QString::fromStdString(cloud_.account().idToken);
        StripeGuestPaymentClient::Auth auth;
        // A coroutine lambda reads its captures through the closure, so the closure has to outlive
        // the task it returns.
        auth.currentToken = [token]() -> QCoro::Task<std::optional<QString>> {
            co_return std::optional<QString>(token);
        };
        return std::make_shared<StripeGuestPaymentClient>(
            auth, QUrl(QString::fromStdString(cloud_.guestPaymentUrl())));
    }

    // Null outside the payment step. It searches directly instead of through find(), which would
    // fail the test when the panel is absent.
    StripePaymentPanel* qrPanel() const { return panel_->findChild<StripePaymentPanel*>(); }
    // Pays and waits until the QR panel shows its checkout.
    void payAndCreate() {
        // The asserts here leave just this helper; the calling test goes on to its next line after
        // a failure.
        click("prepaid-pay");
        ASSERT_EQ(state().step(), Step::payment);
        ASSERT_NE(qrPanel(), nullptr);
        ASSERT_TRUE(waitUntil([&] { return qrPanel()->state().checkout().has_value(); }));
    }
    // Needs a live QR panel that already has its checkout, so call it after payAndCreate() and
    // before the payment ends.
    std::string sessionId() const { return qrPanel()->state().checkout()->sessionId.toStdString(); }
    // One answered poll of the QR panel.
    void poll() {
        // Firing by hand stands in for two seconds of waiting. The answer still arrives through
        // the event loop, and a paid answer may take the panel down, so the wait accepts a missing
        // panel before it looks at checking().
        timers_.manual.fire(2s);
        ASSERT_TRUE(waitUntil([&] { return !qrPanel() || !qrPanel()->state().checking(); }));
    }
    // Takes minor units: one sheet of the fixture's order is 2500, so two are 5000.
    QString price(std::int64_t minor) const { return paymentPriceText(u"en", minor); }

    devcloud::TestCloud cloud_;
};

// Walks all three steps in one go. The fixture's callbacks write to the store as the panel
// reports, and the stored session then feeds the rebuild that brings up the paid step.
TEST_F(QrPrepaymentTest, OrderPayAndPaidWithTheChosenQuantity) {
    show();
    EXPECT_EQ(state().step(), Step::order);
    EXPECT_TRUE(timers_.running(kOrderIdle));
    EXPECT_EQ(text("prepaid-quantity-title"), strings_.paymentQuantityTitle());
    EXPECT_FALSE(shown("prepaid-cut-note"));
    click("prepaid-plus");
    EXPECT_EQ(text("prepaid-count"), "2");
    EXPECT_EQ(text("prepaid-total"), strings_.paymentTotal(price(5000)));
    EXPECT_EQ(text("prepaid-pay"), strings_.paymentPayTotal(price(5000)));
    EXPECT_EQ(text("prepaid-back"), "Back");

    payAndCreate();
    EXPECT_FALSE(timers_.running(kOrderIdle)) << "no idle timer in the payment step";
    EXPECT_FALSE(shown("prepaid-pay"));
    // The QR panel with the prepayment's texts and the order's amount.
    EXPECT_EQ(text("stripe-title"), strings_.stripePayTitle(price(5000)));
    EXPECT_EQ(text("stripe-help"), strings_.guestPrepaidPayHelp());
    EXPECT_EQ(text("stripe-cancel"), "Back");
    EXPECT_EQ(qrPanel()->state().parameters().releaseLabel, strings_.guestPrepaidRelease());
    EXPECT_TRUE(timers_.running(kExpire));
    EXPECT_TRUE(timers_.running(kCallStaff));

    // The order handed out with the checkout must carry the chosen quantity 2, although the
    // parameters' order still says 1.
    ASSERT_EQ(record_.created.size(), 1u);
    EXPECT_EQ(record_.created[0].first.quantity, 2);
    EXPECT_EQ(record_.created[0].first.layoutId, "layout-1");
    EXPECT_EQ(record_.created[0].second.toStdString(), sessionId());
    // Written by the fixture's onCheckoutCreated, so finding it shows that the callback carried
    // the same checkout id the QR panel holds.
    const std::optional<PendingQrCheckout> pending = runTask(store_.loadPending());
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->checkoutId.toStdString(), sessionId());

    poll();
    EXPECT_TRUE(record_.paid.empty()) << "an open checkout changes nothing";
    const std::weak_ptr<StripeGuestPaymentClient> client = clients_.back();
    // Moving the checkout changes the cloud's side alone; the panel learns of it at the next poll.
    cloud_.moveCheckout(sessionId(), "paid");
    poll();
    ASSERT_EQ(record_.paid.size(), 1u);
    // The whole order is compared, so what is paid cannot differ from what the checkout was
    // created for.
    EXPECT_EQ(record_.paid[0], record_.created[0].first);
    EXPECT_EQ(state().client(), nullptr) << "the payment step ended";
    EXPECT_FALSE(runTask(store_.loadPending()));

    // The guest screen rebuilds the panel with the stored session: the paid step.
    const std::optional<PrepaidQrSession> stored = runTask(store_.load());
    ASSERT_TRUE(stored);
    // Payment alone does not show the paid step: the panel needs new parameters with a prepaid
    // session in them.
    GuestPrepaymentPanelParameters again = parameters();
    again.order = stored->order();
    again.prepaid = stored;
    panel_->update(again);
    // The QR panel is removed through the event loop, hence a wait. It also has to be gone before
    // the staff timer is checked below, because the payment step ran a timer of the same 120 s.
    ASSERT_TRUE(waitUntil([&] { return qrPanel() == nullptr; })) << "the QR panel went";
    EXPECT_EQ(state().step(), Step::paid);
    EXPECT_TRUE(shown("prepaid-check"));
    EXPECT_EQ(text("prepaid-paid"), strings_.guestPrepaidPaid());
    // The fixture's onPaid saved 3 attempts with 0 used, which leaves 3.
    EXPECT_EQ(text("prepaid-attempts"), strings_.guestPrepaidAttempts(3));
    EXPECT_TRUE(shown("prepaid-start"));
    EXPECT_FALSE(shown("prepaid-discard"));
    EXPECT_FALSE(timers_.running(kOrderIdle)) << "no idle timer in the paid step";
    EXPECT_TRUE(timers_.running(kCallStaff));
    click("prepaid-start");
    EXPECT_EQ(record_.start, 1);
}

// The panel's cases: each script drives a shown panel (or shows its own) and checks it.
struct PanelCase {
    // Serves as the printed parameter and, with its punctuation replaced, as the end of the test's
    // name.
    const char* name;
    void (*script)(QrPrepaymentTest& test);
};

// GoogleTest finds this by argument-dependent lookup; without it a failure would print the
// struct's raw bytes.
void PrintTo(const PanelCase& row, std::ostream* out) {
    *out << row.name;
}

class QrPrepaymentCaseTest : public QrPrepaymentTest,
                             public ::testing::WithParamInterface<PanelCase> {};

// The quantity starts at 1 and the fixture allows 3, so two taps on plus reach the limit.
void stepperLimits(QrPrepaymentTest& t) {
    t.show();
    EXPECT_FALSE(t.enabled("prepaid-minus")) << "minus at 1";
    EXPECT_TRUE(t.enabled("prepaid-plus"));
    t.click("prepaid-plus");
    t.click("prepaid-plus");
    EXPECT_EQ(t.text("prepaid-count"), "3");
    EXPECT_FALSE(t.enabled("prepaid-plus")) << "plus at the maximum 3";
    EXPECT_TRUE(t.enabled("prepaid-minus"));
    t.click("prepaid-minus");
    EXPECT_EQ(t.state().quantity(), 2);
}

// A cut sheet gives two prints, so quantities 1, 2 and 3 read 2, 4 and 6. The price follows the
// sheets: 3 x 2500 = 7500, not six times the unit price.
void cuttingLayoutCountsPrints(QrPrepaymentTest& t) {
    GuestPrepaymentPanelParameters cut = t.parameters();
    cut.order = layoutOrder(true);
    t.show(cut);
    EXPECT_EQ(t.text("prepaid-cut-note"), t.strings_.uiPrintCutNote());
    std::vector<QString> counts{t.text("prepaid-count")};
    t.click("prepaid-plus");
    counts.push_back(t.text("prepaid-count"));
    t.click("prepaid-plus");
    counts.push_back(t.text("prepaid-count"));
    EXPECT_EQ(counts, (std::vector<QString>{"2", "4", "6"}));
    EXPECT_EQ(t.text("prepaid-total"), t.strings_.paymentTotal(paymentPriceText(u"en", 7500)));
}

// Hiding the stepper must not block paying: the order goes out with its quantity of 1.
void withoutQuantityChoice(QrPrepaymentTest& t) {
    GuestPrepaymentPanelParameters plain = t.parameters();
    plain.showQuantity = false;
    t.show(plain);
    EXPECT_FALSE(t.shown("prepaid-quantity-title"));
    EXPECT_FALSE(t.shown("prepaid-cut-note"));
    EXPECT_FALSE(t.shown("prepaid-minus"));
    EXPECT_FALSE(t.shown("prepaid-plus"));
    EXPECT_FALSE(t.shown("prepaid-count"));
    EXPECT_TRUE(t.shown("prepaid-total"));
    EXPECT_TRUE(t.shown("prepaid-pay"));
    EXPECT_TRUE(t.shown("prepaid-back"));
    t.payAndCreate();
    ASSERT_EQ(t.record_.created.size(), 1u);
    EXPECT_EQ(t.record_.created[0].first.quantity, 1);
}

// Restarts are seen by counting starts of the 60 s timer: one from showing the panel, a second
// from the tap on plus.
void idleReturnsToStart(QrPrepaymentTest& t) {
    t.show();
    EXPECT_EQ(t.timers_.started[kOrderIdle], 1);
    t.click("prepaid-plus");
    EXPECT_EQ(t.timers_.started[kOrderIdle], 2) << "a quantity change restarts the 60 s";
    EXPECT_EQ(t.record_.back, 0);
    t.timers_.manual.fire(kOrderIdle);
    EXPECT_EQ(t.record_.back, 1);
}

void backAtOnce(QrPrepaymentTest& t) {
    t.show();
    t.click("prepaid-back");
    EXPECT_EQ(t.record_.back, 1);
    EXPECT_TRUE(t.record_.created.empty());
}

// Quantity 2 is chosen first because the default of 1 could not show whether the choice outlived
// the payment step.
void cancelledPaymentBackToOrder(QrPrepaymentTest& t) {
    t.show();
    t.click("prepaid-plus");
    t.payAndCreate();
    // No timer of this length should be running now, so firing it must leave the back count at 0.
    t.timers_.manual.fire(kOrderIdle);
    EXPECT_EQ(t.record_.back, 0) << "no idle timer in the payment step";
    t.click("stripe-cancel");
    ASSERT_TRUE(t.waitUntil([&] { return t.record_.cancelled == 1; }));
    EXPECT_EQ(t.state().step(), GuestPrepaymentStep::order);
    EXPECT_TRUE(t.shown("prepaid-pay"));
    EXPECT_EQ(t.text("prepaid-count"), "2") << "the same quantity";
    EXPECT_TRUE(t.timers_.running(kOrderIdle)) << "the idle timer again";
    EXPECT_TRUE(t.record_.paid.empty());
    EXPECT_TRUE(t.waitUntil([&] { return t.qrPanel() == nullptr; }));
}

// The release button is used after the 120 s timer fires. With authorize_ left true the release is
// granted and ends in onPaid, not in onCancelled.
void staffReleasePays(QrPrepaymentTest& t) {
    t.show();
    t.payAndCreate();
    t.timers_.manual.fire(kCallStaff);
    EXPECT_EQ(t.text("stripe-release"), t.strings_.guestPrepaidRelease());
    t.click("stripe-release");
    ASSERT_TRUE(t.waitUntil([&] { return t.record_.paid.size() == 1; }));
    EXPECT_EQ(t.record_.authorizeCalls, 1);
    EXPECT_EQ(t.record_.cancelled, 0);
    EXPECT_EQ(t.record_.paid[0].quantity, 1);
}

// Running into the 180 s limit is reported like a cancellation: the order step returns and nothing
// counts as paid.
void checkoutLimitBackToOrder(QrPrepaymentTest& t) {
    t.show();
    t.payAndCreate();
    t.timers_.manual.fire(kExpire);
    ASSERT_TRUE(t.waitUntil([&] { return t.record_.cancelled == 1; }));
    EXPECT_EQ(t.state().step(), GuestPrepaymentStep::order);
    EXPECT_TRUE(t.record_.paid.empty());
}

// Three attempts with one used leave two. Discard stays hidden until the paid step's staff timer
// fires.
void discardAfterCallStaff(QrPrepaymentTest& t) {
    GuestPrepaymentPanelParameters paid = t.parameters();
    paid.prepaid = prepaidSession(3, 1);
    t.show(paid);
    EXPECT_EQ(t.text("prepaid-attempts"), "Attempts: 2");
    EXPECT_FALSE(t.shown("prepaid-discard"));
    t.timers_.manual.fire(kCallStaff);
    EXPECT_TRUE(t.shown("prepaid-discard"));
    EXPECT_EQ(t.text("prepaid-discard"), t.strings_.guestPrepaidDiscard());
    t.click("prepaid-discard");
    EXPECT_EQ(t.record_.discard, 1);
}

// Busy blocks the taps but not the staff timer, so discard still appears, disabled.
void busyDisablesStartAndDiscard(QrPrepaymentTest& t) {
    GuestPrepaymentPanelParameters paid = t.parameters();
    paid.prepaid = prepaidSession(1, 0);
    paid.busy = true;
    t.show(paid);
    EXPECT_FALSE(t.shown("prepaid-attempts")) << "one attempt shows no line";
    t.timers_.manual.fire(kCallStaff);
    EXPECT_TRUE(t.shown("prepaid-discard"));
    EXPECT_FALSE(t.enabled("prepaid-start"));
    EXPECT_FALSE(t.enabled("prepaid-discard"));
    // The same session comes back with busy cleared, so the update must enable the buttons without
    // hiding discard or waiting another 120 s.
    paid.busy = false;
    t.panel_->update(paid);
    EXPECT_TRUE(t.enabled("prepaid-start"));
    EXPECT_TRUE(t.shown("prepaid-discard")) << "a rebuild with the same session keeps it";
}

// The weak pointer watches the client without keeping it alive, so it expires once the last owner
// lets go.
void destroyedInPaymentStep(QrPrepaymentTest& t) {
    t.show();
    t.payAndCreate();
    const std::weak_ptr<StripeGuestPaymentClient> client = t.clients_.back();
    // Proves the client was alive before the panel went; otherwise the expiry below would mean
    // nothing.
    ASSERT_FALSE(client.expired());
    t.panel_.reset();
    // Covers timers of all lengths, the QR panel's 2 s poll included.
    EXPECT_TRUE(t.timers_.manual.runningIntervals().empty());
    EXPECT_TRUE(client.expired()) << "the client went with the panel";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QrPrepaymentCaseTest,
    ::testing::Values(PanelCase{"maximum 3 limits the stepper", stepperLimits},
                      PanelCase{"a cutting layout counts 2, 4, 6", cuttingLayoutCountsPrints},
                      PanelCase{"without the quantity choice", withoutQuantityChoice},
                      PanelCase{"60 s idle returns to start", idleReturnsToStart},
                      PanelCase{"back returns at once", backAtOnce},
                      PanelCase{"a cancelled payment shows the order", cancelledPaymentBackToOrder},
                      PanelCase{"a staff release counts as paid", staffReleasePays},
                      PanelCase{"the checkout's 180 s limit", checkoutLimitBackToOrder},
                      PanelCase{"discard only after 120 s", discardAfterCallStaff},
                      PanelCase{"busy disables start and discard", busyDisablesStartAndDiscard},
                      PanelCase{"destroyed while paying", destroyedInPaymentStep}),
    [](const auto& info) {
        // GoogleTest names must be unique and made of plain characters, so "counts 2, 4, 6"
        // becomes "counts_2__4__6". Two labels that differ just in punctuation would collide.
        std::string name;
        for (const char c : std::string(info.param.name)) {
            // isalnum is undefined for negative values, which a plain char may hold, hence the
            // cast.
            name += std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
        }
        return name;
    });

// Each row gets a fresh fixture, so no panel, record or store content carries over between
// scripts.
TEST_P(QrPrepaymentCaseTest, Runs) {
    GetParam().script(*this);
}

} // namespace
} // namespace mivo::payments::prepayment_test
