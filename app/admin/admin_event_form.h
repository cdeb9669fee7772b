#pragma once

#include "app/payments/booth_qr_payment.h"
#include "app/payments/event_qr_payment.h"
#include "app/support/clock.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class QComboBox;
class QVBoxLayout;

namespace mivo::l10n {
class AppLocalizations;
}
namespace mivo::tutorial {
class TutorialController;
}

namespace mivo::admin {

class AdminConsoleState;
class AdminTextField;

// What the event form hands to its QR payment section.
struct AdminEventPaymentInputs {
    payments::EventQrPayment payment;
    // The booth's own settings, or the booth default (off, 5000, pause) without them.
    payments::BoothQrPayment booth;
    bool cardTerminalOffered = true;
    // None makes the section read-only: local mode, or no event open.
    std::function<void(payments::EventQrPayment)> onChanged;
};

// The two pieces of other areas that the form hosts: the compact session codes panel of the
// event, and the event's QR payment section. A piece left empty is not shown. The form keeps
// each piece for as long as the same event is open, across its own redraws, and makes it anew
// for another event.
struct AdminEventFormPieces {
    std::function<QWidget*(const QString& eventId)> sessionCodesPanel;
    std::function<QWidget*(AdminEventPaymentInputs inputs)> qrPaymentSection;
    // Gives a section that qrPaymentSection made the values of a redraw; without it the section
    // is made anew at every redraw.
    std::function<void(QWidget* section, const AdminEventPaymentInputs& inputs)>
        updateQrPaymentSection;
};

// The language drop-down of the console: the nine languages, each by its name in the operator's
// language, showing `current` (nothing when empty); picking one calls onChosen with its code.
// Made anew whenever the language shown changes, so it never shows a stale value.
QComboBox* adminLanguagePicker(const QString& current, const l10n::AppLocalizations& texts,
                               std::function<void(const QString& code)> onChosen,
                               QWidget* parent = nullptr);
// A language's name in the operator's language; Czech for any code it does not know.
QString adminLanguageName(const QString& code, const l10n::AppLocalizations& texts);

// The Default settings tab of an open event: one section titled with the event's name holding,
// top to bottom, the name, the language, the five numbers with their hints, the session codes
// panel, the guests' countdown switch, the switch group, the QR payment section, the AI styles
// card and the folder and session lines. It draws the console's working values and is laid out
// again when what it shows changes; every tap goes to the event settings of the state. Text
// fields open the booth keyboard over the form.
// Names: "eventField_<name|autoPrintCopies|manualPrintDefaultCopies|manualPrintMaxCopies|
// countdownSeconds|sharingInactivitySeconds>", "eventLanguagePicker", "eventSwitch_<guestCountdown
// |print|qr|email|autoPrint|manualPrint|gdpr|individualPhotos|bw>", "eventSwitches",
// "adminLayoutAiStylesOpenLayouts", "adminEventFolder", "adminSessionCount".
class AdminEventForm : public QWidget {
    Q_OBJECT

  public:
    AdminEventForm(AdminConsoleState& console, std::shared_ptr<const support::Clock> clock,
                   tutorial::TutorialController* tour, AdminEventFormPieces pieces,
                   QWidget* parent = nullptr);

  private:
    void refresh();
    QWidget* build();
    QWidget* textField(const QString& name, const QString& label, const QString& keyboardTitle,
                       bool numeric, AdminTextField& model, QWidget* parent);
    QWidget* switchGroup(QWidget* parent);
    // The pieces for this redraw: the kept ones, or new ones for another event.
    QWidget* sessionCodes(const QString& eventId);
    QWidget* qrPayment(const QString& eventId, AdminEventPaymentInputs inputs);
    QString key() const;

    AdminConsoleState& console_;
    std::shared_ptr<const support::Clock> clock_;
    tutorial::TutorialController* tour_;
    AdminEventFormPieces pieces_;
    QVBoxLayout* column_ = nullptr;
    QPointer<QWidget> content_;
    QString key_;
    QPointer<QWidget> codes_;
    QString codesEventId_;
    QPointer<QWidget> payment_;
    QString paymentEventId_;
};

} // namespace mivo::admin
