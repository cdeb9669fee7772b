/*
 * Builds the login page once and then redraws it from LoginScreenState. Taps and confirmed texts
 * go to the state, and its changed signal leads back to render(), which writes texts, checks,
 * visibility and the busy look into the widgets again. Layout is a separate path: a resize of the
 * scroll area's viewport reaches eventFilter, where arrange() sets the widths and then
 * fitContentHeight() the height, in that order because the wrapped headline's height depends on
 * its width.
 */
#include "app/root/login_screen.h"

#include "app/l10n/app_localizations.h"
#include "app/root/login_auth_field.h"
#include "app/root/login_icons.h"
#include "app/root/login_notice.h"
#include "app/root/login_submit_button.h"
#include "app/shell/mivo_brand_drawing.h"
#include "app/shell/mivo_brand_mark.h"
#include "app/shell/mivo_dark_backdrop.h"
#include "app/shell/rounded_fill.h"
#include "app/shell/theme.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>

namespace mivo::root {

namespace {

using shell::MivoAuthMode;

constexpr int kSideMargin = 40;
constexpr int kTopMargin = 12;
constexpr int kBottomMargin = 16;
constexpr int kTopRowGap = 8;
constexpr int kBodyGap = 48;
constexpr int kCardPadding = 22;
constexpr double kCardRadius = 28;
constexpr int kHeadlinePixels = 46;
constexpr int kChatIconSize = 24;

// The card's rounded, off-white surface.
class CardSurface : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    void paintEvent(QPaintEvent*) override {
        shell::fillRounded(*this, shell::themeColors().surface, kCardRadius);
    }
};

void setTextColour(QWidget* widget, QColor colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

} // namespace

// The widgets must all exist before the first arrange() and render(), as these use them without
// null checks. openSupportChat_ is set in the initializer list because buildTopRow() reads it to
// show or hide the chat button.
MivoLoginScreen::MivoLoginScreen(shell::MivoFirebaseAuthClient& authClient,
                                 LoginScreenState::SessionCallback onSession,
                                 OpenSupportChat openSupportChat,
                                 LoginScreenEnvironment environment, QWidget* parent)
    : QWidget(parent), state_(authClient, std::move(onSession), environment.strings),
      openSupportChat_(std::move(openSupportChat)) {
    setObjectName(QStringLiteral("mivoLoginScreen"));

    scroll_ = new QScrollArea;
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The backdrop shows through the scroll area, its page and the content.
    scroll_->setAutoFillBackground(false);
    // A slim bar over the backdrop, which shows through its groove.
    scroll_->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 10px; margin: 0px; }"
        "QScrollBar::handle:vertical { background: rgba(255, 253, 248, 90); border-radius: 5px;"
        " min-height: 48px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"));
    scroll_->viewport()->setAutoFillBackground(false);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(new shell::MivoDarkBackdrop(scroll_));

    content_ = new QWidget;
    content_->setObjectName(QStringLiteral("loginContent"));
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(kSideMargin, kTopMargin, kSideMargin, kBottomMargin);
    column->setSpacing(0);
    column->addWidget(buildTopRow());
    column->addSpacing(kTopRowGap);
    // This stretch and the one after the body share the spare height equally, which centres the
    // body below the top row.
    column->addStretch(1);

    auto* body = new QWidget;
    body_ = new QBoxLayout(QBoxLayout::LeftToRight, body);
    body_->setContentsMargins(0, 0, 0, 0);
    body_->setSpacing(kBodyGap);

    // The headline and the card sit in cells of their own so that arrange() can divide the width
    // between the cells, while the card may stay narrower than its cell.
    welcomeCell_ = new QWidget;
    auto* welcomeLayout = new QVBoxLayout(welcomeCell_);
    welcomeLayout->setContentsMargins(0, 0, 0, 0);
    auto* welcome = new QLabel(state_.strings().authWelcomeHeadline());
    welcome->setObjectName(QStringLiteral("loginWelcome"));
    welcome->setWordWrap(true);
    welcome->setFont(shell::themeFont(kHeadlinePixels, QFont::Black));
    setTextColour(welcome, QColor(shell::kWordCream));
    welcomeLayout->addWidget(welcome, 0, Qt::AlignVCenter);

    cardCell_ = new QWidget;
    auto* cardLayout = new QHBoxLayout(cardCell_);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    cardLayout->addWidget(buildCard(environment));

    body_->addWidget(welcomeCell_);
    body_->addWidget(cardCell_);
    column->addWidget(body);
    column->addStretch(1);

    scroll_->setWidget(content_);
    // setWidget() turns the content's background fill on, so it is turned off after that call; in
    // the other order the page would cover the backdrop.
    content_->setAutoFillBackground(false);

    scroll_->viewport()->installEventFilter(this);
    connect(&state_, &LoginScreenState::changed, this, &MivoLoginScreen::render);
    arrange(width());
    render();
}

