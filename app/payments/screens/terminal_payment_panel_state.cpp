#include "app/payments/screens/terminal_payment_panel_state.h"

#include "app/devices/booth_log.h"
#include "app/payments/payment_config.h"
#include "app/payments/payment_controller.h"

#include <exception>
#include <stdexcept>

namespace mivo::payments {

namespace {

QString errorText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        return QString::fromUtf8(caught.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

void logFailure(const char* step, const std::exception_ptr& error) {
    devices::guestFlowLog(
        QStringLiteral("terminal %1 error=\"%2\"").arg(QLatin1String(step), errorText(error)));
}

} // namespace

TerminalPaymentPanelState::TerminalPaymentPanelState(TerminalPaymentPanelConfig config,
                                                     support::TimerFactory& timers, QObject* parent)
    : QObject(parent), config_(std::move(config)), controller_(config_.controller),
      timers_(timers) {}

TerminalPaymentPanelState::~TerminalPaymentPanelState() {
    callStaffTimer_.reset();
    closeTimer_.reset();
    if (requesting_ && controller_) {
        // Removed while the terminal waits: the vend is cancelled, and nobody waits for it.
        controller_->cancelPayment();
    }
}

void TerminalPaymentPanelState::start() {
    if (started_) {
        return;
    }
    started_ = true;
    callStaffTimer_ = timers_.startOnce(config_.callStaffAfter, [this] {
        callStaffTimer_.reset();
        staffHelpShown_ = true;
        emit changed();
    });
}

TerminalPaymentMessage TerminalPaymentPanelState::message() const {
    if (!failureState_) {
        return TerminalPaymentMessage::waiting;
    }
    switch (*failureState_) {
    case PaymentState::declined:
        return TerminalPaymentMessage::declined;
    case PaymentState::cancelled:
    case PaymentState::cancelling:
        return TerminalPaymentMessage::cancelled;
    default:
        return TerminalPaymentMessage::unavailable;
    }
}

void TerminalPaymentPanelState::pay() {
    if (requesting_ || finished_ || !controller_) {
        return;
    }
    paying();
}

QCoro::Task<> TerminalPaymentPanelState::paying() {
    closeTimer_.reset();
    failureState_.reset();
    requesting_ = true;
    emit changed();

    const support::TaskTicket ticket = shown_.current();
    const GuestQrOrder& order = config_.order;
    const PaymentOrder asked{order.printCopies(), order.cutPaper};
    const std::int64_t price = order.totalMinor();
    const QPointer<PaymentController> controller = controller_;

    bool approved = false;
    std::exception_ptr failure;
    try {
        QCoro::Task<bool> requesting = controller->requestPayment(asked, price);
        approved = co_await requesting;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!ticket) {
        co_return;
    }
    if (failure) {
        logFailure("request_failed", failure);
        failed(ticket);
        co_return;
    }
    if (!approved) {
        if (leaving_) {
            requesting_ = false;
            close(leaveOutcome_);
        } else {
            failed(ticket);
        }
        co_return;
    }
    std::exception_ptr completion;
    try {
        if (!controller) {
            throw std::runtime_error("Payment controller is gone.");
        }
        QCoro::Task<> completing = controller->completeDelivery();
        co_await completing;
    } catch (...) {
        completion = std::current_exception();
    }
    if (!ticket) {
        co_return;
    }
    if (completion) {
        // The guest paid; what becomes of the unsettled payment is the controller's business.
        logFailure("completion_failed", completion);
    }
    requesting_ = false;
    // A cancel that reached the controller after it had approved, but before this step heard
    // of it, reversed the payment: the guest's money is back, so the photo is not paid.
    close(completion && leaving_ ? leaveOutcome_ : StripePaymentOutcome::paid);
}

void TerminalPaymentPanelState::failed(const support::TaskTicket& ticket) {
    requesting_ = false;
    if (!ticket) {
        return;
    }
    failureState_ = controller_ ? controller_->state() : PaymentState::unavailable;
    closeTimer_ = timers_.startOnce(config_.failureCloseAfter, [this] {
        closeTimer_.reset();
        close(StripePaymentOutcome::cancelled);
    });
    emit changed();
}

void TerminalPaymentPanelState::cancel() {
    if (leaving_ || finished_) {
        return;
    }
    leave(StripePaymentOutcome::cancelled);
}

QCoro::Task<> TerminalPaymentPanelState::leave(StripePaymentOutcome outcome) {
    if (!requesting_ || !controller_) {
        close(outcome);
        co_return;
    }
    // The running request ends with false once the controller has cancelled it; the paying
    // step then reports this outcome.
    leaving_ = true;
    leaveOutcome_ = outcome;
    emit changed();
    const QPointer<PaymentController> controller = controller_;
    QCoro::Task<> cancelling = controller->cancelPayment();
    co_await cancelling;
}

void TerminalPaymentPanelState::releaseByStaff() {
    if (leaving_ || finished_ || !staffHelpShown_) {
        return;
    }
    releasing();
}

QCoro::Task<> TerminalPaymentPanelState::releasing() {
    const support::TaskTicket ticket = shown_.current();
    // A copy in this frame: the callback's own state must outlive its task even when the panel
    // goes meanwhile.
    const std::function<QCoro::Task<bool>()> ask = config_.onStaffRelease;
    bool granted = false;
    if (ask) {
        QCoro::Task<bool> asking = ask();
        granted = co_await asking;
    }
    if (!ticket || !granted || leaving_) {
        co_return;
    }
    QCoro::Task<> leaving = leave(StripePaymentOutcome::staffReleased);
    co_await leaving;
}

void TerminalPaymentPanelState::close(StripePaymentOutcome outcome) {
    if (finished_) {
        return;
    }
    finished_ = true;
    emit changed();
    // The owner may remove the panel from inside the callback: nothing here runs after it.
    const std::function<void(StripePaymentOutcome)> report = config_.onFinished;
    if (report) {
        report(outcome);
    }
}

} // namespace mivo::payments
