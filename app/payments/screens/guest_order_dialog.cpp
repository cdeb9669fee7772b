/*
 * Builds the order dialog's widgets once and redraws them from the state object. Chip and stepper
 * clicks go straight to the state's slots; when the copies change, the state emits changed and
 * render rewrites what depends on them. The order itself lives only in the state, so the total on
 * screen and the order given to the caller come from the same number. showGuestOrderDialog wraps
 * the dialog in a coroutine that copies the order out at the moment of acceptance and returns it
 * after the dialog has closed.
 */
#include "app/payments/screens/guest_order_dialog.h"

#include "app/l10n/app_localizations.h"
#include "app/payments/payment_price_text.h"
#include "app/shell/navigator.h"
#include "app/shell/theme.h"
#include "app/shell/themed_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

namespace mivo::payments {

namespace {

constexpr int kOrderPadding = 24;
constexpr int kGap = 12;
constexpr int kStepperButtonSize = 56;
constexpr int kStepperFacePixels = 28;
constexpr int kCopiesPixels = 32;
constexpr int kTotalPixels = 36;

QPushButton* stepButton(const QString& face, const char* name, QWidget* parent) {
    QPushButton* button = shell::makeButton(
        face, name, shell::ButtonKind::tonal, parent,
        {.font = shell::themeFont(kStepperFacePixels, QFont::Bold), .autoDefault = false});
    // The size after the kind: polishing replaces the minimum size.
    button->setFixedSize(kStepperButtonSize, kStepperButtonSize);
    return button;
}

// A choice chip keeps the height of an outlined button in both faces, so that the row does not
// jump when the choice changes. Through its size hint: the style sheet's polish, which runs
// again when the dialog moves into the navigator, replaces a minimum size set on the widget.
class ChoiceChip final : public QPushButton {
  public:
    ChoiceChip(const char* name, QWidget* parent) : QPushButton(parent) {
        setObjectName(QLatin1String(name));
        // Auto-default is off on this dialog's buttons, since QDialog would otherwise let Return
        // press one of them, and a stray key could then cancel or pay.
        setAutoDefault(false);
        shell::setButtonKind(this, shell::ButtonKind::outlined);
    }
    QSize sizeHint() const override {
        // The zero width leaves the button's own width alone; only a hint that is too low grows,
        // and a taller one stays.
        return QPushButton::sizeHint().expandedTo(QSize(0, shell::kFilledButtonMinHeight));
    }
};

// A choice chip: tonal while selected, outlined otherwise, with a check mark when selected.
void showChip(QPushButton* chip, const QString& text, bool selected) {
    chip->setText(selected ? QStringLiteral("\u2713  ") + text : text);
    const QString kind = QString::fromLatin1(selected ? "tonal" : "outlined");
    // The kind is compared first, so a step from 2 to 4 copies changes the chip's text without
    // styling it again. The names here must match the values of the kind property.
    if (chip->property("kind").toString() != kind) {
        shell::setButtonKind(chip,
                             selected ? shell::ButtonKind::tonal : shell::ButtonKind::outlined);
    }
}

} // namespace

// The strings are kept by reference and read at each render, so they must outlive the dialog.
GuestOrderDialog::GuestOrderDialog(PaymentConfig config, bool cutPaper, bool printsOffered,
                                   bool digitalOffered, const l10n::AppLocalizations& strings,
                                   QWidget* parent)
    : QDialog(parent), strings_(strings),
      state_(std::move(config), cutPaper, printsOffered, digitalOffered) {
    setObjectName(QStringLiteral("guestOrderDialog"));
    setFixedWidth(kWidth);

    auto* title = shell::makeLabel(QString(), "order-title", this, {.wrap = true});
    // The title depends on what is offered, not on what is chosen, so render leaves it alone.
    title->setText(printsOffered ? strings_.paymentQuantityTitle() : strings_.paymentDigitalOnly());
    shell::setTextStyle(title, shell::TextStyle::headlineSmall);

    printsChip_ = new ChoiceChip("order-prints", this);
    // Visibility of the chips is set once here. Render still updates the text of a chip that is
    // not offered, but never shows it.
    printsChip_->setVisible(printsOffered);
    digitalChip_ = new ChoiceChip("order-digital", this);
    digitalChip_->setVisible(digitalOffered);
    connect(printsChip_, &QPushButton::clicked, &state_, &GuestOrderDialogState::choosePrints);
    connect(digitalChip_, &QPushButton::clicked, &state_, &GuestOrderDialogState::chooseDigital);
    auto* chips = new QHBoxLayout;
    chips->setSpacing(kGap);
    chips->addWidget(printsChip_);
    chips->addWidget(digitalChip_);
    chips->addStretch();

    // The row has a widget of its own so that render can hide both buttons and the number with one
    // call.
    stepper_ = new QWidget(this);
    stepper_->setObjectName(QStringLiteral("order-stepper"));
    less_ = stepButton(QStringLiteral("\u2212"), "order-less", stepper_);
    more_ = stepButton(QStringLiteral("+"), "order-more", stepper_);
    copies_ = new QLabel(stepper_);
    copies_->setObjectName(QStringLiteral("order-copies"));
    copies_->setAlignment(Qt::AlignCenter);
    // The minimum width keeps the plus button in place when the number grows from one digit to
    // two.
    copies_->setMinimumWidth(72);
    copies_->setFont(shell::themeFont(kCopiesPixels, QFont::Bold));
    connect(less_, &QPushButton::clicked, &state_, &GuestOrderDialogState::decrease);
    connect(more_, &QPushButton::clicked, &state_, &GuestOrderDialogState::increase);
    auto* stepperRow = new QHBoxLayout(stepper_);
    stepperRow->setContentsMargins(0, 0, 0, 0);
    stepperRow->setSpacing(kGap);
    stepperRow->addWidget(less_);
    stepperRow->addWidget(copies_);
    stepperRow->addWidget(more_);
    stepperRow->addStretch();

    const QColor secondary = shell::themeColors().onSurfaceVariant;
    maximum_ = shell::makeLabel(QString(), "order-maximum", this, {.wrap = true});
    cutNote_ = shell::makeLabel(QString(), "order-cut-note", this, {.wrap = true});
    cutNote_->setText(strings_.uiPrintCutNote());
    included_ = shell::makeLabel(QString(), "order-included", this, {.wrap = true});
    extraPrice_ = shell::makeLabel(QString(), "order-extra-price", this, {.wrap = true});
    for (QLabel* help : {maximum_, cutNote_, included_, extraPrice_}) {
        QPalette palette = help->palette();
        palette.setColor(QPalette::WindowText, secondary);
        help->setPalette(palette);
    }
    total_ = shell::makeLabel(QString(), "order-total", this,
                              {.font = shell::themeFont(kTotalPixels, QFont::Bold), .wrap = true});

    auto* cancel = shell::makeButton(strings_.paymentCancelAction(), "order-cancel",
                                     shell::ButtonKind::text, this, {.autoDefault = false});
    pay_ = shell::makeButton(QString(), "order-pay", shell::ButtonKind::filled, this,
                             {.autoDefault = false});
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(pay_, &QPushButton::clicked, this, &QDialog::accept);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(kGap);
    actions->addStretch();
    actions->addWidget(cancel);
    actions->addWidget(pay_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kOrderPadding, kOrderPadding, kOrderPadding, kOrderPadding);
    layout->setSpacing(kGap);
    layout->addWidget(title);
    layout->addSpacing(kGap / 2);
    layout->addLayout(chips);
    layout->addWidget(stepper_);
    layout->addWidget(maximum_);
    layout->addWidget(cutNote_);
    layout->addWidget(included_);
    layout->addWidget(extraPrice_);
    layout->addSpacing(kGap / 2);
    layout->addWidget(total_);
    layout->addSpacing(kGap);
    layout->addLayout(actions);

    // The state sets its first number without a signal, so the first render is called by hand. It
    // must come last, because render uses the member widgets without checking them.
    connect(&state_, &GuestOrderDialogState::changed, this, &GuestOrderDialog::render);
    render();
}

// Amounts stay whole minor units until this point, where they become text for the locale of the
// strings.
QString GuestOrderDialog::price(std::int64_t minor) const {
    return paymentPriceText(strings_.localeName(), minor);
}

// Sets every changing part again, whichever click caused it. With cut paper, a maximum of 7 and 6
// copies, the prints chip is checked and reads 6, less is enabled, more is disabled because 8
// would pass 7, and the maximum line says 6.
void GuestOrderDialog::render() {
    const bool prints = state_.printsSelected();
    showChip(printsChip_, strings_.paymentPrintCopies(state_.printsChipCount()), prints);
    showChip(digitalChip_, strings_.paymentDigitalOnly(), !prints);

    stepper_->setVisible(prints);
    copies_->setText(QString::number(state_.copies()));
    less_->setEnabled(state_.canDecrease());
    more_->setEnabled(state_.canIncrease());
    maximum_->setVisible(prints);
    maximum_->setText(strings_.uiPrintCopiesMaximum(state_.maximumCopies()));
    cutNote_->setVisible(prints && state_.cutPaper());
    included_->setVisible(prints);
    // The included prints are one step, the smallest printed order: 2 with cut paper, otherwise 1.
    included_->setText(strings_.paymentIncludedPrints(state_.step()));
    extraPrice_->setVisible(prints);
    extraPrice_->setText(
        strings_.paymentExtraPrintHelp(price(state_.config().extraPrintPriceMinor)));

    // Without a price the total is empty and pay is disabled, so the guest cannot accept an order
    // that has no total. The price is computed once, so that the total line and the pay button
    // agree.
    const std::optional<std::int64_t> total = state_.totalMinor();
    total_->setText(total ? price(*total) : QString());
    pay_->setText(strings_.paymentPayTotal(total ? price(*total) : QString()));
    pay_->setEnabled(total.has_value());
}

// The dialog is a child of context and deletes itself on close, so nothing may touch it after the
// await. The result is held by a shared pointer that both the lambda and the coroutine own, and it
// outlasts the dialog.
QCoro::Task<std::optional<PaymentOrder>>
showGuestOrderDialog(QWidget* context, PaymentConfig config, bool cutPaper, bool printsOffered,
                     bool digitalOffered, const l10n::AppLocalizations& strings) {
    auto* dialog = new GuestOrderDialog(std::move(config), cutPaper, printsOffered, digitalOffered,
                                        strings, context);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Taken when pay is pressed, since the dialog deletes itself once it closes.
    auto paid = std::make_shared<std::optional<PaymentOrder>>();
    // Connected before the dialog is shown. Cancelling, or destroying the dialog along with
    // context, never emits accepted, so the result then stays empty.
    QObject::connect(dialog, &QDialog::accepted, dialog,
                     [dialog, paid] { *paid = dialog->order(); });
    QCoro::Task<int> shown = shell::showDialog(dialog, {.dismissOnOutsideTap = false});
    // The dialog's own result code is not needed: a filled order already means that the guest
    // paid.
    co_await shown;
    co_return *paid;
}

} // namespace mivo::payments
