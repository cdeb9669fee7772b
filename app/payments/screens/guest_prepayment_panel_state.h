#pragma once

#include "app/payments/prepaid_qr_session.h"
#include "app/payments/stripe_payment_outcome.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace mivo::support {
class RepeatingTimer;
class TimerFactory;
} // namespace mivo::support

namespace mivo::payments {

class PaymentController;
class StripeGuestPaymentClient;

// What the guest screen gives the prepayment panel, anew at every rebuild of its screen.
struct GuestPrepaymentPanelParameters {
    // The order to pay, quantity 1 (the prepaid session's order when one is held).
    GuestQrOrder order;
    int maxQuantity = 1;
    bool showQuantity = false;
    // The paid session; when present the panel shows the paid step.
    std::optional<PrepaidQrSession> prepaid;
    // The guest screen is starting a session: start and discard take no taps.
    bool busy = false;
    // Makes the checkout client when the guest pays.
    std::function<std::shared_ptr<StripeGuestPaymentClient>()> clientFactory;
    QString provider = QStringLiteral("stripe");
    // Staff authorisation for a release; true when granted.
    std::function<QCoro::Task<bool>()> authorizeRelease;
    // (order, checkout id): a checkout exists for the order.
    std::function<void(GuestQrOrder, QString)> onCheckoutCreated;
    std::function<void()> onCancelled;
    // Paid or released by staff.
    std::function<void(GuestQrOrder)> onPaid;
    // Also run when the order step stays idle.
    std::function<void()> onBack;
    std::function<void()> onStart;
    std::function<void()> onDiscard;
    // With a controller the payment step takes the card terminal; watched, not owned.
    PaymentController* paymentController = nullptr;
    std::chrono::milliseconds orderIdleAfter{std::chrono::seconds{60}};
    std::chrono::milliseconds checkoutExpireAfter{std::chrono::seconds{180}};
    std::chrono::milliseconds callStaffAfter{std::chrono::seconds{120}};
};

// The three steps of the panel.
enum class GuestPrepaymentStep { order, payment, paid };

// The prepayment panel's state and rules: the quantity, the running payment's client, the order
// step's idle timer and the paid step's staff timer. It keeps only the step's own state; every
// lasting effect goes back to the guest screen through the parameters' callbacks.
//
// Destroying it is removing the panel: both timers stop and a held client is closed.
class GuestPrepaymentPanelState : public QObject {
    Q_OBJECT

  public:
    GuestPrepaymentPanelState(GuestPrepaymentPanelParameters parameters,
                              support::TimerFactory& timers, QObject* parent = nullptr);
    ~GuestPrepaymentPanelState() override;

    // The guest screen rebuilt: new parameters; the timers follow when the paid session came or
    // went.
    void update(GuestPrepaymentPanelParameters parameters);
    // The panel is shown: the timers start (once).
    void show();

    // The stepper (each restarts the idle timer); no-ops at the limits.
    void decrease();
    void increase();
    // The pay button: the idle timer stops and the payment step begins with a new client.
    void pay();
    // The embedded payment panel's one outcome.
    void paymentEnded(StripePaymentOutcome outcome);
    // The QR panel created a checkout for the order being paid.
    void checkoutCreated(const QString& checkoutId);
    void back();
    void start();
    void discard();

    const GuestPrepaymentPanelParameters& parameters() const { return parameters_; }
    GuestPrepaymentStep step() const;
    int quantity() const { return quantity_; }
    // The order being paid: the parameters' order with the chosen quantity.
    GuestQrOrder order() const;
    // The prints the quantity gives: two per sheet when the order cuts.
    int prints() const { return order().printCopies(); }
    bool canDecrease() const { return quantity_ >= 2; }
    bool canIncrease() const { return quantity_ < parameters_.maxQuantity; }
    StripeGuestPaymentClient* client() const { return client_.get(); }
    // The client as the embedded panel's calls hold it.
    const std::shared_ptr<StripeGuestPaymentClient>& sharedClient() const { return client_; }
    bool showDiscard() const { return showDiscard_; }
    bool actionsEnabled() const { return !parameters_.busy; }
    // The attempts line: shown only when the session covers more than one attempt.
    std::optional<int> attemptsLeft() const;

  signals:
    void changed();

  private:
    void restartOrderIdle();
    void syncTimers();
    void step(int by);

    GuestPrepaymentPanelParameters parameters_;
    support::TimerFactory& timers_;
    bool shown_ = false;
    int quantity_ = 1;
    std::shared_ptr<StripeGuestPaymentClient> client_;
    // Clients of ended payments, closed: the embedded panel that used one is deleted only after
    // its last event, and a call it started may still unwind through the client.
    std::vector<std::shared_ptr<StripeGuestPaymentClient>> ended_;
    std::unique_ptr<support::RepeatingTimer> orderIdleTimer_;
    std::unique_ptr<support::RepeatingTimer> staffTimer_;
    bool showDiscard_ = false;
};

} // namespace mivo::payments
