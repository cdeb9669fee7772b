#pragma once

#include "app/devices/hardware_records.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPointer>
#include <optional>

class QLabel;

namespace mivo::l10n {
class AppLocalizations;
}
namespace mivo::tutorial {
class TutorialController;
}

namespace mivo::guest {

class PrinterStatusNotifier;

// What the booth attendant chose in the operator menu; dismissing the menu chooses none.
enum class OperatorAction { startTechnicalPause, resumePhotography, openAdmin };

// What the menu offers, noted when it opens.
struct OperatorMenuOffer {
    // The technical pause is on: the menu offers to resume instead of to pause.
    bool inPause = false;
    // A pause may start now (at the start, no session step running); otherwise the pause button
    // stays disabled with the hint below it.
    bool pausePossible = false;
};

// The prints the printer line names for a status: only a reading of a printer that is online,
// reports no error and counts its media; none otherwise (no line).
std::optional<qint64>
operatorMenuPrintsRemaining(const std::optional<devices::PrinterStatus>& status);

// The operator menu over the guest screen, titled "Booth attendant": a column 500 wide with the
// printer line (following the live status), the pause or resume button, "Open admin" (a tour
// target) and a Cancel action. Each button closes it as accepted with its action; Cancel and a
// tap outside close it with none. The guest screen's texts are passed in.
// Controls: "guestOperatorPrinterLine", "guestOperatorResume", "guestOperatorStartPause",
// "guestOperatorPauseHint", "guestOperatorOpenAdmin", "guestOperatorCancel".
class OperatorMenuDialog : public QDialog {
    Q_OBJECT

  public:
    static constexpr int kColumnWidth = 500;
    static constexpr int kButtonHeight = 76;
    static constexpr int kButtonTextPixels = 20;

    OperatorMenuDialog(OperatorMenuOffer offer, PrinterStatusNotifier* printerStatus,
                       const l10n::AppLocalizations& strings, tutorial::TutorialController* tour,
                       QWidget* parent = nullptr);

    const std::optional<OperatorAction>& action() const { return action_; }

  private:
    void choose(OperatorAction action);
    void showPrinterLine();

    const l10n::AppLocalizations& strings_;
    QPointer<PrinterStatusNotifier> printerStatus_;
    QWidget* printerLine_ = nullptr;
    QLabel* printerText_ = nullptr;
    std::optional<OperatorAction> action_;
};

// Shows the menu over the context (in its navigator's dialog layer) and gives the action chosen,
// or none when it was dismissed or the context went away meanwhile.
QCoro::Task<std::optional<OperatorAction>>
showOperatorMenu(QWidget* context, OperatorMenuOffer offer, PrinterStatusNotifier* printerStatus,
                 const l10n::AppLocalizations& strings, tutorial::TutorialController* tour);

} // namespace mivo::guest
