#pragma once

#include "app/payments/booth_qr_payment.h"

#include <QCoro/QCoroTask>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace mivo::payments {
class StripeGuestPaymentClient;
}
namespace mivo::storage {
class SettingsStore;
}
namespace mivo::support {
class RepeatingTimer;
class TimerFactory;
} // namespace mivo::support

namespace mivo::guest {

class GuestBoothScreenState;

// Tells the cloud back end when the booth's QR payments go out of service because the payment
// provider rejected the owner's credentials, and when they come back. Evaluated after every load
// of the admin snapshot (signed in, with an event and without session codes); only a change of
// the state is sent, and a first evaluation that finds the booth up sends nothing. A report runs
// in the background; a failed one is tried again after two minutes. Owned by the screen's state.
class GuestOutageReport {
  public:
    static constexpr std::chrono::milliseconds kRetryAfter{120000};

    // What a report works with: the booth's id in the settings, a client of the payment function
    // for each report, and the retry's timer.
    struct Services {
        storage::SettingsStore& settingsStore;
        std::function<std::shared_ptr<payments::StripeGuestPaymentClient>()> paymentClient;
        std::shared_ptr<support::TimerFactory> timers;
    };

    GuestOutageReport(GuestBoothScreenState& state, Services services);
    ~GuestOutageReport();
    GuestOutageReport(const GuestOutageReport&) = delete;
    GuestOutageReport& operator=(const GuestOutageReport&) = delete;

    void evaluate();
    // The screen closes: the pending retry stops.
    void dispose();

    // The state last reported; none until the first evaluation.
    const std::optional<bool>& lastReported() const { return lastReported_; }

  private:
    QCoro::Task<> send(bool down, payments::PaymentOutageBehavior behavior);

    GuestBoothScreenState& state_;
    Services services_;
    std::optional<bool> lastReported_;
    // The state of the report under way, so that a second evaluation does not send it again.
    std::optional<bool> sending_;
    std::unique_ptr<support::RepeatingTimer> retry_;
};

} // namespace mivo::guest
