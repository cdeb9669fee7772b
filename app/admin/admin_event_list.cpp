/*
 * Shows the admin's events as a grid of tiles, or a loading or empty placeholder in its place.
 * State changes and resizes both end in one rebuild step, which condenses what would be drawn into
 * a string key and replaces the single child view only when that key differs from the last one.
 * Tiles act by calling back into the shared console state, whose change signal then brings control
 * round to the rebuild again.
 */
#include "app/admin/admin_event_list.h"

#include "app/admin/admin_console_state.h"
#include "app/admin/admin_pieces.h"
#include "app/admin/event_list_tile.h"
#include "app/l10n/app_localizations.h"

#include <QGridLayout>
#include <QVBoxLayout>

namespace mivo::admin {

AdminEventList::AdminEventList(AdminConsoleState& state, QWidget* parent)
    : QWidget(parent), state_(state) {
    setObjectName(QStringLiteral("adminEventList"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The trailing stretch takes up spare height, so the view inserted before it at index 0 stays
    // at the top.
    column->addStretch(1);
    connect(&state_, &AdminConsoleState::changed, this, &AdminEventList::rebuild);
    rebuild();
}

void AdminEventList::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Cheap for most drag steps: the key holds the column count, so the tiles are kept until that
    // count changes.
    rebuild();
}

QString AdminEventList::shownKey() const {
    const std::optional<storage::BoothAdminSnapshot>& snapshot = state_.snapshot();
    if (!state_.loadedOnce() || !snapshot) {
        return QStringLiteral("loading");
    }
    if (snapshot->events.empty()) {
        return QStringLiteral("empty");
    }
    const l10n::AppLocalizations& texts = state_.texts();
    // Whatever a tile displays or enables must feed this key, or a change to it would leave stale
    // tiles on screen. The address of the texts object stands in for the language.
    QStringList parts{QString::number(quintptr(&texts)), QString::number(columns()),
                      state_.busy() ? QStringLiteral("busy") : QString(),
                      state_.openingEventId().value_or(QString()),
                      snapshot->currentEvent ? snapshot->currentEvent->id : QString()};
    for (const storage::BoothEventConfig& event : snapshot->events) {
        parts << event.id << event.name << eventSummary(event, texts);
    }
    // Joining with a control character keeps neighbouring fields apart, so "ab","c" and "a","bc"
    // give different keys.
    return parts.join(QChar(0x1f));
}

void AdminEventList::rebuild() {
    const QString key = shownKey();
    if (key == shownKey_ && shown_) {
        return;
    }
    shownKey_ = key;
    // The old view may be the sender of the tap that led here: it goes once the tap is over.
    if (shown_) {
        layout()->removeWidget(shown_);
        // Deletion waits for the event loop, so hiding keeps the old view from showing beside its
        // replacement.
        shown_->hide();
        shown_->deleteLater();
    }
    const l10n::AppLocalizations& texts = state_.texts();
    if (key == QStringLiteral("loading")) {
        shown_ = adminLoadingState(texts.adminLoadingEvents());
    } else if (key == QStringLiteral("empty")) {
        shown_ = emptyAdminState(texts.adminNoEventsTitle(), texts.adminNoEventsText());
    } else {
        shown_ = buildGrid();
    }
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, shown_);
}

QWidget* AdminEventList::buildGrid() {
    // Dereferencing is valid because rebuild() gets here only when shownKey() found a snapshot.
    const storage::BoothAdminSnapshot& snapshot = *state_.snapshot();
    const l10n::AppLocalizations& texts = state_.texts();
    const std::optional<QString>& opening = state_.openingEventId();
    const QString currentId = snapshot.currentEvent ? snapshot.currentEvent->id : QString();
    const int columnCount = columns();
    auto* grid = new QWidget;
    grid->setObjectName(QStringLiteral("adminEventGrid"));
    grid->setProperty("columns", columnCount);
    auto* cells = new QGridLayout(grid);
    cells->setContentsMargins(0, 0, 0, 0);
    cells->setHorizontalSpacing(18);
    cells->setVerticalSpacing(14);
    for (int c = 0; c < columnCount; ++c) {
        cells->setColumnStretch(c, 1);
    }
    AdminConsoleState* state = &state_;
    int index = 0;
    for (const storage::BoothEventConfig& event : snapshot.events) {
        const bool isOpening = opening && *opening == event.id;
        std::function<void()> onOpen;
        if (!state_.busy() && !isOpening) {
            // Captures the state pointer and a copied id, not the tile or this list, since the
            // resulting change may replace the grid while the task is running.
            onOpen = [state, id = event.id] { QCoro::Task<> opening = state->selectEvent(id); };
        }
        std::function<void()> onDuplicate;
        if (!state_.busy()) {
            onDuplicate = [state, event] {
                QCoro::Task<> duplicating = state->duplicateEvent(event);
            };
        }
        auto* tile = new EventListTile(event, event.id == currentId, isOpening, std::move(onOpen),
                                       std::move(onDuplicate), texts, grid);
        // Fills row by row: with 3 columns, index 4 lands in row 1, column 1.
        cells->addWidget(tile, index / columnCount, index % columnCount);
        ++index;
    }
    return grid;
}

} // namespace mivo::admin
