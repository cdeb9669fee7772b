/*
 * Builds one row of the event list: the name and a settings summary on the left, Duplicate and
 * Open on the right. The constructor does all the set-up and there is no way to update a tile, so
 * a changed state needs a new one. The stored onOpen_ is the one switch for opening: when it is
 * empty, the pointing hand, the Open button and the click on the row are all off together.
 */
#include "app/admin/event_list_tile.h"

#include "app/admin/admin_pieces.h"
#include "app/l10n/app_localizations.h"
#include "app/shell/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace mivo::admin {

QString eventSummary(const storage::BoothEventConfig& event, const l10n::AppLocalizations& texts) {
    const auto word = [](bool on) { return on ? QStringLiteral("on") : QStringLiteral("off"); };
    // The values go in by position, so their order must match the parameters of the message.
    return texts.hwEventSummary(event.countdownSeconds, event.autoPrintCopies,
                                event.manualPrintDefaultCopies, event.manualPrintMaxCopies,
                                word(event.printEnabled), word(event.qrEnabled));
}

// While the event is opening the callback is dropped, so further clicks can't start a second
// opening. Being current has no such effect: it changes the colour and the label, and a current
// event can still be opened again.
EventListTile::EventListTile(const storage::BoothEventConfig& event, bool current, bool opening,
                             std::function<void()> onOpen, std::function<void()> onDuplicate,
                             const l10n::AppLocalizations& texts, QWidget* parent)
    : QFrame(parent), onOpen_(opening ? std::function<void()>() : std::move(onOpen)) {
    const shell::ThemeColors& colours = shell::themeColors();
    setObjectName(QStringLiteral("eventListTile_") + event.id);
    setProperty("current", current);
    // The style sheet below selects on this property. QLabel is itself a QFrame, so a plain QFrame
    // rule would also paint the tile's background and corners on the two labels.
    setProperty("eventTile", true);
    setStyleSheet(
        QStringLiteral("QFrame[eventTile=\"true\"] { background: %1; border-radius: 22px; }")
            .arg(current ? colours.primaryContainer.name()
                         : colours.surfaceContainerHighest.name()));
    setCursor(onOpen_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(22, 16, 16, 16);
    row->setSpacing(12);
    auto* words = new QVBoxLayout;
    words->setSpacing(4);
    auto* title = new QLabel(event.name, this);
    title->setObjectName(QStringLiteral("eventListTileTitle"));
    title->setFont(shell::themeFont(19, QFont::Bold));
    words->addWidget(title);
    auto* summary = new QLabel(eventSummary(event, texts), this);
    summary->setObjectName(QStringLiteral("eventListTileSummary"));
    summary->setFont(shell::themeFont(14));
    summary->setWordWrap(true);
    words->addWidget(summary);
    // The stretch gives the text the width that the buttons leave over.
    row->addLayout(words, 1);

    auto* duplicate = new QPushButton(adminIconGlyph(AdminIcon::copy) + QStringLiteral("  ") +
                                          texts.adminDuplicateAction(),
                                      this);
    duplicate->setObjectName(QStringLiteral("eventListTileDuplicate"));
    shell::setButtonKind(duplicate, shell::ButtonKind::outlined);
    duplicate->setEnabled(bool(onDuplicate));
    // The lambda keeps its own copy, since the parameter is gone once the constructor returns.
    // Calling an empty std::function throws, hence the test.
    connect(duplicate, &QPushButton::clicked, this, [onDuplicate] {
        if (onDuplicate) {
            onDuplicate();
        }
    });
    row->addWidget(duplicate);

    auto* open = new QPushButton(this);
    open->setObjectName(QStringLiteral("eventListTileOpen"));
    shell::setButtonKind(open, shell::ButtonKind::filled);
    // Keeps the button from shrinking when the spinner takes the place of its text.
    open->setMinimumWidth(120);
    open->setEnabled(bool(onOpen_));
    if (opening) {
        auto* inside = new QHBoxLayout(open);
        inside->addWidget(new AdminSpinner(20, open, colours.onPrimary), 0, Qt::AlignCenter);
    } else {
        open->setText(current ? texts.hwEventOpened() : texts.hwOpenEventAction());
    }
    connect(open, &QPushButton::clicked, this, [this] {
        if (onOpen_) {
            onOpen_();
        }
    });
    row->addWidget(open);
}

// A release counts only inside the tile, so dragging off the row before letting go cancels the
// click. Labels pass their mouse events on, which makes the text clickable too, while an enabled
// button keeps its own clicks and doesn't open the event twice.
void EventListTile::mouseReleaseEvent(QMouseEvent* event) {
    QFrame::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        onOpen_) {
        onOpen_();
    }
}

} // namespace mivo::admin
