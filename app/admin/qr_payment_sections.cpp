/*
 * Shows and edits the QR payment settings of one event and of the booth, in two widgets that work
 * alike. A control's callback builds a changed copy of the stored values and hands it to
 * onChanged_; the widget itself keeps the old values until setValues brings new ones. render()
 * then carries the stored values into the controls, and for an event also decides which rows are
 * visible. An empty onChanged_ makes a widget read-only: its controls get empty callbacks and a
 * text asks for the sign-in.
 */
#include "app/admin/qr_payment_sections.h"

#include "app/admin/admin_pieces.h"
#include "app/admin/admin_segmented_control.h"
#include "app/admin/qr_price_field.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/localizations.h"
#include "app/payments/payment_price_text.h"
#include "app/shell/theme.h"
#include "app/shell/themed_widgets.h"

#include <QCheckBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace mivo::admin {

namespace {

using payments::EventPaymentMethod;
using payments::EventPaymentMode;
using payments::EventPaymentTiming;
using payments::PaymentOutageBehavior;

// A subtitle over its control, shown and hidden together.
QWidget* titled(QLabel* title, QWidget* control, QWidget* parent) {
    // The group takes over both widgets, whatever parent they were made with, so hiding it hides
    // them together and the outer layout closes the gap.
    auto* group = new QWidget(parent);
    auto* column = new QVBoxLayout(group);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    title->setParent(group);
    control->setParent(group);
    column->addWidget(title);
    column->addWidget(control);
    return group;
}

// Gives the control an empty function when the section is read-only, and f otherwise. Testing the
// result as a bool thus tells whether a choice leads anywhere.
template <typename F>
std::function<void(int)> orNone(bool on, F f) {
    return on ? std::function<void(int)>(f) : std::function<void(int)>();
}

} // namespace

