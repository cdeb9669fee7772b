/*
 * Asks a guest for an e-mail address, passes it with the opt-in to a send action given by the
 * caller, and then shows where the link went. The state is held in sending_, sent_ and error_, and
 * refresh() sets the widgets from them, so each change of state is followed by a refresh. The
 * address is typed into the field directly or, when the text input is not plain, edited through
 * the editor hook. Editing and sending run as coroutines that nobody awaits, so they hold the
 * dialog through a QPointer and test it after each wait.
 */
#include "app/guest/guest_email_dialog.h"

#include "app/admin/admin_field_tap.h"
#include "app/admin/admin_pieces.h"
#include "app/editor/editor_text_input.h"
#include "app/l10n/app_localizations.h"
#include "app/shell/booth_keyboard.h"
#include "app/shell/theme.h"
#include "app/shell/themed_widgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace mivo::guest {

namespace {

constexpr int kTitlePixels = 24;
constexpr int kBodyPixels = 18;
constexpr int kNotePixels = 14;
constexpr int kFieldHeight = 56;
constexpr int kSpinnerDiameter = 22;

// While the booth keyboard edits the address, the field changes only at its Done; every key the
// guest presses before is activity of its own, so the result does not time out under the typing.
class KeyboardActivityWatch final : public QObject {
  public:
    // The filter sits on the application and sees presses in every widget, the keyboard's
    // included, for as long as this object lives. Its scope therefore sets how long presses count
    // as activity.
    explicit KeyboardActivityWatch(std::function<void()> onActivity)
        : onActivity_(std::move(onActivity)) {
        qApp->installEventFilter(this);
    }
    ~KeyboardActivityWatch() override { qApp->removeEventFilter(this); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::TouchBegin:
        case QEvent::KeyPress:
            // A press that a widget passes on to its parent counts again, which only rearms the
            // same timer.
            if (watched->isWidgetType()) {
                // Qt also delivers a press to the native window object, which is not a widget and
                // is not counted.
                onActivity_();
            }
            break;
        default:
            break;
        }
        // The event is only observed and goes on to its receiver, so the keys keep working.
        return QObject::eventFilter(watched, event);
    }

  private:
    std::function<void()> onActivity_;
};

} // namespace

bool looksLikeEmail(const QString& address) {
    const QString a = address.trimmed();
    const qsizetype at = a.indexOf(QLatin1Char('@'));
    // Covers both a missing @, which gives -1, and one with nothing before it, which gives 0.
    if (at <= 0) {
        return false;
    }
    const qsizetype dot = a.indexOf(QLatin1Char('.'), at);
    return dot >= at + 2 && !a.endsWith(QLatin1Char('.')) && !a.contains(QLatin1Char(' '));
}

