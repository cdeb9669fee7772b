#pragma once

#include "app/shell/booth_keyboard_dialog.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace mivo::payments {
class PaymentController;
}

namespace mivo::admin {

class AdminPaymentPanelState;

// The card-terminal section of the hardware area: the terminal switched on or off at this booth,
// the MDB adapter, the Nayax Core check, finding the terminal or choosing its port, the
// connection check, switching a simulation off and releasing a payment held for review, with the
// controller's state and diagnostics. Drawn from its state on every controller change; the
// widgets stay, so a keyboard open on the port field survives the redraws, except the port
// drop-down, which is made anew whenever the port text changes.
// Names: "paymentPanel", "paymentSetupHelp", "paymentStateLine", "paymentDiagnostics",
// "paymentEnable" (its toggle "adminSettingSwitchToggle"), "paymentCoreVerified" (the check box)
// in "paymentCoreVerifiedRow", "paymentAdapter" (the drop-down) in "paymentAdapterRow",
// "paymentTerminalLine", "paymentRefreshPorts", "paymentCheckConnection", "paymentChoosePort",
// "paymentPortField" (the field) in "paymentPortFieldRow", "payment-port-<trimmed port>" (the
// port drop-down) in "paymentPortPickerRow", "paymentSimulation" (its toggle
// "adminSettingSwitchToggle"), "paymentSimulationNotice", "paymentReviewHelp",
// "paymentPendingTransaction", "paymentReviewConfirm", "paymentError".
class AdminPaymentPanel : public QWidget {
    Q_OBJECT

  public:
    AdminPaymentPanel(const l10n::AppLocalizations& texts, shell::BoothKeyboardEnvironment keyboard,
                      payments::PaymentController& controller, QWidget* parent = nullptr);
    ~AdminPaymentPanel() override;

    AdminPaymentPanelState& state() { return *state_; }

  private:
    void render();
    void renderPortPicker();
    void editPort();

    const l10n::AppLocalizations& texts_;
    shell::BoothKeyboardEnvironment keyboard_;
    AdminPaymentPanelState* state_;
    QLabel* stateLine_ = nullptr;
    QLabel* diagnostics_ = nullptr;
    QWidget* enableRow_ = nullptr;
    QCheckBox* enable_ = nullptr;
    QWidget* coreRow_ = nullptr;
    QCheckBox* core_ = nullptr;
    QWidget* adapterRow_ = nullptr;
    QComboBox* adapter_ = nullptr;
    QLabel* terminalLine_ = nullptr;
    QPushButton* find_ = nullptr;
    QPushButton* check_ = nullptr;
    QPushButton* choosePort_ = nullptr;
    QWidget* portFieldRow_ = nullptr;
    QLineEdit* portField_ = nullptr;
    QWidget* portPickerRow_ = nullptr;
    QVBoxLayout* portPickerLayout_ = nullptr;
    QPointer<QComboBox> portPicker_;
    QWidget* simulationRow_ = nullptr;
    QCheckBox* simulation_ = nullptr;
    QLabel* simulationNotice_ = nullptr;
    QLabel* reviewHelp_ = nullptr;
    QLabel* pending_ = nullptr;
    QPushButton* confirm_ = nullptr;
    QLabel* error_ = nullptr;
};

} // namespace mivo::admin
