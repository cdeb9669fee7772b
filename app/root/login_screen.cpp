#include "app/root/login_screen.h"

#include "app/l10n/app_localizations.h"
#include "app/root/login_auth_field.h"
#include "app/root/login_icons.h"
#include "app/root/login_notice.h"
#include "app/root/login_submit_button.h"
#include "app/shell/mivo_brand_drawing.h"
#include "app/shell/mivo_brand_mark.h"
#include "app/shell/mivo_dark_backdrop.h"
#include "app/shell/theme.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>

namespace mivo::root {

namespace {

using shell::MivoAuthMode;

constexpr int kSideMargin = 40;
constexpr int kTopMargin = 28;
constexpr int kBottomMargin = 40;
constexpr int kTopRowGap = 32;
constexpr int kBodyGap = 48;
constexpr int kCardPadding = 36;
constexpr double kCardRadius = 28;
constexpr int kHeadlinePixels = 46;
constexpr int kChatIconSize = 24;

// The card's rounded, off-white surface.
class CardSurface : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(shell::themeColors().surface);
        painter.drawRoundedRect(QRectF(rect()), kCardRadius, kCardRadius);
    }
};

void setTextColour(QWidget* widget, QColor colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

} // namespace

MivoLoginScreen::MivoLoginScreen(shell::MivoFirebaseAuthClient& authClient,
                                 LoginScreenState::SessionCallback onSession,
                                 OpenSupportChat openSupportChat,
                                 LoginScreenEnvironment environment, QWidget* parent)
    : QWidget(parent), state_(authClient, std::move(onSession), environment.strings),
      openSupportChat_(std::move(openSupportChat)) {
    setObjectName(QStringLiteral("mivoLoginScreen"));

    content_ = new QWidget;
    content_->setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(kSideMargin, kTopMargin, kSideMargin, kBottomMargin);
    column->setSpacing(0);
    column->addWidget(buildTopRow());
    column->addSpacing(kTopRowGap);
    column->addStretch(1);

    auto* body = new QWidget;
    body_ = new QBoxLayout(QBoxLayout::LeftToRight, body);
    body_->setContentsMargins(0, 0, 0, 0);
    body_->setSpacing(kBodyGap);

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

    scroll_ = new QScrollArea;
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    scroll_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll_->setWidget(content_);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(new shell::MivoDarkBackdrop(scroll_));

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
    chat->setVisible(static_cast<bool>(openSupportChat_));
    connect(chat, &QPushButton::clicked, this, [this] {
        if (openSupportChat_) {
            openSupportChat_(this);
        }
    });
    layout->addWidget(chat, 0, Qt::AlignRight | Qt::AlignVCenter);
    return row;
}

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
    layout->setSpacing(14);

    title_ = new QLabel;
    title_->setObjectName(QStringLiteral("loginTitle"));
    shell::setTextStyle(title_, shell::TextStyle::headlineSmall);
    setTextColour(title_, colours.onSurface);
    layout->addWidget(title_);
    layout->addSpacing(4);

    email_ = new LoginAuthField(QStringLiteral("loginEmail"), LoginAuthField::Kind::email,
                                LoginIcon::mail, keyboard);
    email_->setOnChanged([this](const QString& text) { state_.setEmail(text); });
    layout->addWidget(email_);

    password_ = new LoginAuthField(QStringLiteral("loginPassword"), LoginAuthField::Kind::password,
                                   LoginIcon::lock, keyboard);
    password_->setOnChanged([this](const QString& text) { state_.setPassword(text); });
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
    layout->addSpacing(6);
    layout->addWidget(submit_);

    notice_ = new LoginNotice;
    notice_->setObjectName(QStringLiteral("loginNotice"));
    layout->addWidget(notice_);

    auto* divider = new QFrame;
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette line = divider->palette();
    line.setColor(QPalette::Window, colours.outlineVariant);
    divider->setPalette(line);
    layout->addSpacing(6);
    layout->addWidget(divider);
    layout->addSpacing(6);

    modeSwitch_ = new QPushButton;
    modeSwitch_->setObjectName(QStringLiteral("loginModeSwitch"));
    shell::setButtonKind(modeSwitch_, shell::ButtonKind::outlined);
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

void MivoLoginScreen::arrange(int width) {
    // The width the headline and the card share: the page less its side margins.
    const bool stacked = width - 2 * kSideMargin < kSideBySideWidth;
    stacked_ = stacked;
    body_->setDirection(stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    body_->setStretch(0, stacked ? 0 : 8);
    body_->setStretch(1, stacked ? 0 : 9);
    auto* cardLayout = static_cast<QBoxLayout*>(cardCell_->layout());
    cardLayout->setAlignment(cardLayout->itemAt(0)->widget(),
                             stacked ? Qt::AlignHCenter : Qt::AlignLeft | Qt::AlignVCenter);
}

void MivoLoginScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    content_->setMinimumHeight(std::max(0, event->size().height() - kHeightAllowance));
    arrange(event->size().width());
}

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

    if (state_.errorText()) {
        notice_->display(LoginNotice::Kind::error, *state_.errorText());
    } else if (state_.infoText()) {
        notice_->display(LoginNotice::Kind::info, *state_.infoText());
    } else {
        notice_->display(LoginNotice::Kind::none, QString());
    }

    modeSwitch_->setText(signIn ? strings.authSwitchToSignUp() : strings.authSwitchToSignIn());
    modeSwitch_->setEnabled(!busy);
    footnote_->setText(strings.authSignInFootnote());
    footnote_->setVisible(signIn);
}

} // namespace mivo::root
