/*
 * Builds the copies dialog around a PrintCopiesChoice and returns the confirmed count through a
 * coroutine. The constructor creates the widgets once, and render then rewrites whatever depends
 * on the count: the number, the two stepper actions, the total and the confirm text. Pressing a
 * stepper changes choice_ and calls render again, so the widgets hold no count of their own.
 * showPrintCopiesDialog opens the dialog through the navigator, copies the count out when it is
 * accepted and turns every other result into none.
 */
#include "app/admin/print_copies_dialog.h"

#include "app/admin/gallery_icons.h"
#include "app/admin/print_copies_stepper_button.h"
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

namespace mivo::admin {

namespace {

constexpr int kDialogWidth = 420;
constexpr int kPadding = 24;
constexpr int kCountPixels = 44;
constexpr int kCountWidth = 96;
constexpr int kTotalPixels = 22;
constexpr int kCopiesActionIconPixels = 22;

} // namespace

PrintCopiesDialog::PrintCopiesDialog(PrintCopiesChoice choice, const QString& title,
                                     const l10n::AppLocalizations& strings, QWidget* parent)
    : QDialog(parent), choice_(choice), strings_(strings) {
    setObjectName(QStringLiteral("printCopiesDialog"));
    setWindowTitle(title);
    setFixedWidth(kDialogWidth);
    const shell::ThemeColors& colours = shell::themeColors();

    QLabel* heading = shell::makeLabel(
        title, "printCopiesTitle", this,
        {.style = shell::TextStyle::headlineSmall, .wrap = true, .plainText = true});

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding / 2);
    layout->setSpacing(12);
    layout->addWidget(heading);
    layout->addWidget(shell::makeLabel(strings.uiPrintCopiesLabel(), "printCopiesLabel", this,
                                       {.wrap = true, .plainText = true}));
    // The note exists only with cut paper, and its absence leaves no gap because nothing is added
    // to the layout.
    if (choice_.cutPaper()) {
        QLabel* note = shell::makeLabel(strings.uiPrintCutNote(), "printCopiesCutNote", this,
                                        {.wrap = true, .plainText = true});
        QPalette palette = note->palette();
        palette.setColor(QPalette::WindowText, colours.onSurfaceVariant);
        note->setPalette(palette);
        layout->addWidget(note);
    }

    // Both steppers start without an action and so disabled; the render call at the end of the
    // constructor gives them their first actions from the choice.
    minus_ = new PrintCopiesStepperButton(
        galleryIcon(GalleryIcon::minus, colours.onSurface, kStepperIconPixels), {}, this);
    minus_->setObjectName(QStringLiteral("printCopiesMinus"));
    plus_ = new PrintCopiesStepperButton(
        galleryIcon(GalleryIcon::plus, colours.onSurface, kStepperIconPixels), {}, this);
    plus_->setObjectName(QStringLiteral("printCopiesPlus"));
    count_ = new QLabel(this);
    count_->setObjectName(QStringLiteral("printCopiesCount"));
    count_->setFont(shell::themeFont(kCountPixels, QFont::Bold));
    count_->setAlignment(Qt::AlignCenter);
    // The fixed minimum keeps the steppers from shifting when the count goes from one digit to
    // two, as from 9 to 10.
    count_->setMinimumWidth(kCountWidth);
    auto* stepper = new QHBoxLayout;
    stepper->addStretch();
    stepper->addWidget(minus_);
    stepper->addWidget(count_);
    stepper->addWidget(plus_);
    stepper->addStretch();
    layout->addSpacing(4);
    layout->addLayout(stepper);

    // Whether there is a total depends only on the unit price, which does not change after
    // construction. Without a price total_ stays null, and render tests the same condition before
    // it touches the label.
    if (choice_.totalMinor()) {
        total_ = shell::makeLabel(QString(), "print-copies-total", this,
                                  {.wrap = true, .plainText = true});
        total_->setAlignment(Qt::AlignCenter);
        total_->setFont(shell::themeFont(kTotalPixels, QFont::Bold));
        QPalette palette = total_->palette();
        palette.setColor(QPalette::WindowText, colours.primary);
        total_->setPalette(palette);
        layout->addWidget(total_);
    }
    QLabel* maximum =
        shell::makeLabel(strings.uiPrintCopiesMaximum(choice_.maximum()), "printCopiesMaximum",
                         this, {.wrap = true, .plainText = true});
    maximum->setAlignment(Qt::AlignCenter);
    layout->addWidget(maximum);

