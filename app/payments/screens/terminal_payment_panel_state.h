#pragma once

#include "app/payments/payment_types.h"
#include "app/payments/prepaid_qr_session.h"
#include "app/payments/stripe_payment_outcome.h"
#include "app/support/task_guard.h"
#include "app/support/timer_factory.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace mivo::payments {

class PaymentController;

// What the terminal payment panel is made with. The controller must outlive the panel's
// requests; it is watched, so that a controller gone first is only never called again.
struct TerminalPaymentPanelConfig {
    PaymentController* controller = nullptr;
    GuestQrOrder order;
    // Asks for staff approval; true releases the photo without payment.
    std::function<QCoro::Task<bool>()> onStaffRelease;
    // Takes the one outcome of the panel.
    std::function<void(StripePaymentOutcome)> onFinished;
    std::chrono::milliseconds callStaffAfter{std::chrono::seconds{120}};
    std::chrono::milliseconds failureCloseAfter{std::chrono::seconds{30}};
    // The buttons' labels; none gives the panel's own ("Back to photo", "Staff: release photo").
    std::optional<QString> cancelLabel;
    std::optional<QString> staffReleaseLabel;
};

// What the panel's message says.
enum class TerminalPaymentMessage { waiting, declined, cancelled, unavailable };

// The rules of one card-terminal payment for an order, from the request to the one outcome: it
// asks the controller for the payment, lets the guest retry after a failure and cancel, calls
// staff after callStaffAfter, lets staff release the photo, closes itself failureCloseAfter
// after a failure, and reports exactly one outcome, never after it is gone. It holds no widget:
// the panel view draws its values and forwards the guest's taps here.
//
// Destroying it is removing the panel: both timers stop and a request still running is
// cancelled with the controller, without waiting.
class TerminalPaymentPanelState : public QObject {
    Q_OBJECT

  public:
    TerminalPaymentPanelState(TerminalPaymentPanelConfig config, support::TimerFactory& timers,
                              QObject* parent = nullptr);
    ~TerminalPaymentPanelState() override;

    // The panel is shown: the call-staff timer starts (once).
    void start();
    // Starts paying (the first payment after the first frame, and the retry button).
    void pay();
    // The cancel button: leaves with `cancelled`.
    void cancel();
    // The staff button: asks onStaffRelease and, granted, leaves with `staffReleased`.
    void releaseByStaff();

    const GuestQrOrder& order() const { return config_.order; }
    // The order's price in minor units: unit price × quantity.
    std::int64_t priceMinor() const { return config_.order.totalMinor(); }
    const std::optional<QString>& cancelLabel() const { return config_.cancelLabel; }
    const std::optional<QString>& staffReleaseLabel() const { return config_.staffReleaseLabel; }

    bool requesting() const { return requesting_; }
    bool leaving() const { return leaving_; }
    bool finished() const { return finished_; }
    bool staffHelpShown() const { return staffHelpShown_; }
    const std::optional<PaymentState>& failureState() const { return failureState_; }
    bool closeTimerRunning() const { return closeTimer_ != nullptr; }

    // What the view shows. The message follows failureState only, never the controller while a
    // request runs.
    TerminalPaymentMessage message() const;
    bool retryShown() const { return failureState_.has_value(); }
    bool cancelEnabled() const { return !leaving_; }
    bool staffButtonEnabled() const { return !leaving_; }

  signals:
    void changed();

  private:
    QCoro::Task<> paying();
    QCoro::Task<> releasing();
    QCoro::Task<> leave(StripePaymentOutcome outcome);
    void failed(const support::TaskTicket& ticket);
    void close(StripePaymentOutcome outcome);

    TerminalPaymentPanelConfig config_;
    QPointer<PaymentController> controller_;
    support::TimerFactory& timers_;

    StripePaymentOutcome leaveOutcome_ = StripePaymentOutcome::cancelled;
    bool leaving_ = false;
    bool requesting_ = false;
    bool finished_ = false;
    bool started_ = false;
    bool staffHelpShown_ = false;
    std::optional<PaymentState> failureState_;
    std::unique_ptr<support::RepeatingTimer> callStaffTimer_;
    std::unique_ptr<support::RepeatingTimer> closeTimer_;
    // Every step checks, after each wait, that the panel is still there.
    support::TaskGuard shown_;
};

} // namespace mivo::payments
