/*
 * Builds the keypad once in the constructor and afterwards copies the state object's values into
 * the widgets. A click on a key calls an intent on the state, the state emits changed, and render
 * redraws the texts, the enabled keys and the confirm icon. The state's finished signal leads to
 * done, which ends the state before QDialog closes. showGuestCodeDialog wraps this for a caller
 * that awaits a bool.
 */
#include "app/payments/screens/guest_code_dialog.h"

#include "app/payments/screens/session_code_icons.h"
#include "app/shell/navigator.h"
#include "app/shell/theme.h"
#include "app/shell/themed_widgets.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace mivo::payments {

namespace {

const QString kTitle = QStringLiteral("Zadejte svůj kód");
const QString kCodeName = QStringLiteral("Zadaný kód");
const QString kDeleteTip = QStringLiteral("Smazat číslici");
const QString kBack = QStringLiteral("Zpět");

// The box in logical pixels: 440 wide with a 28-pixel padding leaves 384 for three keys 12
// apart, 120 wide and 64 high, so a finger hits them at arm's length.
constexpr int kPadding = 28;
constexpr int kKeyGap = 12;
constexpr int kKeyHeight = 64;
constexpr int kKeyLabelPixels = 26;
constexpr int kKeyIconPixels = 30;
constexpr int kTicketPixels = 56;
constexpr int kCodePixels = 44;
constexpr int kErrorPixels = 17;

// Makes one key; the caller adds its icon, its connection and its place in the grid. autoDefault
// is off because a QDialog otherwise lets Enter press an auto-default button.
QPushButton* key(const QString& label, const QString& name, shell::ButtonKind kind,
                 QWidget* parent) {
    QPushButton* button = shell::makeButton(
        label, name, kind, parent,
        {.font = shell::themeFont(kKeyLabelPixels, QFont::ExtraBold), .autoDefault = false});
    // The size after the kind: polishing by the style sheet replaces the minimum size.
    button->setFixedHeight(kKeyHeight);
    // Expanding lets the three grid columns share the width, so the keys narrow together when the
    // box gets less than its full width.
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setFocusPolicy(Qt::NoFocus); // touch keys: Escape stays the dialog's
    button->setIconSize(QSize(kKeyIconPixels, kKeyIconPixels));
    return button;
}

} // namespace

// The state copies the store but keeps a reference to timers, so the factory must outlive the
// dialog.
GuestCodeDialog::GuestCodeDialog(const storage::SessionCodeStore& store, QString eventId,
                                 support::TimerFactory& timers, QWidget* parent)
    : QDialog(parent), state_(store, std::move(eventId), timers) {
    const shell::ThemeColors& colours = shell::themeColors();
    setObjectName(QStringLiteral("guestCodeDialog"));
    setWindowTitle(kTitle);
    setModal(true);
    setMaximumWidth(kMaxWidth);

    // Without a parent for now: the scroll area takes ownership in setWidget below. The controls
    // are children of content_, so they scroll and go away with it.
    content_ = new QWidget;

    auto* ticket = shell::makeLabel(QString(), QStringLiteral("code-ticket"), content_,
                                    {.alignment = Qt::AlignCenter});
    ticket->setPixmap(sessionCodePixmap(SessionCodeIcon::ticket, colours.primary, kTicketPixels));

    auto* title = shell::makeLabel(kTitle, QStringLiteral("code-title"), content_,
                                   {.alignment = Qt::AlignCenter, .wrap = true});
    shell::setTextStyle(title, shell::TextStyle::headlineSmall);

    display_ = shell::makeLabel(
        QString(), QStringLiteral("code-display"), content_,
        {.font = shell::themeFont(kCodePixels, QFont::Bold), .alignment = Qt::AlignCenter});
    display_->setAccessibleName(kCodeName);

    error_ = shell::makeLabel(QString(), "code-error", content_,
                              {.font = shell::themeFont(kErrorPixels, QFont::DemiBold),
                               .role = shell::ColorRole::error,
                               .alignment = Qt::AlignCenter,
                               .wrap = true});

    auto* keys = new QGridLayout;
    keys->setSpacing(kKeyGap);
    // Digit 5 lands in row (5 - 1) / 3 = 1 and column (5 - 1) % 3 = 1. Zero is placed by hand,
    // since the same formula would give it column -1.
    for (int digit = 0; digit <= 9; ++digit) {
        QPushButton* button =
            key(QString::number(digit), QStringLiteral("code-digit-%1").arg(digit),
                shell::ButtonKind::tonal, content_);
        // digit is captured by value, as the loop variable is gone by the time a key is clicked.
        // No range or length check is needed here: typeDigit makes them.
        connect(button, &QPushButton::clicked, this, [this, digit] { state_.typeDigit(digit); });
        // 1 2 3 / 4 5 6 / 7 8 9 / delete 0 confirm
        const int row = digit == 0 ? 3 : (digit - 1) / 3;
        const int column = digit == 0 ? 1 : (digit - 1) % 3;
        keys->addWidget(button, row, column);
        digits_[std::size_t(digit)] = button;
    }
    delete_ = key(QString(), QStringLiteral("code-delete"), shell::ButtonKind::tonal, content_);
    delete_->setIcon(sessionCodeKeyIcon(SessionCodeIcon::backspace, colours.onSecondaryContainer,
                                        kKeyIconPixels));
    delete_->setToolTip(kDeleteTip);
    delete_->setAccessibleName(kDeleteTip);
    connect(delete_, &QPushButton::clicked, this, [this] { state_.deleteDigit(); });
    keys->addWidget(delete_, 3, 0);
    // Left without an icon: the first render finds a null icon and sets the arrow.
    confirm_ = key(QString(), QStringLiteral("code-confirm"), shell::ButtonKind::filled, content_);
    // The returned task is dropped. A QCoro task starts at once and runs on without its handle;
    // the outcome comes back through changed and finished.
    connect(confirm_, &QPushButton::clicked, this, [this] { state_.submit(); });
    keys->addWidget(confirm_, 3, 2);

    back_ = new QPushButton(kBack, content_);
    back_->setObjectName(QStringLiteral("code-back"));
    back_->setFont(shell::themeFont(shell::kButtonLabelPixels, QFont::Bold));
    back_->setAutoDefault(false);
    back_->setFocusPolicy(Qt::NoFocus);
    shell::setButtonKind(back_, shell::ButtonKind::text);
    connect(back_, &QPushButton::clicked, this, [this] { state_.leave(); });

    auto* layout = new QVBoxLayout(content_);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding / 2);
    layout->setSpacing(0);
    layout->addWidget(ticket);
    layout->addSpacing(12);
    layout->addWidget(title);
    layout->addSpacing(16);
    layout->addWidget(display_);
    layout->addSpacing(8);
    layout->addWidget(error_);
    layout->addSpacing(16);
    layout->addLayout(keys);
    layout->addSpacing(12);
    layout->addWidget(back_, 0, Qt::AlignHCenter);

    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setAutoFillBackground(false);
    scroll_->viewport()->setAutoFillBackground(false);
    scroll_->setWidget(content_);
    // After setWidget, which turns the fill on: the dialog's own surface shows through.
    content_->setAutoFillBackground(false);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll_);

    connect(&state_, &GuestCodeDialogState::changed, this, &GuestCodeDialog::render);
    // By the time finished is emitted the state has ended with no timer and no redeem left, so the
    // end() inside done returns early and emits nothing more.
    connect(&state_, &GuestCodeDialogState::finished, this,
            [this](bool accepted) { done(accepted ? QDialog::Accepted : QDialog::Rejected); });
    // The first draw: until it runs, the display is empty and the keys have not taken their
    // enabled state from the state object.
    render();
}

