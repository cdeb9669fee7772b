#pragma once

#include "app/shell/pin_pad_state.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QString>
#include <optional>

class QLabel;
class QPushButton;

namespace mivo::l10n {
class AppLocalizations;
}

namespace mivo::shell {

// The view of the PIN pad: built once from PinPadState and redrawn on its changed(); every key
// only forwards to the state, so the rules live in one place and the view holds no decision but
// which button closes it. OK accepts (the caller reads digits()), Cancel and a tap outside
// reject. The message table is passed in, as every view takes it, never looked up here.
// Controls are named for tests and the tour: "pinPadKey0".."pinPadKey9", "pinPadBackspace",
// "pinPadOk", "pinPadCancel", "pinPadDisplay", "pinPadTitle".
class PinPadDialog : public QDialog {
    Q_OBJECT

  public:
    PinPadDialog(const QString& title, const l10n::AppLocalizations& strings,
                 QWidget* parent = nullptr);

    const PinPadState& state() const { return state_; }
    const QString& digits() const { return state_.digits(); }

  private:
    void render();

    PinPadState state_;
    QLabel* display_ = nullptr;
    QPushButton* ok_ = nullptr;
};

// Asks for a PIN over context and gives the digits typed, or none when the operator cancelled,
// tapped outside the pad, or context went away meanwhile. Checking the digits is the caller's.
// It opens through showDialog like every dialog, so it lies in the navigator's dialog layer
// (where the tour and the keyboard dismissal reach it) and a vanished screen counts as a cancel.
QCoro::Task<std::optional<QString>> showPinPad(QWidget* context, const QString& title,
                                               const l10n::AppLocalizations& strings);

} // namespace mivo::shell
