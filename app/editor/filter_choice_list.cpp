/*
 * Builds one row per filter out of the selected ids and turns ticks and drags into new id lists.
 * Neither gesture edits the stored lists: each makes a changed copy and hands it to the callback,
 * and the rows are rebuilt once setSelected receives a different list. selected_ keeps the list as
 * given and ticked_ the ids photoFiltersFor makes of it; ticking edits a copy of the first,
 * dropping a copy of the second.
 */
#include "app/editor/filter_choice_list.h"

#include "app/design/photo_filter.h"
#include "app/editor/editor_icons.h"
#include "app/editor/filter_sample_thumbnail.h"
#include "app/l10n/editor_localizations.h"
#include "app/shell/theme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace mivo::editor {
namespace {

// The object name is a row's only record of its filter: rowIds and eventFilter cut this prefix off
// to get the id back.
const char* const kRowPrefix = "filter-choice-";

QStringList idsOf(const std::vector<design::PhotoFilter>& filters) {
    QStringList ids;
    for (const design::PhotoFilter& f : filters) {
        ids.push_back(f.id);
    }
    return ids;
}

} // namespace

FilterChoiceList::FilterChoiceList(const QString& title, QStringList selected,
                                   const l10n::EditorLocalizations& texts,
                                   std::function<void(const QStringList&)> onChanged,
                                   QWidget* parent)
    : QWidget(parent), texts_(texts), onChanged_(std::move(onChanged)) {
    setObjectName(QStringLiteral("filterChoiceList"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(4);
    auto* heading = new QLabel(title, this);
    heading->setFont(shell::themeFont(14, QFont::Bold));
    column->addWidget(heading);
    rows_ = new QVBoxLayout;
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(2);
    column->addLayout(rows_);
    setSelected(std::move(selected));
}

void FilterChoiceList::setSelected(QStringList selected) {
    // An equal list keeps the rows as they are. The second condition lets the constructor's first
    // call build them even when it passes an empty list.
    if (selected == selected_ && !rowWidgets_.isEmpty()) {
        return;
    }
    selected_ = std::move(selected);
    rebuild();
}

void FilterChoiceList::rebuild() {
    // A change callback may lead here from a signal of a row's own check box or an event of its
    // handle, so the rows must outlive this call. Hiding them takes them out of view and layout
    // until the event loop deletes them.
    for (QWidget* row : rowWidgets_) {
        row->hide();
        row->deleteLater();
    }
    rowWidgets_.clear();
    ticked_ = idsOf(design::photoFiltersFor(selected_));
    // Ticked rows come first and in the order of ticked_, so row i belongs to ticked_[i] for every
    // i below its size. dropAt depends on that.
    std::vector<std::pair<design::PhotoFilter, bool>> shown;
    for (const QString& id : ticked_) {
        shown.emplace_back(*design::PhotoFilter::byId(id), true);
    }
    for (const design::PhotoFilter& f : design::PhotoFilter::catalogue()) {
        if (!selected_.contains(f.id) && !ticked_.contains(f.id)) {
            shown.emplace_back(f, false);
        }
    }
    const QColor ink = shell::themeColors().onSurfaceVariant;
    for (const auto& [filter, ticked] : shown) {
        auto* row = new QWidget(this);
        row->setObjectName(QLatin1String(kRowPrefix) + filter.id);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 2, 0, 2);
        row->setFixedHeight(36);
        line->setSpacing(0);
        auto* handle = new QLabel(row);
        handle->setObjectName(QStringLiteral("dragHandle"));
        handle->setFixedSize(32, 32);
        handle->setAlignment(Qt::AlignCenter);
        // An unticked row keeps its empty 32-pixel label, so the samples and names line up, but it
        // has no event filter and cannot be dragged.
        if (ticked) {
            handle->setPixmap(editorIcon(EditorIcon::dragHandle, ink, 20).pixmap(20, 20));
            handle->setCursor(Qt::OpenHandCursor);
            handle->installEventFilter(this);
        }
        line->addWidget(handle);
        auto* sample = new FilterSampleThumbnailWidget(filter, row);
        sample->setFixedSize(32, 24);
        line->addWidget(sample);
        line->addSpacing(10);
        auto* name = new QLabel(filter.label(texts_), row);
        name->setObjectName(QStringLiteral("filterName"));
        line->addWidget(name, 1);
        auto* box = new QCheckBox(row);
        box->setChecked(ticked);
        box->setEnabled(filter.id != QLatin1String("original"));
        const QString id = filter.id;
        // clicked fires for the user's action and not for setChecked. With [original, warm]
        // selected, ticking cool reports [original, warm, cool] and unticking warm reports
        // [original].
        connect(box, &QCheckBox::clicked, this, [this, id](bool on) {
            QStringList next = selected_;
            if (on) {
                next.push_back(id);
            } else {
                next.removeAll(id);
            }
            if (onChanged_) {
                onChanged_(next);
            }
        });
        line->addWidget(box);
        rows_->addWidget(row);
        rowWidgets_.push_back(row);
    }
}

QStringList FilterChoiceList::rowIds() const {
    QStringList ids;
    for (const QWidget* row : rowWidgets_) {
        ids.push_back(row->objectName().mid(int(qstrlen(kRowPrefix))));
    }
    return ids;
}

QWidget* FilterChoiceList::row(const QString& id) const {
    for (QWidget* row : rowWidgets_) {
        if (row->objectName() == QLatin1String(kRowPrefix) + id) {
            return row;
        }
    }
    return nullptr;
}

// A row holds a single check box, so a search by type is enough; an unknown id gives null.
QCheckBox* FilterChoiceList::checkBox(const QString& id) const {
    QWidget* r = row(id);
    return r ? r->findChild<QCheckBox*>() : nullptr;
}

QWidget* FilterChoiceList::handle(const QString& id) const {
    QWidget* r = row(id);
    return r ? r->findChild<QWidget*>(QStringLiteral("dragHandle")) : nullptr;
}

// Sees the mouse events of the ticked rows' handles. A left press remembers the row, and Qt sends
// the matching release to the same handle wherever the pointer is by then, so the release position
// is mapped into the list's coordinates.
bool FilterChoiceList::eventFilter(QObject* watched, QEvent* event) {
    auto* handle = qobject_cast<QWidget*>(watched);
    if (handle && (event->type() == QEvent::MouseButtonPress ||
                   event->type() == QEvent::MouseButtonRelease)) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QString id = handle->parentWidget()->objectName().mid(int(qstrlen(kRowPrefix)));
        if (mouse->button() == Qt::LeftButton && event->type() == QEvent::MouseButtonPress) {
            dragged_ = id;
            return true;
        }
        if (mouse->button() == Qt::LeftButton && !dragged_.isEmpty()) {
            const QString from = dragged_;
            // Cleared before the drop, so the callback runs with no drag pending.
            dragged_.clear();
            dropAt(from, handle->mapTo(this, mouse->position().toPoint()));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FilterChoiceList::dropAt(const QString& id, QPoint inList) {
    const qsizetype from = ticked_.indexOf(id);
    if (from < 0) {
        return;
    }
    // The ticked row under the drop, or the nearest end of the ticked rows.
    qsizetype to = 0;
    // The last row whose top is at or above the drop wins. Rows are 36 high and 2 apart, so with
    // tops at 40, 78 and 116 a drop at y 90 gives index 1, one at y 10 index 0 and one at y 500
    // index 2.
    for (qsizetype i = 0; i < ticked_.size(); ++i) {
        if (inList.y() >= rowWidgets_[int(i)]->geometry().top()) {
            to = i;
        }
    }
    if (to == from) {
        return;
    }
    QStringList next = ticked_;
    // The moved id ends at the target index and the ones between shift by one: moving 0 to 2 turns
    // [a, b, c] into [b, c, a].
    next.move(from, to);
    if (onChanged_) {
        onChanged_(next);
    }
}

} // namespace mivo::editor
