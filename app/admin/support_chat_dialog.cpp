/*
 * Builds and runs the modal support chat: a fixed-size dialog whose stacked body shows a spinner,
 * the web page, a load failure with a retry, or a missing-runtime text. The first show runs
 * start(), which checks for a runtime, creates the page, subscribes to its signals and requests
 * the address; setState() then keeps the visible body and the keyboard button in step. Typing is a
 * coroutine that reads the page's text, waits for the booth keyboard and writes the answer back by
 * script. It can outlive the dialog while it waits, so it tests a lifetime ticket after its waits
 * before touching members.
 */
#include "app/admin/support_chat_dialog.h"

#include "app/admin/admin_pieces.h"
#include "app/admin/support_chat_page.h"
#include "app/l10n/app_localizations.h"
#include "app/shell/booth_keyboard.h"
#include "app/shell/booth_keyboard_dialog.h"
#include "app/shell/navigator.h"
#include "app/shell/theme.h"
#include "app/shell/themed_widgets.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QToolButton>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <algorithm>
#include <nlohmann/json.hpp>

namespace mivo::admin {

namespace {

constexpr int kChatIconPixels = 24;
constexpr int kHeaderButton = 48;

enum class HeaderIcon { keyboard, close };

// The header's icons, drawn so that no icon font is needed.
QIcon headerIcon(HeaderIcon icon, QColor colour) {
    // The pixmap holds physical pixels but is painted in logical ones: at a ratio of 2 it is 48 by
    // 48 pixels, while the drawing below still works in a 24 by 24 square.
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(QSize(kChatIconPixels, kChatIconPixels) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const double s = kChatIconPixels;
    if (icon == HeaderIcon::close) {
        painter.setPen(QPen(colour, 2.4, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(0.25 * s, 0.25 * s), QPointF(0.75 * s, 0.75 * s));
        painter.drawLine(QPointF(0.75 * s, 0.25 * s), QPointF(0.25 * s, 0.75 * s));
    } else {
        painter.setPen(QPen(colour, 1.8));
        painter.drawRoundedRect(QRectF(0.08 * s, 0.24 * s, 0.84 * s, 0.52 * s), 2.5, 2.5);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        // The keys start at 0.18 and step by 0.14, so the fifth spans 0.74 to 0.82, inside the
        // outline's right edge at 0.92. The rows begin at 0.34 and 0.46, which leaves 0.60 for the
        // space bar.
        for (int row = 0; row < 2; ++row) {
            for (int key = 0; key < 5; ++key) {
                painter.drawRect(
                    QRectF((0.18 + key * 0.14) * s, (0.34 + row * 0.12) * s, 0.08 * s, 0.07 * s));
            }
        }
        painter.drawRect(QRectF(0.30 * s, 0.60 * s, 0.40 * s, 0.07 * s));
    }
    painter.end();
    return QIcon(pixmap);
}

QToolButton* headerButton(const QString& name, HeaderIcon icon, const QString& tip,
                          QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(headerIcon(icon, shell::themeColors().onSurface));
    button->setIconSize(QSize(kChatIconPixels, kChatIconPixels));
    button->setFixedSize(kHeaderButton, kHeaderButton);
    button->setToolTip(tip);
    button->setAutoRaise(true);
    // A click on the button leaves the keyboard focus where it was, for instance in the web view.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// The page's text as a script's string literal: quotes, backslashes and line breaks pass
// unchanged.
QString scriptString(const QString& text) {
    // The dump includes the surrounding quotes, so callers must add none: a"b becomes "a\"b".
    return QString::fromStdString(nlohmann::json(text.toStdString()).dump());
}

int dialogHeight(const QWidget* parent) {
    // The booth's window fills its screen; a smaller window (or a test's) is what there is to
    // fit into, so the dialog never reaches past it.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int height =
        parent ? parent->window()->height() : (screen ? screen->geometry().height() : 800);
    // A height of 768 gives 720 and 1080 gives 760. At 300 the clamp yields 360, and the outer
    // minimum brings it back to 300.
    return std::min(std::clamp(height - 48, 360, 760), height);
}

} // namespace

QUrl supportChatAddress(const QString& publicSiteUrl, const QString& language) {
    QString site = publicSiteUrl;
    // Every trailing slash goes, so the path joined below is always preceded by exactly one.
    while (site.endsWith(QLatin1Char('/'))) {
        site.chop(1);
    }
    QUrl address(site + QStringLiteral("/podpora.html"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("lang"), language);
    address.setQuery(query);
    return address;
}

SupportChatDialog::SupportChatDialog(QUrl address, SupportChatEnvironment environment,
                                     QWidget* parent)
    : QDialog(parent), address_(std::move(address)), environment_(std::move(environment)),
      lifetime_(this) {
    setObjectName(QStringLiteral("supportChatDialog"));
    const l10n::AppLocalizations& texts = environment_.strings;
    setWindowTitle(texts.supportChatTitle());
    setFixedSize(kWidth, dialogHeight(parent));

    auto* title = new QLabel(texts.supportChatTitle(), this);
    title->setObjectName(QStringLiteral("supportChatTitle"));
    shell::setTextStyle(title, shell::TextStyle::headlineSmall);
    keyboard_ = headerButton(QStringLiteral("supportChatKeyboardButton"), HeaderIcon::keyboard,
                             texts.supportChatKeyboard(), this);
    // Dropping the task does not cancel it: the coroutine runs on by itself. No start text, unlike
    // an empty one, makes it ask the page for its current text.
    connect(keyboard_, &QToolButton::clicked, this,
            [this] { QCoro::Task<> typing = typeMessage(std::nullopt); });
    // The tooltip comes from Qt's own translation context, not from the application's texts.
    QToolButton* close = headerButton(QStringLiteral("supportChatClose"), HeaderIcon::close,
                                      QCoreApplication::translate("QPlatformTheme", "Close"), this);
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->addWidget(title, 1);
    header->addWidget(keyboard_);
    header->addWidget(close);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1; border: none;")
                               .arg(shell::themeColors().outlineVariant.name()));

    body_ = new QStackedWidget(this);
    auto* loading = new QWidget(body_);
    auto* loadingLayout = new QVBoxLayout(loading);
    auto* spinner = new AdminSpinner(40, loading);
    spinner->setObjectName(QStringLiteral("supportChatSpinner"));
    loadingLayout->addStretch(1);
    loadingLayout->addWidget(spinner, 0, Qt::AlignCenter);
    loadingLayout->addStretch(1);
    // This must stay the first widget added, because setState() selects the loading body by index
    // 0.
    body_->addWidget(loading);

    // Its layout stays empty until start() puts the page's view into it.
    readyHolder_ = new QWidget(body_);
    auto* readyLayout = new QVBoxLayout(readyHolder_);
    readyLayout->setContentsMargins(0, 0, 0, 0);
    body_->addWidget(readyHolder_);

    failedPage_ = new QWidget(body_);
    auto* failedLayout = new QVBoxLayout(failedPage_);
    failedLayout->addStretch(1);
    failedLayout->addWidget(shell::makeLabel(
        texts.supportChatLoadFailed(), QStringLiteral("supportChatFailedText"), failedPage_,
        {.font = shell::themeFont(16), .alignment = Qt::AlignCenter, .wrap = true}));
    auto* retry = new QPushButton(texts.supportChatRetry(), failedPage_);
    retry->setObjectName(QStringLiteral("supportChatRetry"));
    shell::setButtonKind(retry, shell::ButtonKind::filled);
    connect(retry, &QPushButton::clicked, this, &SupportChatDialog::retry);
    failedLayout->addSpacing(16);
    failedLayout->addWidget(retry, 0, Qt::AlignCenter);
    failedLayout->addStretch(1);
    body_->addWidget(failedPage_);

    noRuntimePage_ = new QWidget(body_);
    auto* noRuntimeLayout = new QVBoxLayout(noRuntimePage_);
    noRuntimeLayout->addStretch(1);
    noRuntimeLayout->addWidget(shell::makeLabel(
        texts.supportChatNoRuntime(), QStringLiteral("supportChatNoRuntimeText"), noRuntimePage_,
        {.font = shell::themeFont(16), .alignment = Qt::AlignCenter, .wrap = true}));
    noRuntimeLayout->addStretch(1);
    body_->addWidget(noRuntimePage_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    layout->setSpacing(12);
    layout->addLayout(header);
    layout->addWidget(divider);
    layout->addWidget(body_, 1);
    // This comes last because setState() uses the body, its pages and the keyboard button, which
    // must all exist by then.
    setState(SupportChatState::loading);
}

SupportChatDialog::~SupportChatDialog() {
    release();
}

// The order matters. Disconnecting first keeps a page being torn down from calling back into the
// dialog. Closing the lifetime before the page goes means that a typeMessage() still waiting on a
// script finds its ticket expired when it resumes, and leaves without touching members.
void SupportChatDialog::release() {
    // The page's subscriptions first, then the view.
    for (const QMetaObject::Connection& subscription : subscriptions_) {
        QObject::disconnect(subscription);
    }
    subscriptions_.clear();
    lifetime_.close();
    page_.reset();
}

void SupportChatDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Hiding and showing the dialog again must not create a second page; later attempts go through
    // retry().
    if (!started_) {
        started_ = true;
        start();
    }
}

void SupportChatDialog::setState(SupportChatState state) {
    state_ = state;
    switch (state) {
    case SupportChatState::loading:
        body_->setCurrentIndex(0);
        break;
    case SupportChatState::ready:
        body_->setCurrentWidget(readyHolder_);
        break;
    case SupportChatState::failed:
        body_->setCurrentWidget(failedPage_);
        break;
    case SupportChatState::noRuntime:
        body_->setCurrentWidget(noRuntimePage_);
        break;
    }
    // Listeners are told last, so they already see the new state, body and button.
    keyboard_->setVisible(state == SupportChatState::ready);
    Q_EMIT stateChanged(state);
}

void SupportChatDialog::start() {
    setState(SupportChatState::loading);
    // A supplied function replaces the real lookup entirely, even when it returns none.
    const std::optional<QString> version =
        environment_.runtimeVersion ? environment_.runtimeVersion() : supportChatRuntimeVersion();
    if (!version) {
        setState(SupportChatState::noRuntime);
        return;
    }
    try {
        // If creation throws, page_ stays null, and that is how retry() knows it must run the
        // whole start again.
        page_ = createSupportChatPage(environment_.storageFolder);
        subscriptions_.push_back(
            connect(page_.get(), &SupportChatPage::loadFailed, this, [this](const QString&) {
                // A failure reported while the dialog is hidden leaves the state as it is.
                if (isVisible()) {
                    setState(SupportChatState::failed);
                }
            }));
        subscriptions_.push_back(connect(page_.get(), &SupportChatPage::pageMessage, this,
                                         &SupportChatDialog::onPageMessage));
        // The layout makes the holder the view's parent widget, yet the page still deletes the
        // view, which then removes itself from the holder.
        readyHolder_->layout()->addWidget(page_->view());
        page_->setBackground(Qt::white);
        loadPage();
    } catch (const std::exception& error) {
        qDebug().noquote() << QStringLiteral("Support chat failed to start: ") +
                                  QString::fromUtf8(error.what());
        setState(SupportChatState::failed);
    }
}

// Ready means that the load was requested, not that it finished: the view is shown at once, and a
// later loadFailed switches to the failure text.
void SupportChatDialog::loadPage() {
    page_->load(address_);
    setState(SupportChatState::ready);
}

void SupportChatDialog::retry() {
    setState(SupportChatState::loading);
    // An existing page is only loaded again, which keeps its view and subscriptions; start() would
    // add both a second time.
    if (page_) {
        loadPage();
        return;
    }
    start();
}

void SupportChatDialog::onPageMessage(const QString& message) {
    // With exceptions turned off, malformed text parses to a discarded value, which is not an
    // object and is ignored below. The contains() test must precede the lookup, since indexing a
    // const object by a missing key is undefined.
    const nlohmann::json parsed = nlohmann::json::parse(message.toStdString(), nullptr, false);
    if (!parsed.is_object() || !parsed.contains("type") || parsed["type"] != "keyboard") {
        return;
    }
    // A missing or non-string "text" leaves this empty, so {"type":"keyboard","text":5} opens an
    // empty keyboard rather than having typeMessage() query the page.
    QString text;
    if (const auto found = parsed.find("text"); found != parsed.end() && found->is_string()) {
        text = QString::fromStdString(found->get<std::string>());
    }
    QCoro::Task<> typing = typeMessage(text);
}

QCoro::Task<> SupportChatDialog::typeMessage(std::optional<QString> startText) {
    if (state_ != SupportChatState::ready || typing_ || !page_) {
        co_return;
    }
    // Set before the first wait, so a second request arriving meanwhile returns at the guard
    // above.
    typing_ = true;
    const support::TaskTicket alive = lifetime_.current();
    try {
        QString text;
        if (startText) {
            text = *startText;
        } else {
            // If the page has not defined mivoSupportChat, the optional chaining gives undefined
            // instead of a script error, and the keyboard opens empty.
            auto reading = page_->runScript(QStringLiteral("window.mivoSupportChat?.text()"));
            const QVariant current = co_await reading;
            if (!alive) {
                co_return;
            }
            text = current.isValid() && !current.isNull() ? current.toString() : QString();
        }
        auto typing = shell::showBoothKeyboard(
            this, {environment_.strings, environment_.timers, environment_.clock}, text, true,
            environment_.strings.supportChatMessageTitle());
        const std::optional<QString> typed = co_await typing;
        // No value means nothing was confirmed, and the page's text stays untouched; an empty
        // string is still a value and is written. The flag may be cleared only while the dialog
        // lives.
        if (!alive || !typed || !page_) {
            if (alive) {
                typing_ = false;
            }
            co_return;
        }
        auto writing = page_->runScript(QStringLiteral("window.mivoSupportChat?.insertText(") +
                                        scriptString(*typed) + QStringLiteral(")"));
        // Waiting here keeps typing_ set until the script has answered, so the next request cannot
        // read the text in between.
        co_await writing;
    } catch (const std::exception& error) {
        qDebug().noquote() << QStringLiteral("Support chat keyboard failed: ") +
                                  QString::fromUtf8(error.what());
    }
    if (alive) {
        typing_ = false;
    }
}

QCoro::Task<> showSupportChatDialog(QWidget* context, SupportChatEnvironment environment) {
    // The address is taken first because the environment is moved into the dialog on the next
    // line. Its strings, timers and clock are references and must outlive the dialog.
    const QUrl address = supportChatAddress(environment.publicSiteUrl, environment.language);
    auto* dialog = new SupportChatDialog(address, std::move(environment), context);
    // Closing deletes the dialog, and its destructor releases the page, so the pointer must not be
    // used after the wait.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QCoro::Task<int> shown = shell::showDialog(dialog);
    co_await shown;
}

} // namespace mivo::admin
