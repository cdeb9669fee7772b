/*
 * Plays the guest screen around a prepayment panel and lets tests operate the panel by widget
 * name. parameters() builds callbacks that record what the panel reports and keep the pending
 * checkout and the paid session in the store, and show() builds the panel from them. The callbacks
 * capture the fixture, so the panel must not outlive it. Store tasks are run to their end inside
 * the callbacks, so a test can read the store as soon as a callback has been recorded.
 */
#include "app/payments/screens/prepayment_fixture_for_test.h"

#include "app/shell/theme.h"
#include "testing/run_task.h"

#include <QApplication>

namespace mivo::payments::prepayment_test {

// Needs a running QApplication, and styles it before any panel is built.
PrepaymentPanelTest::PrepaymentPanelTest() {
    shell::applyTheme(*qApp);
}

// The panel goes while the timers, the store and the record its callbacks use still exist.
PrepaymentPanelTest::~PrepaymentPanelTest() {
    panel_.reset();
}

GuestPrepaymentPanelParameters PrepaymentPanelTest::parameters() {
    GuestPrepaymentPanelParameters out;
    out.order = layoutOrder();
    out.maxQuantity = 3;
    out.showQuantity = true;
    // Keeps a weak reference, so tests can see when the panel lets its client go.
    out.clientFactory = [this] {
        std::shared_ptr<StripeGuestPaymentClient> client = makeClient();
        clients_.push_back(client);
        return client;
    };
    // authorize_ is read when the release is asked for, so a test may change it after the panel is
    // shown.
    out.authorizeRelease = [this]() -> QCoro::Task<bool> {
        ++record_.authorizeCalls;
        co_return authorize_;
    };
    out.onCheckoutCreated = [this](GuestQrOrder order, QString checkoutId) {
        record_.created.emplace_back(order, checkoutId);
        mivo::testing::runTask(store_.savePending({checkoutId, prepaidSession(1, 0, order)}));
    };
    out.onCancelled = [this] {
        ++record_.cancelled;
        mivo::testing::runTask(store_.clearPending());
    };
    // The paid session is saved before the pending checkout is cleared, so the store holds at
    // least one of them throughout.
    out.onPaid = [this](GuestQrOrder order) {
        record_.paid.push_back(order);
        mivo::testing::runTask(store_.save(prepaidSession(3, 0, order)));
        mivo::testing::runTask(store_.clearPending());
    };
    out.onBack = [this] { ++record_.back; };
    out.onStart = [this] { ++record_.start; };
    out.onDiscard = [this] { ++record_.discard; };
    return out;
}

GuestPrepaymentPanel& PrepaymentPanelTest::show(GuestPrepaymentPanelParameters parameters) {
    panel_ = std::make_unique<GuestPrepaymentPanel>(std::move(parameters),
                                                    PaymentScreenEnvironment{strings_, timers_});
    panel_->resize(620, 920);
    panel_->show();
    return *panel_;
}

// Visibility is relative to the panel, whether or not the panel itself is on screen. A missing
// widget also fails the test through find(), so a false result is meant for widgets that exist but
// are hidden.
bool PrepaymentPanelTest::shown(const char* name) const {
    const QWidget* widget = find(name);
    return widget != nullptr && widget->isVisibleTo(panel_.get());
}

bool PrepaymentPanelTest::enabled(const char* name) const {
    const QWidget* widget = find(name);
    return widget != nullptr && widget->isEnabled();
}

QString PrepaymentPanelTest::text(const char* name) const {
    const QWidget* widget = find(name);
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        return label->text();
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        return button->text();
    }
    // A widget that is neither label nor button reads as empty text.
    return {};
}

// Checks first that a guest could tap the widget, as a click on a disabled button would be lost
// without a message.
void PrepaymentPanelTest::click(const char* name) {
    QWidget* target = find(name);
    ASSERT_NE(target, nullptr);
    ASSERT_TRUE(target->isVisible()) << name;
    ASSERT_TRUE(target->isEnabled()) << name;
    QTest::mouseClick(target, Qt::LeftButton);
}

} // namespace mivo::payments::prepayment_test