// Builds the form and the confirmation as two pages of one dialog; refresh() shows one of them at
// a time.
GuestEmailDialog::GuestEmailDialog(SendAction send, std::function<void()> onActivity,
                                   const l10n::AppLocalizations& strings, QWidget* parent)
    : QDialog(parent), send_(std::move(send)), onActivity_(std::move(onActivity)),
      strings_(strings) {
    setObjectName(QStringLiteral("guestEmailDialog"));
    setModal(true);
    const shell::ThemeColors& colors = shell::themeColors();

    title_ = shell::makeLabel(QString(), QStringLiteral("guestEmailTitle"), this,
                              {.font = shell::themeFont(kTitlePixels), .wrap = true});

    // The form.
    auto* compose = new QWidget(this);
    // The title and both pages share one fixed width, so a change of page alters only the dialog's
    // height.
    compose->setFixedWidth(kContentWidth);
    auto* label = shell::makeLabel(
        strings_.guestEmailFieldLabel(), QStringLiteral("guestEmailLabel"), compose,
        {.font = shell::themeFont(kBodyPixels, QFont::Medium), .wrap = true});
    field_ = new QLineEdit(compose);
    field_->setObjectName(QStringLiteral("guestEmailField"));
    field_->setPlaceholderText(strings_.guestEmailFieldHint());
    field_->setAccessibleName(strings_.guestEmailFieldLabel());
    field_->setMinimumHeight(kFieldHeight);
    field_->setFont(shell::themeFont(kBodyPixels));
    label->setBuddy(field_);
    // With plain input the field is typed into directly. Otherwise it takes no focus, so that a
    // tap opens the editor and the text arrives through that.
    if (editor::editorTextInputIsPlain()) {
        field_->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase |
                                    Qt::ImhNoPredictiveText);
    } else {
        shell::boothTextInputType(field_);
        field_->setFocusPolicy(Qt::NoFocus);
        admin::onFieldTap(field_, [this] { editWithHook(); });
    }
    // This signal also fires when the text is set by code, so an address set by the hook takes the
    // same path as a typed one.
    connect(field_, &QLineEdit::textChanged, this, &GuestEmailDialog::addressChanged);

    // The box before its text, which wraps (a check box's own text does not) and ticks it too.
    optIn_ = new QCheckBox(compose);
    optIn_->setObjectName(QStringLiteral("guestEmailOptIn"));
    optIn_->setAccessibleName(strings_.guestEmailMarketingOptIn());
    // A box a finger finds.
    optIn_->setStyleSheet(QStringLiteral("QCheckBox::indicator { width: 28px; height: 28px; }"));
    auto* optInText =
        shell::makeLabel(strings_.guestEmailMarketingOptIn(), QStringLiteral("guestEmailOptInText"),
                         compose, {.font = shell::themeFont(kBodyPixels), .wrap = true});
    admin::onFieldTap(optInText, [this] { optIn_->toggle(); });
    auto* optInRow = new QHBoxLayout;
    optInRow->setSpacing(12);
    optInRow->addWidget(optIn_, 0, Qt::AlignTop);
    optInRow->addWidget(optInText, 1);
    auto* note =
        shell::makeLabel(strings_.guestEmailPrivacyNote(), QStringLiteral("guestEmailNote"),
                         compose, {.font = shell::themeFont(kNotePixels), .wrap = true});
    QPalette noteColours = note->palette();
    noteColours.setColor(QPalette::WindowText, colors.onSurfaceVariant);
    note->setPalette(noteColours);
    // The text is set once here. refresh() only shows or hides the label, depending on whether
    // error_ has a value.
    errorLabel_ =
        shell::makeLabel(strings_.guestEmailFailed(), QStringLiteral("guestEmailError"), compose,
                         {.font = shell::themeFont(kNotePixels, QFont::Medium), .wrap = true});
    QPalette errorColours = errorLabel_->palette();
    errorColours.setColor(QPalette::WindowText, colors.error);
    errorLabel_->setPalette(errorColours);

    cancel_ = new QPushButton(strings_.guestEmailCancelAction(), compose);
    cancel_->setObjectName(QStringLiteral("guestEmailCancel"));
    shell::setButtonKind(cancel_, shell::ButtonKind::text);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    sendButton_ = new QPushButton(strings_.guestEmailSend(), compose);
    sendButton_->setObjectName(QStringLiteral("guestEmailSend"));
    shell::setButtonKind(sendButton_, shell::ButtonKind::filled);
    // The progress circle takes the label's place, so the button keeps its size.
    sendButton_->setMinimumWidth(sendButton_->sizeHint().width());
    connect(sendButton_, &QPushButton::clicked, this, &GuestEmailDialog::send);
    spinner_ = new admin::AdminSpinner(kSpinnerDiameter, sendButton_, colors.onPrimary);
    spinner_->setObjectName(QStringLiteral("guestEmailSending"));
    // A layout inside the button keeps the circle centred over the blanked label.
    auto* spinnerRow = new QHBoxLayout(sendButton_);
    spinnerRow->setContentsMargins(0, 0, 0, 0);
    spinnerRow->addWidget(spinner_, 0, Qt::AlignCenter);

    auto* composeButtons = new QHBoxLayout;
    composeButtons->addStretch(1);
    composeButtons->addWidget(cancel_);
    composeButtons->addWidget(sendButton_);
    auto* composeColumn = new QVBoxLayout(compose);
    composeColumn->setContentsMargins(0, 0, 0, 0);
    composeColumn->setSpacing(12);
    composeColumn->addWidget(label);
    composeColumn->addWidget(field_);
    composeColumn->addLayout(optInRow);
    composeColumn->addWidget(note);
    composeColumn->addWidget(errorLabel_);
    composeColumn->addSpacing(8);
    composeColumn->addLayout(composeButtons);

    // Where the link went.
    auto* done = new QWidget(this);
    done->setFixedWidth(kContentWidth);
    sentBody_ = shell::makeLabel(QString(), QStringLiteral("guestEmailSentBody"), done,
                                 {.font = shell::themeFont(kBodyPixels), .wrap = true});
    close_ = new QPushButton(strings_.guestEmailCloseAction(), done);
    close_->setObjectName(QStringLiteral("guestEmailClose"));
    shell::setButtonKind(close_, shell::ButtonKind::filled);
    connect(close_, &QPushButton::clicked, this, &QDialog::accept);
    auto* doneButtons = new QHBoxLayout;
    doneButtons->addStretch(1);
    doneButtons->addWidget(close_);
    auto* doneColumn = new QVBoxLayout(done);
    doneColumn->setContentsMargins(0, 0, 0, 0);
    doneColumn->setSpacing(20);
    doneColumn->addWidget(sentBody_);
    doneColumn->addLayout(doneButtons);

    compose_ = compose;
    done_ = done;
    title_->setFixedWidth(kContentWidth);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 24, 28, 24);
    column->setSpacing(20);
    column->addWidget(title_);
    column->addWidget(compose_);
    column->addWidget(done_);
    // Comes last because refresh() touches the widgets of both pages. It also picks the first page
    // and fills in the title.
    refresh();
}

void GuestEmailDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Typing can begin at once on the system keyboard; the booth's field takes no focus.
    if (editor::editorTextInputIsPlain()) {
        field_->setFocus(Qt::OtherFocusReason);
    }
}

QString GuestEmailDialog::address() const {
    // Trimmed just as looksLikeEmail trims, so the address sent is the one that was checked.
    return field_->text().trimmed();
}

bool GuestEmailDialog::marketingOptIn() const {
    return optIn_->isChecked();
}

// Runs on each change of the text: it reports activity, then lets refresh() decide again whether
// the address can be sent.
void GuestEmailDialog::addressChanged() {
    if (onActivity_) {
        onActivity_();
    }
    refresh();
}

void GuestEmailDialog::editWithHook() {
    // An address being sent, or already sent, must not change any more.
    if (sending_ || sent_) {
        return;
    }
    // The lambda captures nothing and takes the dialog as a parameter. A coroutine keeps its
    // parameters in its own frame, whereas captures would be lost with the lambda object when this
    // method returns.
    const auto edit = [](QPointer<GuestEmailDialog> self) -> QCoro::Task<> {
        // Lives in the coroutine's frame until the editing ends, which can be after the dialog is
        // gone, so the callback tests the pointer first.
        const KeyboardActivityWatch typing([self] {
            if (self && self->onActivity_) {
                self->onActivity_();
            }
        });
        auto editing = editor::editorTextInput().editController(
            self, self->field_,
            [self](const QString&) {
                if (self) {
                    self->refresh();
                }
            },
            self->strings_.guestEmailFieldLabel(), Qt::ImhEmailCharactersOnly);
        co_await editing;
        // The guest may have left the dialog while the editor was open.
        if (self) {
            self->refresh();
        }
    };
    (void)edit(this); // runs on by itself
}

void GuestEmailDialog::send() {
    // The button is disabled in these cases, but the check also holds for other callers. The
    // coroutine sets sending_ before its first wait, so a second call in quick succession stops
    // here.
    if (sending_ || sent_ || !looksLikeEmail(field_->text())) {
        return;
    }
    (void)sendNow(); // runs on by itself
}

QCoro::Task<> GuestEmailDialog::sendNow() {
    const QPointer<GuestEmailDialog> self = this;
    sending_ = true;
    error_.reset();
    refresh();
    // Copied before the wait, so the confirmation names the address that was really used.
    const QString email = address();
    bool delivered = false;
    // Any exception counts as not delivered, whether it comes from the call itself or from the
    // wait. It is swallowed here because nothing awaits this coroutine to receive it.
    try {
        auto sending = send_(email, optIn_->isChecked());
        co_await sending;
        delivered = true;
    } catch (...) {
    }
    // If the dialog was destroyed during the wait, no member may be touched, so this check
    // precedes every use of the outcome.
    if (!self) {
        co_return;
    }
    if (delivered) {
        sent_ = true;
        sentAddress_ = email;
    } else {
        // sent_ stays false, so the form remains with the typed address and the guest can send
        // again.
        error_ = strings_.guestEmailFailed();
    }
    // Cleared before the refresh, which would otherwise leave the circle showing and the buttons
    // disabled.
    sending_ = false;
    refresh();
}

// Derives the whole display from the state, so it can be called at any time and repeatedly. While
// sending, the form stays visible, both buttons are disabled and the circle replaces the send
// label.
void GuestEmailDialog::refresh() {
    title_->setText(sent_ ? strings_.guestEmailSentTitle() : strings_.guestEmailTitle());
    // Only the page of the state takes room.
    compose_->setVisible(!sent_);
    done_->setVisible(sent_);
    sentBody_->setText(strings_.guestEmailSentBody(sentAddress_));
    errorLabel_->setVisible(error_.has_value());
    cancel_->setEnabled(!sending_);
    sendButton_->setEnabled(!sending_ && looksLikeEmail(field_->text()));
    sendButton_->setText(sending_ ? QString() : strings_.guestEmailSend());
    spinner_->setVisible(sending_);
    // Done after the visibility changes, so the dialog takes the height of the page and error line
    // now shown.
    adjustSize();
}

} // namespace mivo::guest