// Builds the rows with the first segment chosen in each control; the render() at the end sets the
// real choices, texts and visibility.
EventQrPaymentSection::EventQrPaymentSection(const l10n::AppLocalizations& texts,
                                             shell::BoothKeyboardEnvironment keyboard,
                                             payments::EventQrPayment payment,
                                             payments::BoothQrPayment booth,
                                             ChangeCallback onChanged, bool terminalOffered,
                                             QWidget* parent)
    : QWidget(parent), texts_(texts), payment_(std::move(payment)), booth_(booth),
      onChanged_(std::move(onChanged)), terminalOffered_(terminalOffered) {
    setObjectName(QStringLiteral("qrEventPaymentSection"));
    const l10n::EditorLocalizations& editor = l10n::lookupEditorLocalizations(texts.localeName());
    // Whether a callback was given is the sole sign of being editable.
    const bool editable = bool(onChanged_);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* title = new QLabel(texts.adminEventPaymentLabel(), this);
    title->setObjectName(QStringLiteral("qrEventTitle"));
    title->setFont(shell::themeFont(18, QFont::Black));
    column->addWidget(title);
    // The hint has no text yet, because it depends on the method and timing, which can change with
    // setValues.
    hint_ = new QLabel(this);
    hint_->setObjectName(QStringLiteral("qrEventHint"));
    hint_->setWordWrap(true);
    hint_->setFont(shell::themeFont(14));
    column->addWidget(hint_);

    // The segments must stand in the numeric order of EventPaymentMode, booth 0, paid 1 and free
    // 2, because the index is cast to the mode here and the mode back to the index in render().
    // Reordering one without the other would save the wrong mode.
    mode_ = new AdminSegmentedControl(
        QStringLiteral("qr-event-mode"),
        {{QStringLiteral("booth"), texts.adminEventPaymentBooth()},
         {QStringLiteral("paid"), texts.adminEventPaymentPaid()},
         {QStringLiteral("free"), texts.adminEventPaymentFree()}},
        0,
        orNone(editable,
               [this](int index) { change({.mode = static_cast<EventPaymentMode>(index)}); }),
        this);
    column->addWidget(mode_);
    boothLine_ = new QLabel(this);
    boothLine_->setObjectName(QStringLiteral("qrEventBoothLine"));
    boothLine_->setFont(shell::themeFont(14));
    column->addWidget(boothLine_);

    // Segment 0 is QR and segment 1 the terminal. The callback and render() both spell out this
    // mapping, so they have to be changed together.
    methodChoice_ = new AdminSegmentedControl(
        QStringLiteral("qr-event-method"),
        {{QStringLiteral("qr"), editor.elementQrCode()},
         {QStringLiteral("terminal"), texts.adminEventPaymentMethodTerminal()}},
        0,
        orNone(editable,
               [this](int index) {
                   change({.method =
                               index == 0 ? EventPaymentMethod::qr : EventPaymentMethod::terminal});
               }),
        this);
    // The group, not the bare control, is kept in method_, so that render() hides the label along
    // with the choice.
    method_ = titled(shell::makeLabel(texts.adminEventPaymentMethod(),
                                      QStringLiteral("qrEventMethodLabel"), this,
                                      {.font = shell::themeFont(15, QFont::Bold)}),
                     methodChoice_, this);
    column->addWidget(method_);

    // Stays empty in a read-only section.
    QrPriceField::PriceCallback priceChanged;
    if (editable) {
        priceChanged = [this](std::optional<std::int64_t> minor) {
            // The outer optional says that the price is being changed, the inner one to what. A
            // price of 500 gives an outer value holding 500; an emptied field gives an outer value
            // holding nothing, which clears the event's own price instead of leaving it as it was.
            change({.priceMinor = std::optional<std::optional<std::int64_t>>(minor)});
        };
    }
    // The hint names the booth's price, formatted for the language, while the field itself holds
    // the event's own price, which may be empty.
    price_ = new QrPriceField(texts, keyboard, texts.adminEventPaymentPrice(),
                              texts.adminEventPaymentPriceHint(payments::paymentPriceText(
                                  texts.localeName(), booth_.priceMinor())),
                              payment_.priceMinor(), true, std::move(priceChanged), this);
    price_->setObjectName(QStringLiteral("qr-event-price"));
    price_->setFixedWidth(300);
    column->addWidget(price_);

    // After the photo first, as the guest meets the two.
    timingChoice_ = new AdminSegmentedControl(
        QStringLiteral("qr-event-timing"),
        {{QStringLiteral("after"), texts.adminEventPaymentTimingAfter()},
         {QStringLiteral("before"), texts.adminEventPaymentTimingBefore()}},
        0,
        orNone(editable,
               [this](int index) {
                   // Segment 0 stands for after the photo; render() chooses segment 1 for before
                   // it.
                   change({.timing = index == 0 ? EventPaymentTiming::afterPhoto
                                                : EventPaymentTiming::beforePhoto});
               }),
        this);
    timing_ = titled(shell::makeLabel(texts.adminEventPaymentTiming(),
                                      QStringLiteral("qrEventTimingLabel"), this,
                                      {.font = shell::themeFont(15, QFont::Bold)}),
                     timingChoice_, this);
    column->addWidget(timing_);

    std::vector<AdminSegmentedControl::Segment> counts;
    // The segments run from 1 to 5 while their indexes run from 0 to 4, so the callback adds one
    // and render() takes one away: the third segment has index 2 and means 3 attempts.
    for (int attempts = 1; attempts <= 5; ++attempts) {
        counts.push_back({QString::number(attempts), QString::number(attempts)});
    }
    attemptsChoice_ = new AdminSegmentedControl(
        QStringLiteral("qr-event-attempts"), counts, 0,
        orNone(editable, [this](int index) { change({.attempts = index + 1}); }), this);
    attempts_ = titled(shell::makeLabel(texts.adminEventPaymentAttempts(),
                                        QStringLiteral("qrEventAttemptsLabel"), this,
                                        {.font = shell::themeFont(15, QFont::Bold)}),
                       attemptsChoice_, this);
    column->addWidget(attempts_);
    // The stretch takes the spare height, so the visible rows stay together at the top when others
    // are hidden.
    column->addStretch(1);
    // Must come last, as render() uses the controls made above without testing them for null.
    render();
}

