#pragma once

#include "app/devices/hardware_records.h"
#include "app/guest/printer_status_notifier.h"

#include <QDialog>
#include <QPointer>
#include <functional>

class QLabel;
class QPushButton;

namespace mivo::l10n {
class AppLocalizations;
}

namespace mivo::guest {

// The modal warning that the printer's media is running low, shown before a session when
// PrinterMediaWarnings has a pending count. It follows the live printer status and shows the
// remaining count of the last reliable reading; its one button acknowledges that reading and
// closes the dialog as accepted. Escape and the window's close do not close it: the guest has to
// confirm.
class PrinterMediaWarningDialog : public QDialog {
    Q_OBJECT

  public:
    using AcknowledgeHandler = std::function<void(const devices::PrinterStatus&)>;

    // `initialStatus` is the reliable reading that triggered the dialog; `strings` is the guest
    // screen's table.
    PrinterMediaWarningDialog(devices::PrinterStatus initialStatus,
                              PrinterStatusNotifier* statusListenable,
                              AcknowledgeHandler onAcknowledge,
                              const l10n::AppLocalizations& strings, QWidget* parent = nullptr);

    const devices::PrinterStatus& lastReliableStatus() const { return lastReliable_; }

    // The back action: the dialog stays.
    void reject() override;

  private:
    void followStatus();
    void showRemaining();
    void acknowledge();

    devices::PrinterStatus lastReliable_;
    QPointer<PrinterStatusNotifier> statusListenable_;
    AcknowledgeHandler onAcknowledge_;
    const l10n::AppLocalizations& strings_;
    QLabel* message_ = nullptr;
};

} // namespace mivo::guest