QWidget* MivoLoginScreen::buildTopRow() {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new shell::MivoBrandMark(false), 0, Qt::AlignLeft | Qt::AlignVCenter);
    layout->addStretch(1);
    auto* chat = new QPushButton(state_.strings().supportChatTitle());
    chat->setObjectName(QStringLiteral("loginSupportChat"));
    shell::setButtonKind(chat, shell::ButtonKind::outlined);
    const QColor cream(shell::kWordCream);
    chat->setIcon(loginIcon(LoginIcon::chat, kChatIconSize, cream));
    chat->setIconSize(QSize(kChatIconSize, kChatIconSize));
    // The outline and the label in cream, so that they read on the dark page.
    chat->setStyleSheet(QStringLiteral("QPushButton { color: %1; border-color: %2; }")
                            .arg(cream.name(), QColor(255, 253, 248, 140).name(QColor::HexArgb)));
    // Hidden without a callback. The handler checks again because calling an empty std::function
    // throws.
    chat->setVisible(static_cast<bool>(openSupportChat_));
    connect(chat, &QPushButton::clicked, this, [this] {
        if (openSupportChat_) {
            openSupportChat_(this);
        }
    });
    layout->addWidget(chat, 0, Qt::AlignRight | Qt::AlignVCenter);
    return row;
}

