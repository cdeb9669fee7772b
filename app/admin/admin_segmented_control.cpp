/*
 * Draws a row of checkable push buttons as one joined bar and leaves the shown choice to the host.
 * A click arrives through the exclusive button group as the segment's index, is undone on screen
 * and then reported; the highlight moves when the host calls setChosen. The callback and setChosen
 * share one numbering, the position in the segment list, and chosen_ holds the index to show.
 */
#include "app/admin/admin_segmented_control.h"

#include "app/shell/theme.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>

namespace mivo::admin {

QColor chosenSegmentColour() {
    // The brand red taken a third of the way to its deep container text: at least 3:1 against
    // every surface a segment sits on (the page, the dialogs, the cards), where the tonal rose
    // of the buttons was hardly apart from a card.
    const shell::ThemeColors& colours = shell::themeColors();
    const QColor from = colours.primary;
    const QColor to = colours.onPrimaryContainer;
    // Each channel moves 35% of the way: one going from 0.80 to 0.20 ends at 0.80 - 0.60 * 0.35 =
    // 0.59.
    constexpr qreal share = 0.35;
    return QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * share,
                            from.greenF() + (to.greenF() - from.greenF()) * share,
                            from.blueF() + (to.blueF() - from.blueF()) * share);
}

AdminSegmentedControl::AdminSegmentedControl(const QString& key,
                                             const std::vector<Segment>& segments, int chosen,
                                             std::function<void(int index)> onChosen,
                                             QWidget* parent)
    : QWidget(parent), group_(new QButtonGroup(this)), chosen_(chosen) {
    setObjectName(key);
    const shell::ThemeColors& colours = shell::themeColors();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    group_->setExclusive(true);
    for (int i = 0; i < int(segments.size()); ++i) {
        auto* segment = new QPushButton(segments[size_t(i)].label, this);
        segment->setObjectName(key + QLatin1Char(':') + segments[size_t(i)].name);
        segment->setCheckable(true);
        segment->setMinimumHeight(48);
        segment->setEnabled(bool(onChosen));
        segment->setFont(shell::themeFont(15, QFont::Bold));
        const bool first = i == 0;
        const bool last = i + 1 == int(segments.size());
        // Later segments drop their left border, so that neighbours share one 1px line. A lone
        // segment is both first and last and is rounded at both ends. The checked rule follows the
        // disabled one, so the choice keeps its colours when read-only.
        segment->setStyleSheet(
            QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %2;"
                           " border-left-width: %3px; padding: 0 18px;"
                           " border-top-left-radius: %4px; border-bottom-left-radius: %4px;"
                           " border-top-right-radius: %5px; border-bottom-right-radius: %5px; }"
                           " QPushButton:disabled { color: %8; }"
                           " QPushButton:checked { background: %6; color: %7; }")
                .arg(colours.onSurface.name(), colours.outline.name())
                .arg(first ? 1 : 0)
                .arg(first ? 24 : 0)
                .arg(last ? 24 : 0)
                .arg(chosenSegmentColour().name(), colours.onPrimary.name(),
                     colours.onSurfaceVariant.name()));
        group_->addButton(segment, i);
        row->addWidget(segment);
    }
    row->addStretch(1);
    setChosen(chosen);
    if (onChosen) {
        // Qt has already checked the clicked button here: with 1 shown and 2 clicked, the group
        // goes back to 1 and the host hears 2.
        connect(group_, &QButtonGroup::idClicked, this, [this, onChosen](int index) {
            const int shown = chosen_;
            // The host decides: the shown choice stays until it passes its new value.
            setChosen(shown);
            if (index != shown) {
                onChosen(index);
            }
        });
    }
}

// Checking a button unchecks the previous one through the group and emits no click, so a call from
// the host does not come back to onChosen.
void AdminSegmentedControl::setChosen(int index) {
    chosen_ = index;
    if (QAbstractButton* segment = group_->button(index)) {
        segment->setChecked(true);
    }
}

} // namespace mivo::admin