    auto* cancel = new QPushButton(strings.tutorialPickerCancel(), this);
    cancel->setObjectName(QStringLiteral("printCopiesCancel"));
    // Push buttons in a QDialog are auto-default unless told otherwise; switching it off here
    // keeps the Enter key from landing on Cancel.
    cancel->setAutoDefault(false);
    shell::setButtonKind(cancel, shell::ButtonKind::text);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    confirm_ = new QPushButton(this);
    confirm_->setObjectName(QStringLiteral("printCopiesConfirm"));
    // Chosen once, unlike the text: steps change the amount but not whether there is a price.
    confirm_->setIcon(galleryIcon(choice_.totalMinor() ? GalleryIcon::qrCode : GalleryIcon::print,
                                  colours.onPrimary, kCopiesActionIconPixels));
    confirm_->setIconSize(QSize(kCopiesActionIconPixels, kCopiesActionIconPixels));
    shell::setButtonKind(confirm_, shell::ButtonKind::filled);
    connect(confirm_, &QPushButton::clicked, this, &QDialog::accept);
    auto* actions = new QHBoxLayout;
    actions->addStretch();
    actions->addWidget(cancel);
    actions->addWidget(confirm_);
    layout->addSpacing(4);
    layout->addLayout(actions);

    // Must come last, since it writes to the count, both steppers, the confirm button and, with a
    // price, the total.
    render();
}

// The 0 is only there to unwrap the optional: render calls this after checking that there is a
// total.
QString PrintCopiesDialog::totalText() const {
    return payments::paymentPriceText(strings_.localeName(), choice_.totalMinor().value_or(0));
}

// Brings the widgets in line with choice_. It has to run after every change of the choice, because
// the steppers' enabled state is decided here as well as the texts.
void PrintCopiesDialog::render() {
    count_->setText(QString::number(choice_.count()));
    // An empty function disables the button, so a limit shows at once. The lambda calls render,
    // which replaces the very action being run; that works because the stepper button runs a copy
    // of it.
    minus_->setOnPressed(choice_.canDecrease() ? std::function<void()>([this] {
        choice_.decrease();
        render();
    })
                                               : std::function<void()>());
    // For example, with cut paper, a maximum of 6 and a count of 4, a press makes the count 6;
    // canIncrease is then false and the plus button gets an empty function.
    plus_->setOnPressed(choice_.canIncrease() ? std::function<void()>([this] {
        choice_.increase();
        render();
    })
                                              : std::function<void()>());
    // The label and the confirm button are written from the same total, so they cannot show
    // different amounts.
    if (choice_.totalMinor()) {
        total_->setText(strings_.paymentTotal(totalText()));
        confirm_->setText(strings_.paymentPayTotal(totalText()));
    } else {
        confirm_->setText(strings_.uiPrintCopiesConfirm());
    }
}

// The title is taken by value because the coroutine suspends, but context and strings are not
// copied: strings must live as long as the dialog, which keeps a reference to it.
QCoro::Task<std::optional<int>> showPrintCopiesDialog(QWidget* context,
                                                      const l10n::AppLocalizations& strings,
                                                      bool cutPaper, int defaultCopies,
                                                      int maxCopies, QString title,
                                                      std::optional<std::int64_t> unitPriceMinor) {
    // The context becomes the dialog's parent, so destroying that screen takes the dialog with it.
    auto* dialog =
        new PrintCopiesDialog(PrintCopiesChoice(cutPaper, defaultCopies, maxCopies, unitPriceMinor),
                              title, strings, context);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Taken when confirmed: the dialog deletes itself once it closes.
    auto confirmed = std::make_shared<std::optional<int>>();
    // The dialog itself is the receiver, so the connection ends with it. The count is read while
    // the dialog still exists; after the await the pointer may already be dangling, and only
    // confirmed is used.
    QObject::connect(dialog, &QDialog::accepted, dialog,
                     [dialog, confirmed] { *confirmed = dialog->choice().count(); });
    QCoro::Task<int> shown = shell::showDialog(dialog);
    const int result = co_await shown;
    // Cancelling, dismissing and losing the context all arrive here as something other than
    // Accepted, so a count that was changed but not confirmed is dropped.
    if (result != QDialog::Accepted) {
        co_return std::nullopt;
    }
    // The accepted handler has filled this by now, so the caller receives a count.
    co_return *confirmed;
}

} // namespace mivo::admin