// No texts are set here: render() supplies them, as several change with the mode. The returned
// card has no parent until the caller adds it to a layout.
QWidget* MivoLoginScreen::buildCard(LoginScreenEnvironment environment) {
    const shell::ThemeColors& colours = shell::themeColors();
    const shell::BoothKeyboardEnvironment keyboard{environment.strings, environment.timers,
                                                   environment.clock};
    auto* card = new CardSurface;
    card->setObjectName(QStringLiteral("loginCard"));
    card->setMaximumWidth(kCardMaxWidth);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
    layout->setSpacing(8);

    title_ = new QLabel;
    title_->setObjectName(QStringLiteral("loginTitle"));
    shell::setTextStyle(title_, shell::TextStyle::headlineSmall);
    setTextColour(title_, colours.onSurface);
    layout->addWidget(title_);

    email_ = new LoginAuthField(QStringLiteral("loginEmail"), LoginAuthField::Kind::email,
                                LoginIcon::mail, keyboard);
    // This does not loop: setEmail() emits changed only when the text differs, and the render()
    // that follows hands the field the same text back.
    email_->setOnChanged([this](const QString& text) { state_.setEmail(text); });
    layout->addWidget(email_);

    password_ = new LoginAuthField(QStringLiteral("loginPassword"), LoginAuthField::Kind::password,
                                   LoginIcon::lock, keyboard);
    password_->setOnChanged([this](const QString& text) { state_.setPassword(text); });
    // Enter submits in sign-up mode too, where a confirmation that differs from the password then
    // gets its check message. The returned task is not awaited, as the outcome arrives through
    // changed.
    connect(password_, &LoginAuthField::submitted, this, [this] { state_.submit(); });
    layout->addWidget(password_);

    forgot_ = new QPushButton;
    forgot_->setObjectName(QStringLiteral("loginForgotPassword"));
    shell::setButtonKind(forgot_, shell::ButtonKind::text);
    connect(forgot_, &QPushButton::clicked, this, [this] { state_.resetPassword(); });
    layout->addWidget(forgot_, 0, Qt::AlignRight);

    confirm_ = new LoginAuthField(QStringLiteral("loginPasswordConfirm"),
                                  LoginAuthField::Kind::password, LoginIcon::lock, keyboard);
    confirm_->setOnChanged([this](const QString& text) { state_.setPasswordConfirm(text); });
    connect(confirm_, &LoginAuthField::submitted, this, [this] { state_.submit(); });
    layout->addWidget(confirm_);

    submit_ = new LoginSubmitButton(environment.timers, environment.clock);
    submit_->setObjectName(QStringLiteral("loginSubmit"));
    connect(submit_, &QPushButton::clicked, this, [this] { state_.submit(); });
    layout->addWidget(submit_);

    notice_ = new LoginNotice;
    notice_->setObjectName(QStringLiteral("loginNotice"));
    layout->addWidget(notice_);

    auto* divider = new QFrame;
    divider->setFixedHeight(1);
    // A QFrame without a frame shape draws no line by itself; what shows is the Window colour
    // filling its 1 px of height.
    divider->setAutoFillBackground(true);
    QPalette line = divider->palette();
    line.setColor(QPalette::Window, colours.outlineVariant);
    divider->setPalette(line);
    layout->addSpacing(2);
    layout->addWidget(divider);
    layout->addSpacing(2);

    modeSwitch_ = new QPushButton;
    modeSwitch_->setObjectName(QStringLiteral("loginModeSwitch"));
    shell::setButtonKind(modeSwitch_, shell::ButtonKind::outlined);
    // Switching goes through setMode(), which also drops the notice, the confirmation text and its
    // check; the e-mail and the password stay.
    connect(modeSwitch_, &QPushButton::clicked, this, [this] {
        state_.setMode(state_.mode() == MivoAuthMode::signIn ? MivoAuthMode::signUp
                                                             : MivoAuthMode::signIn);
    });
    layout->addWidget(modeSwitch_);

    footnote_ = new QLabel;
    footnote_->setObjectName(QStringLiteral("loginFootnote"));
    footnote_->setWordWrap(true);
    footnote_->setAlignment(Qt::AlignHCenter);
    footnote_->setFont(shell::themeFont(15));
    setTextColour(footnote_, colours.onSurfaceVariant);
    layout->addWidget(footnote_);
    return card;
}

// Chooses between stacked and side by side and fixes the widths of both cells and the card. The
// limit applies after the side margins: a width of 1059 leaves 979 and stacks, 1060 leaves 980 and
// goes side by side.
void MivoLoginScreen::arrange(int width) {
    // The width the headline and the card share: the scroll area's page (less the scroll bar,
    // when the content is taller than the window) less its side margins.
    const int available = std::max(0, width - 2 * kSideMargin);
    stacked_ = available < kSideBySideWidth;
    body_->setDirection(stacked_ ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    auto* cardLayout = static_cast<QBoxLayout*>(cardCell_->layout());
    // The card is the one item the constructor put into this layout; a widget added ahead of it
    // would be sized in its place.
    QWidget* card = cardLayout->itemAt(0)->widget();
    if (stacked_) {
        welcomeCell_->setFixedWidth(available);
        cardCell_->setFixedWidth(available);
        // At a width of 800 both cells get 720 and the card 680, centred; at 600 the card fills
        // the 520 available.
        card->setFixedWidth(std::min(kCardMaxWidth, available));
        cardLayout->setAlignment(card, Qt::AlignHCenter);
        return;
    }
    // Side by side: 8 parts of the width for the headline, 9 for the card's cell.
    const int shared = available - kBodyGap;
    // Integer division rounds the headline's part down and the card's cell gets the rest, so the
    // two add up to shared. With 980 available, shared is 932: 438 for the headline and 494 for
    // the card. With 1840 available, the cell gets 949 of 1792 and the card stops at 680, at the
    // cell's left.
    const int welcomeWidth = shared * 8 / 17;
    welcomeCell_->setFixedWidth(welcomeWidth);
    cardCell_->setFixedWidth(shared - welcomeWidth);
    card->setFixedWidth(std::min(kCardMaxWidth, shared - welcomeWidth));
    cardLayout->setAlignment(card, Qt::AlignLeft | Qt::AlignVCenter);
}

// The content's minimum height depends on the screen's height, so it is renewed here as well as on
// viewport resizes.
void MivoLoginScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitContentHeight();
}

