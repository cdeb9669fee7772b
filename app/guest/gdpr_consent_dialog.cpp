/*
 * Builds the consent dialog and turns the guest's answer, or their silence, into a dialog result.
 * The constructor lays out the title, the scrolling text and the two buttons, then starts a
 * one-shot timer. Both buttons and the timer end in done(), which drops the timer before QDialog
 * closes. The text area's size follows the parent's window and is worked out at construction and
 * again at each show.
 */
#include "app/guest/gdpr_consent_dialog.h"

#include "app/l10n/app_localizations.h"
#include "app/shell/theme.h"
#include "app/support/timer_factory.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

namespace mivo::guest {

namespace {

constexpr int kConsentTitlePixels = 24;
// The theme's medium title style.
constexpr int kTextPixels = 16;
// The text area takes 60 % of the window's width within these bounds: a 1000 px window gives 600,
// a 1920 px window gives 1152 cut to 900, and a 500 px window gives 300 raised to 320.
constexpr double kAreaWidthShare = 0.6;
constexpr int kAreaMinWidth = 320;
constexpr int kAreaMaxWidth = 900;
constexpr QSize kDeclineMinimum{180, 64};
constexpr QSize kAcceptMinimum{220, 64};

// The theme's pill keeps its look; only its least size grows (the theme's own minimum is a style
// sheet rule, which a plain minimum size would not overrule).
void setMinimumButtonSize(QPushButton* button, QSize size) {
    button->setMinimumSize(size);
    // A style sheet's min-width counts the contents without padding and border, so 48 is taken off
    // the width: 180 x 64 becomes min-width 132px and min-height 64px.
    button->setStyleSheet(QStringLiteral("QPushButton { min-width: %1px; min-height: %2px; }")
                              .arg(size.width() - 48)
                              .arg(size.height()));
}

} // namespace

GdprConsentDialog::GdprConsentDialog(const QString& consentText, std::chrono::milliseconds timeout,
                                     support::TimerFactory& timers,
                                     const l10n::AppLocalizations& strings, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("gdpr-consent-dialog"));
    setModal(true);
    setWindowTitle(strings.guestGdprTitle());

    auto* title = new QLabel(strings.guestGdprTitle(), this);
    title->setObjectName(QStringLiteral("title"));
    title->setFont(shell::themeFont(kConsentTitlePixels));
    title->setWordWrap(true);

    // Made without a parent: the scroll area takes ownership in setWidget().
    auto* text = new QLabel(consentText.trimmed());
    text->setObjectName(QStringLiteral("consent-text"));
    text->setFont(shell::themeFont(kTextPixels, QFont::Medium));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text->setContentsMargins(0, 0, 12, 0);
    area_ = new QScrollArea(this);
    area_->setObjectName(QStringLiteral("consent-area"));
    area_->setWidget(text);
    area_->setWidgetResizable(true);
    area_->setFrameShape(QFrame::NoFrame);
    area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area_->setAutoFillBackground(false);
    area_->viewport()->setAutoFillBackground(false);
    text->setAutoFillBackground(false);

    auto* decline = new QPushButton(strings.guestGdprDecline(), this);
    decline->setObjectName(QStringLiteral("gdpr-decline"));
    shell::setButtonKind(decline, shell::ButtonKind::outlined);
    setMinimumButtonSize(decline, kDeclineMinimum);
    connect(decline, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });

    auto* accept = new QPushButton(strings.guestGdprAccept(), this);
    accept->setObjectName(QStringLiteral("gdpr-accept"));
    accept->setDefault(true);
    shell::setButtonKind(accept, shell::ButtonKind::filled);
    setMinimumButtonSize(accept, kAcceptMinimum);
    connect(accept, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });

    auto* actions = new QHBoxLayout;
    actions->setSpacing(16);
    actions->addStretch();
    actions->addWidget(decline);
    actions->addWidget(accept);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 24, 28, 24);
    layout->setSpacing(20);
    layout->addWidget(title);
    layout->addWidget(area_);
    layout->addLayout(actions);
    sizeTextArea();

    // Started once: a guest who walks away leaves the booth free for the next one.
    timeout_ = timers.startOnce(timeout, [this] { done(QDialog::Rejected); });
}

GdprConsentDialog::~GdprConsentDialog() = default;

// QDialog sends Escape and the window's close request through reject(), so the empty body keeps
// the dialog open. Code that means to close it has to call done().
void GdprConsentDialog::reject() {}

void GdprConsentDialog::done(int result) {
    // Dropped before closing, so that a time-out cannot call done() again after the guest has
    // answered.
    timeout_.reset();
    QDialog::done(result);
}

void GdprConsentDialog::showEvent(QShowEvent* event) {
    // The window may have changed size since construction.
    sizeTextArea();
    QDialog::showEvent(event);
}

void GdprConsentDialog::sizeTextArea() {
    // Without a parent the screen's free area stands in for the window.
    const QWidget* window = parentWidget() ? parentWidget()->window() : nullptr;
    const QSize size = window ? window->size() : screen()->availableSize();
    const int width =
        std::clamp(static_cast<int>(size.width() * kAreaWidthShare), kAreaMinWidth, kAreaMaxWidth);
    area_->setFixedSize(width, size.height() / 2);
}

} // namespace mivo::guest
