#pragma once

#include "app/devices/hardware_records.h"
#include "app/guest/printer_status_notifier.h"
#include "app/support/timer_factory.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

namespace mivo::devices {
class MonitoredHardwareClient;
}

namespace mivo::guest {

class GuestBoothScreenState;
class PrinterMediaWarningDialog;
class PrinterMediaWarnings;

// The guest screen's watch over the printer: it polls the printer's status, derives the printer
// alert banner from it, and brings up the low-media warning, which a guest has to acknowledge
// before the next session starts. Owned by the screen's state, whose phase, snapshot and view it
// reads; every change it makes rebuilds the screen through the state.
class GuestPrinterWatch {
  public:
    static constexpr std::chrono::seconds kPollInterval{8};

    // hardware: the printer polled; warnings: the booth's low-media warning memory.
    GuestPrinterWatch(GuestBoothScreenState& state, devices::MonitoredHardwareClient& hardware,
                      std::shared_ptr<support::TimerFactory> timers,
                      PrinterMediaWarnings& warnings);
    ~GuestPrinterWatch();
    GuestPrinterWatch(const GuestPrinterWatch&) = delete;
    GuestPrinterWatch& operator=(const GuestPrinterWatch&) = delete;

    // The last status a poll returned; kept when a later poll fails.
    const std::optional<devices::PrinterStatus>& printerStatus() const { return printerStatus_; }
    // The live status (none after a failed poll), which the low-media dialog follows.
    PrinterStatusNotifier& statusNotifier() { return notifier_; }
    const PrinterStatusNotifier& statusNotifier() const { return notifier_; }

    // Polls once at once and then every eight seconds, unless the timer already runs.
    void startPolling();
    // Stops the timer (the operator went to the admin console, or the screen closes).
    void stopPolling();
    bool pollingActive() const { return timer_ != nullptr; }
    // A status poll has been sent and its answer not yet applied.
    bool pollRunning() const { return pollRunning_; }
    // One poll; skipped while another one still waits for the printer.
    QCoro::Task<> poll();

    // The banner's text: the test-mode notice in printer test mode, the printer's problem while
    // the event prints and the last status has an error, else none.
    std::optional<QString> printerAlert() const;

    // A low-media warning is pending for the live status while the event prints.
    bool pendingLowPrintWarning() const;
    bool lowPrintWarningVisible() const { return lowPrintWarningVisible_; }
    // The dialog while it shows.
    PrinterMediaWarningDialog* lowPrintWarningDialog() const;

    // After the next frame, shows the dialog when a warning is pending.
    void scheduleLowPrintWarning();
    // Shows the dialog (again, while further warnings remain pending) when a warning is pending
    // and the screen is where a guest can answer it; true when the guest may go on.
    QCoro::Task<bool> showLowPrintWarningIfNeeded(bool beforeSession = false);
    // Closes the dialog unacknowledged when it is the topmost route.
    void dismissLowPrintWarning();

  private:
    bool eventPrints() const;
    bool warningMayShow(bool beforeSession) const;
    // The live status is a reliable reading with no warning pending.
    bool liveStatusSettled() const;
    void rebuild();
    QCoro::Task<> showScheduled();

    GuestBoothScreenState& state_;
    devices::MonitoredHardwareClient& hardware_;
    std::shared_ptr<support::TimerFactory> timers_;
    PrinterMediaWarnings& warnings_;
    PrinterStatusNotifier notifier_;
    std::optional<devices::PrinterStatus> printerStatus_;
    std::unique_ptr<support::RepeatingTimer> timer_;
    bool pollRunning_ = false;
    bool lowPrintWarningVisible_ = false;
    QPointer<PrinterMediaWarningDialog> dialog_;
};

} // namespace mivo::guest
