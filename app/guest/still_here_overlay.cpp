/*
 * Builds the countdown dialog once and afterwards changes just the digits and the card's width.
 * The owner feeds the remaining time through setSeconds and listens for stayRequested; no timer
 * runs in here, and the dialog does not close itself when the button is pressed.
 */
#include "app/guest/still_here_overlay.h"

#include "app/l10n/app_localizations.h"
#include "app/shell/theme.h"
#include "app/shell/themed_widgets.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace mivo::guest {

namespace {

constexpr int kOverlayTitlePixels = 30;
constexpr int kSubtitlePixels = 20;
// Read from a step or two away.
constexpr int kSecondsPixels = 96;

} // namespace

// The texts are read during construction and the strings are not kept, so a later change of
// language does not reach an open overlay.
StillHereOverlay::StillHereOverlay(int seconds, const l10n::AppLocalizations& strings,
                                   QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("stillHereOverlay"));
    setModal(true);
    // The barrier's label: what a screen reader says of the darkened window.
    setAccessibleName(strings.guestStillHereTitle());
    setWindowTitle(strings.guestStillHereTitle());
    // Starts from the dialog's own palette and replaces one role, leaving the other colours as the
    // theme has them.
    QPalette shade = palette();
    shade.setColor(QPalette::Window, QColor(0, 0, 0, kShadeAlpha));
    setPalette(shade);

    const shell::ThemeColors& colors = shell::themeColors();
    auto* card = new QFrame(this);
    card_ = card;
    card->setObjectName(QStringLiteral("stillHereCard"));
    // The selector names the card, so the background and the rounded corners do not spread to the
    // labels, which are frames too.
    card->setStyleSheet(
        QStringLiteral("QFrame#stillHereCard { background: %1; border-radius: 28px; }")
            .arg(colors.surfaceContainerHigh.name()));

    auto* title =
        shell::makeLabel(strings.guestStillHereTitle(), QStringLiteral("stillHereTitle"), card,
                         {.font = shell::themeFont(kOverlayTitlePixels, QFont::Bold),
                          .alignment = Qt::AlignCenter,
                          .wrap = true});
    auto* subtitle = shell::makeLabel(
        strings.guestStillHereSubtitle(), QStringLiteral("stillHereSubtitle"), card,
        {.font = shell::themeFont(kSubtitlePixels), .alignment = Qt::AlignCenter, .wrap = true});
    seconds_ = shell::makeLabel(QString::number(seconds), QStringLiteral("stillHereSeconds"), card,
                                {.font = shell::themeFont(kSecondsPixels, QFont::Bold),
                                 .alignment = Qt::AlignCenter,
                                 .wrap = true});
    // The digits' colour is set on a copy of the label's palette for the same reason: the rest of
    // it stays.
    QPalette digits = seconds_->palette();
    digits.setColor(QPalette::WindowText, colors.primary);
    seconds_->setPalette(digits);

    stay_ = new QPushButton(strings.guestStillHereAction(), card);
    stay_->setObjectName(QStringLiteral("stillHereAction"));
    shell::setButtonKind(stay_, shell::ButtonKind::filled);
    // The click is passed on as a signal, leaving the decision about what more time means to the
    // owner.
    connect(stay_, &QPushButton::clicked, this, &StillHereOverlay::stayRequested);

    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(36, 32, 36, 32);
    column->setSpacing(16);
    column->addWidget(title);
    column->addWidget(subtitle);
    column->addWidget(seconds_);
    column->addWidget(stay_);

    // Equal stretches above and below keep the card in the vertical middle at any window height.
    auto* centre = new QVBoxLayout(this);
    centre->setContentsMargins(24, 24, 24, 24);
    centre->addStretch(1);
    centre->addWidget(card, 0, Qt::AlignHCenter);
    centre->addStretch(1);
}

// Shows the number as given, without a lower limit, so the caller decides where the countdown
// ends.
void StillHereOverlay::setSeconds(int seconds) {
    seconds_->setText(QString::number(seconds));
}

// The 48 are the layout's margins of 24 on each side. A window 1920 wide gives a card of 560, one
// of 500 gives 452, and below 48 the width stops at 0 instead of turning negative. From 608 on the
// card keeps its full width.
void StillHereOverlay::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // As wide as the card may be, and a margin narrower on a small window.
    card_->setFixedWidth(std::min(kMaxCardWidth, std::max(0, width() - 48)));
}

} // namespace mivo::guest
