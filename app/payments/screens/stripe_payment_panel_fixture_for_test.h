#pragma once

#include "app/l10n/localizations.h"
#include "app/payments/screens/stripe_payment_panel.h"
#include "app/payments/stripe_guest_payment_client.h"
#include "app/support/timer_factory.h"
#include "devcloud/test_cloud.h"

#include <QLabel>
#include <QPushButton>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace mivo::payments {

using namespace std::chrono_literals;

// A QR payment panel against devcloud's guest payment function, signed in with the test account,
// with hand-fired timers: what the panel asked devcloud for is read back from devcloud's journal.
// Its members are open to the scripts of the case tables.
class QrPanelFixture : public ::testing::Test {
  public:
    // One guest payment call as devcloud received it.
    struct Call {
        std::string action;
        devcloud::Json body;
        int status = 0;
    };

    QrPanelFixture();
    ~QrPanelFixture() override;

    // Parameters that record results and created checkouts, and ask authorize_ for a release.
    StripePaymentPanelParameters parameters(std::int64_t amountMinor = 2500);
    // Makes the panel, shown at a phone-like size; it starts its first create.
    StripePaymentPanel& show(StripePaymentPanelParameters parameters);
    StripePaymentPanel& show() { return show(parameters()); }
    StripePaymentPanelState& state() { return panel_->state(); }

    std::vector<Call> calls();
    std::vector<Call> callsOf(const std::string& action);

    QPushButton* button(const char* name);
    QLabel* label(const char* name);
    void click(const char* name);
    // Runs the event loop until the condition holds; false after the time limit.
    static bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 10000);
    // Waits for the first create to end, with a checkout or failed.
    bool created();
    // One poll tick, and the status call it makes answered.
    void tick();
    // The poll ticks from second `from` (exclusive) to `to` (inclusive), each answered; the
    // call-staff and expiry timers fire when their second is passed.
    void passSeconds(int from, int to);

    devcloud::TestCloud cloud_;
    StripeGuestPaymentClient client_;
    support::ManualTimerFactory timers_;
    const l10n::AppLocalizations& strings_ = l10n::lookupAppLocalizations(u"en");
    std::vector<StripePaymentOutcome> results_;
    std::vector<StripeCheckout> created_;
    // What the panel's state showed while onCreated ran: whether the QR code was up already.
    std::vector<bool> codeShownWhenCreated_;
    bool authorize_ = true;
    int authorizeCalls_ = 0;
    std::unique_ptr<StripePaymentPanel> panel_;
};

} // namespace mivo::payments
