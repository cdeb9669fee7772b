#pragma once

#include "app/payments/booth_qr_payment.h"
#include "app/payments/event_qr_payment.h"
#include "app/shell/booth_keyboard_dialog.h"

#include <QWidget>
#include <functional>

class QLabel;

namespace mivo::admin {

class AdminSegmentedControl;
class AdminSettingSwitch;
class QrPriceField;

// The event's photo payment: the mode, the booth's line and, for an effectively paid event, the
// method (when the terminal is offered), the own price, the timing and (before the photo) the
// attempts. It keeps no settings: every change goes to the callback as payment.copyWith(<the one
// field>), and the host passes its new values back with setValues. Without a callback it shows
// the sign-in hint and every control is disabled. Hidden values stay in the settings.
// Names: "qrEventTitle", "qrEventHint", "qr-event-mode", "qrEventBoothLine", "qrEventMethodLabel",
// "qr-event-method", "qr-event-price", "qrEventTimingLabel", "qr-event-timing",
// "qrEventAttemptsLabel", "qr-event-attempts" (segments "<key>:<value>").
class EventQrPaymentSection : public QWidget {
    Q_OBJECT

  public:
    using ChangeCallback = std::function<void(const payments::EventQrPayment& payment)>;

    EventQrPaymentSection(const l10n::AppLocalizations& texts,
                          shell::BoothKeyboardEnvironment keyboard,
                          payments::EventQrPayment payment, payments::BoothQrPayment booth,
                          ChangeCallback onChanged, bool terminalOffered,
                          QWidget* parent = nullptr);

    void setValues(payments::EventQrPayment payment, payments::BoothQrPayment booth);

  private:
    void render();
    void change(const payments::EventQrPayment::Changes& changes);

    const l10n::AppLocalizations& texts_;
    payments::EventQrPayment payment_;
    payments::BoothQrPayment booth_;
    ChangeCallback onChanged_;
    bool terminalOffered_;
    QLabel* hint_;
    AdminSegmentedControl* mode_;
    QLabel* boothLine_;
    QWidget* method_;
    AdminSegmentedControl* methodChoice_;
    QrPriceField* price_;
    QWidget* timing_;
    AdminSegmentedControl* timingChoice_;
    QWidget* attempts_;
    AdminSegmentedControl* attemptsChoice_;
};

// The booth's payments card: paid photos, the booth price (never empty) and what happens when
// payments do not work. Read-only without a callback; the host passes new values with setValues.
// Names: "qrBoothPanel", "qrBoothEnabled" (its toggle "adminSettingSwitchToggle"),
// "qr-booth-price", "qr-booth-outage".
class BoothQrPaymentPanel : public QWidget {
    Q_OBJECT

  public:
    using ChangeCallback = std::function<void(const payments::BoothQrPayment& payment)>;

    BoothQrPaymentPanel(const l10n::AppLocalizations& texts,
                        shell::BoothKeyboardEnvironment keyboard, payments::BoothQrPayment booth,
                        ChangeCallback onChanged, QWidget* parent = nullptr);

    void setValues(payments::BoothQrPayment booth);

  private:
    void render();

    payments::BoothQrPayment booth_;
    ChangeCallback onChanged_;
    AdminSettingSwitch* enabled_;
    QrPriceField* price_;
    AdminSegmentedControl* outage_;
};

} // namespace mivo::admin