void MivoLoginScreen::fitContentHeight() {
    // At least the window less the allowance, and never less than the column needs at this
    // width: the wrapped headline makes the column's height depend on its width, which the scroll
    // area alone does not account for when it shrinks the column to its page.
    QLayout* column = content_->layout();
    // Brings the layout up to date with pending changes, such as the fixed widths from arrange(),
    // before its sizes are read.
    column->activate();
    const int width = scroll_->viewport()->width();
    const int needed = column->hasHeightForWidth() ? column->totalHeightForWidth(width)
                                                   : column->totalMinimumSize().height();
    // In a screen 1080 high the floor is 1010: a column that needs 900 is given 1010 and its
    // stretches take the rest, while one that needs 1200 gets 1200 and scrolls. The 0 covers
    // screens lower than 70.
    content_->setMinimumHeight(std::max({0, height() - kHeightAllowance, needed}));
}

// Watches the viewport rather than the screen because the scroll bar takes width from it too: when
// the bar comes or goes, the widths are worked out again. The event is passed on, not consumed.
bool MivoLoginScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == scroll_->viewport() && event->type() == QEvent::Resize) {
        arrange(scroll_->viewport()->width());
        fitContentHeight();
    }
    return QWidget::eventFilter(watched, event);
}

// Writes the whole state into the widgets instead of tracking what changed. Repeating it does not
// restart a running fade, as the notice ignores content equal to its current one. The input fields
// are not locked while busy; submit() works on copies of their texts.
void MivoLoginScreen::render() {
    const l10n::AppLocalizations& strings = state_.strings();
    const bool signIn = state_.mode() == MivoAuthMode::signIn;
    const bool busy = state_.busy();
    title_->setText(signIn ? strings.authSignInTitle() : strings.authSignUpTitle());

    email_->setLabel(strings.authEmailLabel());
    email_->setText(state_.email());
    email_->setCheck(state_.checks().email);
    password_->setLabel(signIn ? strings.authPasswordLabel()
                               : strings.authPasswordWithMinimumLabel());
    password_->setText(state_.password());
    password_->setCheck(state_.checks().password);
    confirm_->setLabel(strings.authPasswordConfirmLabel());
    confirm_->setText(state_.passwordConfirm());
    confirm_->setCheck(state_.checks().passwordConfirm);
    confirm_->setVisible(!signIn);

    forgot_->setText(strings.authForgotPassword());
    forgot_->setVisible(signIn);
    forgot_->setEnabled(!busy);

    submit_->setLabel(signIn ? strings.authSignInButton() : strings.authCreateAccountButton());
    submit_->setBusy(busy);

    // An error wins over an info text. Starting a request clears both, which empties the notice
    // while the request runs.
    if (state_.errorText()) {
        notice_->display(LoginNotice::Kind::error, *state_.errorText());
    } else if (state_.infoText()) {
        notice_->display(LoginNotice::Kind::info, *state_.infoText());
    } else {
        notice_->display(LoginNotice::Kind::none, QString());
    }

    modeSwitch_->setText(signIn ? strings.authSwitchToSignUp() : strings.authSwitchToSignIn());
    // Locked during a request so that a tap cannot change the mode under it.
    modeSwitch_->setEnabled(!busy);
    footnote_->setText(strings.authSignInFootnote());
    footnote_->setVisible(signIn);
}

} // namespace mivo::root