// Takes the booth's settings too, because an event that follows the booth gets its visible rows
// from them. The payment stored here is also the base for the next change().
void EventQrPaymentSection::setValues(payments::EventQrPayment payment,
                                      payments::BoothQrPayment booth) {
    payment_ = std::move(payment);
    booth_ = booth;
    render();
}

// Leaves payment_ as it is and passes on a copy with the changes. The receiver has to bring
// accepted values back through setValues, or the next edit starts again from the old ones.
void EventQrPaymentSection::change(const payments::EventQrPayment::Changes& changes) {
    if (onChanged_) {
        onChanged_(payment_.copyWith(changes));
    }
}

void EventQrPaymentSection::render() {
    // A stored terminal method counts only where a terminal is offered; otherwise the hint is the
    // one for QR payment.
    const bool terminal = terminalOffered_ && payment_.method() == EventPaymentMethod::terminal;
    const bool before = payment_.timing() == EventPaymentTiming::beforePhoto;
    // The request to sign in goes before the other hints, since nothing can be edited without it.
    if (!onChanged_) {
        hint_->setText(texts_.adminStripeSignInRequired());
    } else if (terminal) {
        hint_->setText(before ? texts_.adminEventPaymentTerminalHintBefore()
                              : texts_.adminEventPaymentTerminalHint());
    } else {
        hint_->setText(before ? texts_.adminStripeHintBefore() : texts_.adminStripeHint());
    }
    const QString boothPrice = payments::paymentPriceText(texts_.localeName(), booth_.priceMinor());
    // The counterpart of the cast in the mode callback.
    mode_->setChosen(static_cast<int>(payment_.mode()));
    const bool followsBooth = payment_.mode() == EventPaymentMode::booth;
    boothLine_->setVisible(followsBooth);
    boothLine_->setText(booth_.enabled() ? texts_.adminEventPaymentBoothPaid(boothPrice)
                                         : texts_.adminEventPaymentBoothFree());
    // An event is paid by its own mode or through the booth. Following an enabled booth gives
    // true, following a disabled one false, and the free mode false whatever the booth says.
    const bool paid =
        payment_.mode() == EventPaymentMode::paid || (followsBooth && booth_.enabled());
    // Without a terminal on offer there is nothing to choose between, so the row is hidden even
    // for a paid event.
    method_->setVisible(paid && terminalOffered_);
    methodChoice_->setChosen(payment_.method() == EventPaymentMethod::qr ? 0 : 1);
    price_->setVisible(paid);
    // The value is set even while the field is hidden, so it is right when the row appears.
    price_->setPrice(payment_.priceMinor());
    timing_->setVisible(paid);
    timingChoice_->setChosen(before ? 1 : 0);
    // Attempts are shown just for payment before the photo. A paid event with payment after it
    // hides this row and keeps the timing row.
    attempts_->setVisible(paid && before);
    attemptsChoice_->setChosen(payment_.attempts() - 1);
}

