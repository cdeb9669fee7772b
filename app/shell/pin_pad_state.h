#pragma once

#include <QObject>
#include <QString>

namespace mivo::shell {

// What the PIN pad knows and decides: the digits typed so far and what each key may do. It is
// a QObject without any widget, so that a plain test drives every rule by calling the intents
// the keys stand for; the dialog only shows these values and forwards its keys here.
class PinPadState : public QObject {
    Q_OBJECT

  public:
    static constexpr int kMaxDigits = 8;

    explicit PinPadState(QObject* parent = nullptr) : QObject(parent) {}

    // The digits in the order typed, leading zeros kept; never shown, only counted on screen.
    const QString& digits() const { return digits_; }
    // OK takes an entry of at least one digit.
    bool canConfirm() const { return !digits_.isEmpty(); }

    // A digit key: appended while fewer than kMaxDigits are entered, else nothing.
    void appendDigit(int digit);
    // The backspace key: drops the last digit, if any.
    void backspace();

  signals:
    // Any of the values above changed; the view redraws from them.
    void changed();

  private:
    QString digits_;
};

} // namespace mivo::shell
