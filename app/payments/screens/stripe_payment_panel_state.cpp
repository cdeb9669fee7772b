#include "app/payments/screens/stripe_payment_panel_state.h"

#include "app/payments/guest_payment_errors.h"
#include "app/payments/stripe_guest_payment_client.h"
#include "app/support/timer_factory.h"

#include <exception>
#include <utility>

namespace mivo::payments {

namespace {

// The state a status or cancel call gave, or none when it failed: a failure counts as an answer
// that changes nothing.
QCoro::Task<std::optional<StripeCheckoutState>> stateOf(QCoro::Task<StripeCheckoutState> call) {
    std::optional<StripeCheckoutState> state;
    try {
        state = co_await call;
    } catch (const std::exception&) {
    }
    co_return state;
}

} // namespace

StripePaymentPanelState::StripePaymentPanelState(StripePaymentPanelParameters parameters,
                                                 support::TimerFactory& timers, QObject* parent)
    : QObject(parent), parameters_(std::move(parameters)), timers_(timers) {
    creating_.complete(true);
}

StripePaymentPanelState::~StripePaymentPanelState() = default;

bool StripePaymentPanelState::isRefusedStatus(int status) {
    return (status >= 400 && status <= 499) || status == 503;
}

void StripePaymentPanelState::start() {
    if (started_) {
        return;
    }
    started_ = true;
    QCoro::Task<> first = create();
    Q_UNUSED(first) // runs on by itself; cancel and release wait for it through creating_
    staffTimer_ = timers_.startOnce(parameters_.callStaffAfter, [this] {
        callStaff_ = true;
        emit changed();
    });
    if (parameters_.expireAfter) {
        expiryTimer_ = timers_.startOnce(*parameters_.expireAfter, [this] {
            QCoro::Task<> flow = cancel();
            Q_UNUSED(flow)
        });
    }
}

QCoro::Task<> StripePaymentPanelState::create() {
    // The create's own completion: cancel and release wait for it, and the panel's end does not
    // end it, so a waiter never waits for ever.
    support::PendingCompletion<bool> done;
    creating_ = done;
    const support::TaskTicket ticket = alive_.current();
    createFailed_ = false;
    createRefused_ = false;
    emit changed();

    // What the create needs once the panel may be gone.
    StripeGuestPaymentClient* const client = parameters_.client;
    const auto onCreated = parameters_.onCreated;
    std::optional<StripeCheckout> created;
    int status = 0; // of a request error; 0 for any other failure
    try {
        QCoro::Task<StripeCheckout> call =
            client->create(parameters_.amountMinor, parameters_.provider, requestId_);
        created = co_await call;
    } catch (const GuestPaymentRequestException& error) {
        status = error.status();
    } catch (const std::exception&) {
        status = 0;
    }

    if (created) {
        if (onCreated) {
            try {
                QCoro::Task<> told = onCreated(*created);
                co_await told;
            } catch (const std::exception& error) {
                // The checkout exists all the same; the panel shows it and polls it.
                qWarning("qr panel created error=\"%s\"", error.what());
            }
        }
        if (ticket) {
            checkout_ = *created;
            pollTimer_ = timers_.startRepeating(parameters_.pollInterval, [this] {
                QCoro::Task<> tick = check();
                Q_UNUSED(tick)
            });
            emit changed();
        }
    } else if (ticket) {
        createFailed_ = true;
        createRefused_ = isRefusedStatus(status);
        emit changed();
    }
    done.complete(true);
}

QCoro::Task<> StripePaymentPanelState::check() {
    if (!checkout_ || checking_ || closed()) {
        co_return;
    }
    const support::TaskTicket ticket = alive_.current();
    checking_ = true;
    const QString sessionId = checkout_->sessionId;
    QCoro::Task<std::optional<StripeCheckoutState>> asked =
        stateOf(parameters_.client->status(sessionId));
    const std::optional<StripeCheckoutState> answer = co_await asked;
    if (!ticket) {
        co_return;
    }
    checking_ = false;
    if (answer == StripeCheckoutState::paid) {
        close(StripePaymentOutcome::paid);
    }
}

QCoro::Task<> StripePaymentPanelState::waitForCreate() {
    const support::PendingCompletion<bool> creating = creating_;
    QCoro::Task<std::optional<bool>> settled = creating.wait(std::chrono::milliseconds(-1));
    co_await settled;
}

QCoro::Task<> StripePaymentPanelState::cancel() {
    if (busy_ || closed()) {
        co_return;
    }
    const support::TaskTicket ticket = alive_.current();
    const bool previousCancelFailed = cancelFailed_;
    busy_ = true;
    cancelFailed_ = false;
    emit changed();

    QCoro::Task<> created = waitForCreate();
    co_await created;
    if (!ticket) {
        co_return;
    }
    if (!checkout_ && !createRefused_) {
        QCoro::Task<> again = create();
        co_await again;
    }
    if (!ticket) {
        co_return;
    }
    if (!checkout_) {
        // Nothing to cancel: a refused create is final, and a second press ends the panel.
        if (createRefused_ || previousCancelFailed) {
            close(StripePaymentOutcome::cancelled);
        } else {
            endFailedAttempt();
        }
        co_return;
    }
    QCoro::Task<std::optional<StripeCheckoutState>> cancelled = cancelCheckout();
    const std::optional<StripeCheckoutState> answer = co_await cancelled;
    if (!ticket) {
        co_return;
    }
    if (answer == StripeCheckoutState::paid) {
        close(StripePaymentOutcome::paid); // the guest's payment came first
    } else if (answer == StripeCheckoutState::expired) {
        close(StripePaymentOutcome::cancelled);
    } else {
        endFailedAttempt();
    }
}

QCoro::Task<> StripePaymentPanelState::release() {
    if (busy_ || closed() || !parameters_.authorizeRelease) {
        co_return;
    }
    const support::TaskTicket ticket = alive_.current();
    bool granted = false;
    try {
        QCoro::Task<bool> asked = parameters_.authorizeRelease();
        granted = co_await asked;
    } catch (const std::exception& error) {
        qWarning("qr panel release error=\"%s\"", error.what());
    }
    // While staff were asked, the poll may have ended the panel or the expiry started a cancel.
    if (!granted || !ticket || busy_) {
        co_return;
    }
    busy_ = true;
    cancelFailed_ = false;
    emit changed();

    QCoro::Task<> created = waitForCreate();
    co_await created;
    if (!ticket) {
        co_return;
    }
    if (!checkout_) {
        // Also after a refused create: staff are there to see it through.
        QCoro::Task<> again = create();
        co_await again;
    }
    if (!ticket) {
        co_return;
    }
    if (!checkout_) {
        endFailedAttempt();
        co_return;
    }
    QCoro::Task<std::optional<StripeCheckoutState>> cancelled = cancelCheckout();
    const std::optional<StripeCheckoutState> answer = co_await cancelled;
    if (!ticket) {
        co_return;
    }
    if (answer == StripeCheckoutState::paid) {
        close(StripePaymentOutcome::paid);
    } else if (answer == StripeCheckoutState::expired) {
        close(StripePaymentOutcome::staffReleased);
    } else {
        endFailedAttempt();
    }
}

QCoro::Task<std::optional<StripeCheckoutState>> StripePaymentPanelState::cancelCheckout() {
    const QString sessionId = checkout_->sessionId;
    QCoro::Task<std::optional<StripeCheckoutState>> asked =
        stateOf(parameters_.client->cancel(sessionId));
    co_return co_await asked;
}

void StripePaymentPanelState::endFailedAttempt() {
    busy_ = false;
    cancelFailed_ = true;
    emit changed();
}

void StripePaymentPanelState::close(StripePaymentOutcome outcome) {
    if (alive_.isClosed()) {
        return;
    }
    // A step that answers afterwards acts on nothing.
    alive_.close();
    pollTimer_.reset();
    emit changed();
    // Last: the owner may remove the panel as it takes the outcome.
    if (parameters_.onResult) {
        parameters_.onResult(outcome);
    }
}

} // namespace mivo::payments