// The callbacks below call onChanged_ without testing it, which holds because they are made solely
// when it is set. A change to the editable condition has to keep that.
BoothQrPaymentPanel::BoothQrPaymentPanel(const l10n::AppLocalizations& texts,
                                         shell::BoothKeyboardEnvironment keyboard,
                                         payments::BoothQrPayment booth, ChangeCallback onChanged,
                                         QWidget* parent)
    : QWidget(parent), booth_(booth), onChanged_(std::move(onChanged)) {
    setObjectName(QStringLiteral("qrBoothPanel"));
    const l10n::EditorLocalizations& editor = l10n::lookupEditorLocalizations(texts.localeName());
    const bool editable = bool(onChanged_);
    std::function<void(bool)> enabledChanged;
    if (editable) {
        enabledChanged = [this](bool on) { onChanged_(booth_.copyWith({.enabled = on})); };
    }
    // The switch, the price field and the outage group are made without a parent here and are
    // handed to the AdminSection below, which places them in the panel.
    enabled_ = new AdminSettingSwitch(texts.adminBoothPaymentEnable(),
                                      editable ? texts.adminBoothPaymentHintTerminal()
                                               : texts.adminStripeSignInRequired(),
                                      booth_.enabled(), std::move(enabledChanged));
    enabled_->setObjectName(QStringLiteral("qrBoothEnabled"));

    QrPriceField::PriceCallback priceChanged;
    if (editable) {
        priceChanged = [this](std::optional<std::int64_t> minor) {
            // Unlike an event, the booth has no other price to fall back on, so an emptied field
            // reports nothing and the stored price stays. Entering 500 passes on a copy with 500.
            if (minor) {
                onChanged_(booth_.copyWith({.priceMinor = *minor}));
            }
        };
    }
    price_ = new QrPriceField(texts, keyboard, texts.adminBoothPaymentPrice(), std::nullopt,
                              booth_.priceMinor(), false, std::move(priceChanged));
    price_->setObjectName(QStringLiteral("qr-booth-price"));
    price_->setFixedWidth(260);

    // _OutageChoice: the subtitle, the help in small type and the two behaviours.
    auto* outage = new QWidget;
    auto* outageColumn = new QVBoxLayout(outage);
    outageColumn->setContentsMargins(0, 0, 0, 0);
    outageColumn->setSpacing(6);
    outageColumn->addWidget(shell::makeLabel(texts.adminPaymentOutageLabel(),
                                             QStringLiteral("qrBoothOutageLabel"), outage,
                                             {.font = shell::themeFont(15, QFont::Bold)}));
    auto* help = new QLabel(texts.adminPaymentOutageHelp(), outage);
    help->setWordWrap(true);
    help->setFont(shell::themeFont(13));
    outageColumn->addWidget(help);
    outage_ = new AdminSegmentedControl(
        QStringLiteral("qr-booth-outage"),
        {{QStringLiteral("pause"), editor.tabTechnicalPause()},
         {QStringLiteral("free"), texts.adminPaymentOutageFree()}},
        0,
        orNone(editable,
               [this](int index) {
                   // Segment 0 is the pause and segment 1 the free run, as render() maps them
                   // back.
                   onChanged_(booth_.copyWith(
                       {.outageBehavior = index == 0 ? PaymentOutageBehavior::pause
                                                     : PaymentOutageBehavior::free}));
               }),
        outage);
    outageColumn->addWidget(outage_);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(
        new AdminSection(texts.adminBoothPaymentTitle(), {enabled_, price_, outage}, this));
    column->addStretch(1);
    // The switch and the price field got their values when they were made; the outage choice still
    // stands at segment 0 and gets its real one here.
    render();
}

// Replaces the base from which the callbacks make their next copy, then shows it.
void BoothQrPaymentPanel::setValues(payments::BoothQrPayment booth) {
    booth_ = booth;
    render();
}

void BoothQrPaymentPanel::render() {
    {
        // setChecked emits a signal when the state changes. Blocking it keeps a value that came
        // from setValues from being reported as the operator's own switch, and the inner scope
        // ends the block so that later clicks are heard.
        const QSignalBlocker quiet(enabled_->toggle());
        enabled_->toggle()->setChecked(booth_.enabled());
    }
    price_->setPrice(booth_.priceMinor());
    // A behaviour other than pause is shown as free.
    outage_->setChosen(booth_.outageBehavior() == PaymentOutageBehavior::pause ? 0 : 1);
}

} // namespace mivo::admin
