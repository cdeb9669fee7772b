#pragma once

#include "app/l10n/localizations.h"
#include "app/payments/prepaid_qr_session_store.h"
#include "app/payments/screens/guest_prepayment_panel.h"
#include "app/support/timer_factory.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace mivo::payments::prepayment_test {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kOrderIdle = 60s;
constexpr std::chrono::milliseconds kCallStaff = 120s;
constexpr std::chrono::milliseconds kExpire = 180s;

// Hand-fired timers that also count how often a timer of each length was started, so that a
// restarted idle timer shows as a second start.
class CountingTimers final : public support::TimerFactory {
  public:
    std::unique_ptr<support::RepeatingTimer> startRepeating(std::chrono::milliseconds interval,
                                                            std::function<void()> fire) override {
        ++started[interval];
        return manual.startRepeating(interval, std::move(fire));
    }
    bool running(std::chrono::milliseconds interval) const {
        const auto intervals = manual.runningIntervals();
        return std::find(intervals.begin(), intervals.end(), interval) != intervals.end();
    }

    support::ManualTimerFactory manual;
    std::map<std::chrono::milliseconds, int> started;
};

// What the panel told the guest screen, and the guest screen's side of it: the pending checkout
// and the prepaid session go to the real store in a temporary folder, as the guest screen keeps
// them.
struct GuestScreenRecord {
    std::vector<std::pair<GuestQrOrder, QString>> created;
    std::vector<GuestQrOrder> paid;
    int cancelled = 0;
    int back = 0;
    int start = 0;
    int discard = 0;
    int authorizeCalls = 0;
};

inline GuestQrOrder layoutOrder(bool cutPaper = false) {
    GuestQrOrder order;
    order.layoutId = QStringLiteral("layout-1");
    order.unitPriceMinor = 2500;
    order.quantity = 1;
    order.cutPaper = cutPaper;
    order.printerSupportsCut = cutPaper;
    return order;
}

inline PrepaidQrSession prepaidSession(int attemptsTotal, int attemptsUsed,
                                       const GuestQrOrder& order = layoutOrder()) {
    return PrepaidQrSession({QStringLiteral("event-1"), order, attemptsTotal, attemptsUsed,
                             PrepaidQrSession::Clock::now()});
}

// A panel shown on its own at the order box's size, with callbacks into record_.
class PrepaymentPanelTest : public ::testing::Test {
  public:
    PrepaymentPanelTest();
    ~PrepaymentPanelTest() override;

    // Parameters whose callbacks record; the client factory is the test's own.
    GuestPrepaymentPanelParameters parameters();
    virtual std::shared_ptr<StripeGuestPaymentClient> makeClient() = 0;

    GuestPrepaymentPanel& show(GuestPrepaymentPanelParameters parameters);
    GuestPrepaymentPanel& show() { return show(parameters()); }
    GuestPrepaymentPanelState& state() { return panel_->state(); }

    template <typename W = QWidget>
    W* find(const char* name) const {
        W* found = panel_->findChild<W*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    bool shown(const char* name) const;
    bool enabled(const char* name) const;
    QString text(const char* name) const;
    void click(const char* name);
    static bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 10000) {
        return QTest::qWaitFor(condition, timeoutMs);
    }

    QTemporaryDir folder_;
    PrepaidQrSessionStore store_{folder_.path().toStdString()};
    CountingTimers timers_;
    const l10n::AppLocalizations& strings_ = l10n::lookupAppLocalizations(u"en");
    GuestScreenRecord record_;
    bool authorize_ = true;
    std::vector<std::weak_ptr<StripeGuestPaymentClient>> clients_;
    std::unique_ptr<GuestPrepaymentPanel> panel_;
};

} // namespace mivo::payments::prepayment_test
