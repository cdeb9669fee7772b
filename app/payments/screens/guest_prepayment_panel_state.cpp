/*
 * Decides which prepayment step the guest is in and turns taps, timeouts and payment outcomes into
 * calls to the owner. The step is not stored: it follows from whether a prepaid order and a client
 * are present. pay() makes the client, paymentEnded() retires it, and the paid step comes only
 * when the owner passes a prepaid order through update().
 */
#include "app/payments/screens/guest_prepayment_panel_state.h"

#include "app/payments/stripe_guest_payment_client.h"
#include "app/support/timer_factory.h"

namespace mivo::payments {

GuestPrepaymentPanelState::GuestPrepaymentPanelState(GuestPrepaymentPanelParameters parameters,
                                                     support::TimerFactory& timers, QObject* parent)
    : QObject(parent), parameters_(std::move(parameters)), timers_(timers) {}

GuestPrepaymentPanelState::~GuestPrepaymentPanelState() {
    // The timers go first, since their callbacks use this object.
    orderIdleTimer_.reset();
    staffTimer_.reset();
    if (client_) {
        client_->close();
    }
}

void GuestPrepaymentPanelState::update(GuestPrepaymentPanelParameters parameters) {
    const bool wasPrepaid = parameters_.prepaid.has_value();
    parameters_ = std::move(parameters);
    // Only gaining or losing the prepaid order restarts the timers. Ordinary rebuilds would
    // otherwise keep pushing the timeouts back.
    if (shown_ && wasPrepaid != parameters_.prepaid.has_value()) {
        syncTimers();
    }
    emit changed();
}

void GuestPrepaymentPanelState::show() {
    if (shown_) {
        return;
    }
    shown_ = true;
    syncTimers();
}

GuestPrepaymentStep GuestPrepaymentPanelState::step() const {
    // A prepaid order wins even while a client is still present.
    if (parameters_.prepaid) {
        return GuestPrepaymentStep::paid;
    }
    return client_ ? GuestPrepaymentStep::payment : GuestPrepaymentStep::order;
}

GuestQrOrder GuestPrepaymentPanelState::order() const {
    GuestQrOrder out = parameters_.order;
    out.quantity = quantity_;
    return out;
}

std::optional<int> GuestPrepaymentPanelState::attemptsLeft() const {
    // A single attempt is not worth counting. With three in total and one used, the result is 2.
    if (!parameters_.prepaid || parameters_.prepaid->attemptsTotal() <= 1) {
        return std::nullopt;
    }
    return parameters_.prepaid->attemptsTotal() - parameters_.prepaid->attemptsUsed();
}

void GuestPrepaymentPanelState::decrease() {
    if (canDecrease()) {
        step(-1);
    }
}

void GuestPrepaymentPanelState::increase() {
    if (canIncrease()) {
        step(1);
    }
}

void GuestPrepaymentPanelState::step(int by) {
    if (this->step() != GuestPrepaymentStep::order) {
        return;
    }
    quantity_ += by;
    restartOrderIdle();
    emit changed();
}

void GuestPrepaymentPanelState::pay() {
    // A second tap finds the payment step and makes no second client.
    if (step() != GuestPrepaymentStep::order || !parameters_.clientFactory) {
        return;
    }
    // The idle timeout must not send the guest back during a payment.
    orderIdleTimer_.reset();
    // Made in the terminal case too, where it stays unused: the client's presence is the payment
    // step.
    client_ = parameters_.clientFactory();
    emit changed();
}

void GuestPrepaymentPanelState::checkoutCreated(const QString& checkoutId) {
    if (parameters_.onCheckoutCreated) {
        parameters_.onCheckoutCreated(order(), checkoutId);
    }
}

void GuestPrepaymentPanelState::paymentEnded(StripePaymentOutcome outcome) {
    // Only the first outcome counts, as it empties client_.
    if (!client_) {
        return;
    }
    // Read before the callbacks, which may replace the parameters.
    const GuestQrOrder paid = order();
    client_->close();
    // Kept because the embedded panel still holds a plain pointer until its deferred delete.
    ended_.push_back(std::move(client_));
    client_.reset();
    switch (outcome) {
    case StripePaymentOutcome::paid:
    case StripePaymentOutcome::staffReleased:
        emit changed();
        if (parameters_.onPaid) {
            // Called through a copy: the owner may call update() inside it and so replace the
            // stored function while it runs.
            const auto onPaid = parameters_.onPaid;
            onPaid(paid);
        }
        break;
    case StripePaymentOutcome::cancelled:
        if (parameters_.onCancelled) {
            const auto onCancelled = parameters_.onCancelled;
            onCancelled();
        }
        // Works only because client_ is already empty here.
        restartOrderIdle();
        emit changed();
        break;
    }
}

// Serves both the back button and the idle timeout.
void GuestPrepaymentPanelState::back() {
    if (parameters_.onBack) {
        const auto onBack = parameters_.onBack;
        onBack();
    }
}

void GuestPrepaymentPanelState::start() {
    if (step() == GuestPrepaymentStep::paid && actionsEnabled() && parameters_.onStart) {
        const auto onStart = parameters_.onStart;
        onStart();
    }
}

void GuestPrepaymentPanelState::discard() {
    if (step() == GuestPrepaymentStep::paid && showDiscard_ && actionsEnabled() &&
        parameters_.onDiscard) {
        const auto onDiscard = parameters_.onDiscard;
        onDiscard();
    }
}

void GuestPrepaymentPanelState::restartOrderIdle() {
    orderIdleTimer_.reset();
    if (!parameters_.prepaid && !client_) {
        orderIdleTimer_ = timers_.startOnce(parameters_.orderIdleAfter, [this] { back(); });
    }
}

// Starts the waiting afresh for the current step, hiding discard until callStaffAfter has passed
// again.
void GuestPrepaymentPanelState::syncTimers() {
    restartOrderIdle();
    staffTimer_.reset();
    showDiscard_ = false;
    if (parameters_.prepaid) {
        staffTimer_ = timers_.startOnce(parameters_.callStaffAfter, [this] {
            showDiscard_ = true;
            emit changed();
        });
    }
}

} // namespace mivo::payments
