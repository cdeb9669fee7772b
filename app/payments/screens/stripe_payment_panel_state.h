#pragma once

#include "app/payments/stripe_checkout.h"
#include "app/payments/stripe_payment_outcome.h"
#include "app/support/pending_completion.h"
#include "app/support/task_guard.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace mivo::support {
class RepeatingTimer;
class TimerFactory;
} // namespace mivo::support

namespace mivo::payments {

class StripeGuestPaymentClient;

// What the owner of a QR payment panel fixes for the panel's whole life.
struct StripePaymentPanelParameters {
    // Owned by the caller; it must outlive every call the panel started, so that a create still
    // running when the panel goes away can still tell onCreated about its checkout.
    StripeGuestPaymentClient* client = nullptr;
    std::int64_t amountMinor = 0;
    // Asks for staff authorisation; true when granted.
    std::function<QCoro::Task<bool>()> authorizeRelease;
    // Receives the outcome, exactly once.
    std::function<void(StripePaymentOutcome)> onResult;
    // Told about every created checkout before its QR code is shown, even when the panel has gone
    // meanwhile, so that the owner always learns of a checkout that exists; may be empty.
    std::function<QCoro::Task<>(StripeCheckout)> onCreated;
    QString provider = QStringLiteral("stripe");
    std::chrono::milliseconds pollInterval{2000};
    std::chrono::milliseconds callStaffAfter{120000};
    // When given, the panel gives up by itself (the cancel flow) after this time.
    std::optional<std::chrono::milliseconds> expireAfter;
    // Replace the default help line and the labels of the cancel and release buttons.
    std::optional<QString> helpText;
    std::optional<QString> cancelLabel;
    std::optional<QString> releaseLabel;
};

// The QR payment panel's state and every decision of it: it creates one checkout for the amount,
// polls it until it is paid, cancels it when the guest gives up (a payment that arrives first
// wins) and offers a staff release after callStaffAfter. It ends once, with an outcome for its
// owner. Destroying it is removing the panel: the three timers stop, and a create, poll or cancel
// still under way changes and reports nothing, except that a created checkout still reaches
// onCreated. Everything runs on the UI thread; the view only shows these values and calls the
// intents below.
class StripePaymentPanelState : public QObject {
    Q_OBJECT

  public:
    StripePaymentPanelState(StripePaymentPanelParameters parameters, support::TimerFactory& timers,
                            QObject* parent = nullptr);
    ~StripePaymentPanelState() override;

    // The panel is shown: the first create, the call-staff timer and, when asked for, the expiry
    // timer. Once.
    void start();

    // Creates the checkout (again), always with the panel's one request id. The retry button.
    QCoro::Task<> create();
    // One poll tick: asks for the checkout's state unless a poll is under way; paid ends the panel.
    QCoro::Task<> check();
    // The guest gives up (the cancel button, the expiry timer).
    QCoro::Task<> cancel();
    // A staff member lets the guest go on without paying, once authorised.
    QCoro::Task<> release();
    // Hands the outcome over, once; stops the poll.
    void close(StripePaymentOutcome outcome);

    const StripePaymentPanelParameters& parameters() const { return parameters_; }
    const QString& requestId() const { return requestId_; }
    const std::optional<StripeCheckout>& checkout() const { return checkout_; }
    bool createFailed() const { return createFailed_; }
    // The last create failed with status 400 to 499 or 503: the cancel flow does not create again.
    bool createRefused() const { return createRefused_; }
    bool callStaff() const { return callStaff_; }
    bool closed() const { return alive_.isClosed(); }
    bool busy() const { return busy_; }
    bool cancelFailed() const { return cancelFailed_; }
    bool checking() const { return checking_; }

    // What the view shows: the retry button while the create failed, the release button once the
    // staff may be called; the cancel and release buttons are enabled unless closed or busy.
    bool retryShown() const { return createFailed_; }
    bool retryEnabled() const { return !busy_; }
    bool releaseShown() const { return callStaff_; }
    bool actionsEnabled() const { return !closed() && !busy_; }

    // Whether a failed create with this HTTP status (0 for a failure without one) was refused.
    static bool isRefusedStatus(int status);

  signals:
    void changed();

  private:
    // The end of a cancel or release that did not end the checkout: the buttons come back.
    void endFailedAttempt();
    QCoro::Task<> waitForCreate();
    // Asks the function to cancel the checkout; the state it gave, none when the call failed.
    QCoro::Task<std::optional<StripeCheckoutState>> cancelCheckout();

    const StripePaymentPanelParameters parameters_;
    support::TimerFactory& timers_;
    const QString requestId_ = newStripeRequestId();
    std::optional<StripeCheckout> checkout_;
    bool started_ = false;
    bool createFailed_ = false;
    bool createRefused_ = false;
    bool callStaff_ = false;
    bool busy_ = false;
    bool cancelFailed_ = false;
    bool checking_ = false;
    // The running or last create; settled from the start, so a cancel before any create waits
    // for nothing.
    support::PendingCompletion<bool> creating_;
    std::unique_ptr<support::RepeatingTimer> pollTimer_;
    std::unique_ptr<support::RepeatingTimer> staffTimer_;
    std::unique_ptr<support::RepeatingTimer> expiryTimer_;
    // Stale once the panel is gone or closed: every step checks it after each co_await.
    support::TaskGuard alive_;
};

} // namespace mivo::payments