// Reads everything from the state anew, so it may run any number of times. Only the icon and the
// geometry update depend on what was shown before.
void GuestCodeDialog::render() {
    const shell::ThemeColors& colours = shell::themeColors();
    display_->setText(state_.codeText());
    const QString line = state_.errorLine();
    // Compared before setVisible below changes the answer. isHidden is the label's own flag, while
    // isVisible would also be false whenever the dialog is not on screen. A hidden label (true)
    // and a non-empty line (false) differ, so the box must grow.
    const bool errorChanges = error_->isHidden() != line.isEmpty();
    error_->setText(line);
    error_->setVisible(!line.isEmpty());
    for (QPushButton* digit : digits_) {
        digit->setEnabled(state_.canTypeDigit());
    }
    delete_->setEnabled(state_.canDeleteDigit());
    confirm_->setEnabled(state_.canSubmit());
    back_->setEnabled(state_.canLeave());
    // The icon is drawn again only when busy flips, not on each digit or lock tick. The null check
    // covers the first call, where both flags are still false.
    if (showsBusy_ != state_.busy() || confirm_->icon().isNull()) {
        showsBusy_ = state_.busy();
        if (showsBusy_) {
            // Shown on the disabled key, so it keeps its colour in both modes.
            const QPixmap ring =
                sessionCodePixmap(SessionCodeIcon::progress, colours.primary, kKeyIconPixels);
            QIcon busy;
            busy.addPixmap(ring, QIcon::Normal);
            busy.addPixmap(ring, QIcon::Disabled);
            confirm_->setIcon(busy);
        } else {
            confirm_->setIcon(
                sessionCodeKeyIcon(SessionCodeIcon::arrow, colours.onPrimary, kKeyIconPixels));
        }
    }
    if (errorChanges) {
        // The box follows the error line in and out, after the content's own layout has run.
        QMetaObject::invokeMethod(
            this, [this] { updateGeometry(); }, Qt::QueuedConnection);
    }
}

// Does not call QDialog::reject, which would close at once. leave() refuses while a code is
// checked or the keypad is locked; otherwise its finished signal closes the dialog through done.
void GuestCodeDialog::reject() {
    state_.leave();
}

// Ends the state first, so the countdown stops and a late redeem answer is dropped even when
// something other than the state closes the dialog.
void GuestCodeDialog::done(int result) {
    state_.end();
    QDialog::done(result);
}

QSize GuestCodeDialog::sizeHint() const {
    return QSize(kMaxWidth, heightForWidth(kMaxWidth));
}

// Asks the content rather than the scroll area, whose own size hint is capped and would make the
// box scroll although the screen has room.
int GuestCodeDialog::heightForWidth(int width) const {
    return content_->hasHeightForWidth() ? content_->heightForWidth(width)
                                         : content_->sizeHint().height();
}

// The reference parameters are used only before the first suspension, so store and eventId may go
// away while the dialog is open; timers may not. After the await only the result is read, since
// the dialog deletes itself on closing.
QCoro::Task<bool> showGuestCodeDialog(QWidget* context, const storage::SessionCodeStore& store,
                                      const QString& eventId, support::TimerFactory& timers) {
    auto* dialog = new GuestCodeDialog(store, eventId, timers, context);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QCoro::Task<int> shown = shell::showDialog(dialog, {.dismissOnOutsideTap = false});
    const int result = co_await shown;
    co_return result == QDialog::Accepted;
}

} // namespace mivo::payments
