/*
 * Flows items into rows. One routine, arrange(), both measures and places, so the height reported
 * for a width matches the rows that setGeometry() later makes at that width.
 */
#include "app/admin/admin_wrap_layout.h"

#include <QWidget>
#include <algorithm>

namespace mivo::admin {

AdminWrapLayout::AdminWrapLayout(int horizontalGap, int verticalGap, QWidget* parent)
    : QLayout(parent), horizontalGap_(horizontalGap), verticalGap_(verticalGap) {
    setContentsMargins(0, 0, 0, 0);
}

// A QLayout subclass has to delete its own items; takeAt(0) gives null once the list is empty,
// which ends the loop.
AdminWrapLayout::~AdminWrapLayout() {
    while (QLayoutItem* item = takeAt(0)) {
        delete item;
    }
}

void AdminWrapLayout::addItem(QLayoutItem* item) {
    items_.append(item);
}

QLayoutItem* AdminWrapLayout::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* AdminWrapLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

int AdminWrapLayout::heightForWidth(int width) const {
    return arrange(QRect(0, 0, width, 0), false);
}

QSize AdminWrapLayout::minimumSize() const {
    // The widest single item: anything narrower could not show it.
    QSize size;
    for (const QLayoutItem* item : items_) {
        size = size.expandedTo(item->minimumSize());
    }
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize AdminWrapLayout::sizeHint() const {
    return minimumSize();
}

void AdminWrapLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int AdminWrapLayout::arrange(const QRect& rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x();
    int y = area.y();
    int rowHeight = 0;
    for (QLayoutItem* item : items_) {
        // A hidden widget's item counts as empty and takes neither room nor a gap.
        if (item->isEmpty()) {
            continue;
        }
        const QSize hint = item->sizeHint();
        // QRect's right() is x + width - 1, hence the + 1. In a width of 100, an item at 58 that
        // is 42 wide just fits; at 43 it wraps. The first item of a row stays even when too wide,
        // or it would leave an empty row above.
        if (x > area.x() && x + hint.width() > area.right() + 1) {
            x = area.x();
            y += rowHeight + verticalGap_;
            rowHeight = 0;
        }
        if (apply) {
            item->setGeometry(QRect(QPoint(x, y), hint));
        }
        x += hint.width() + horizontalGap_;
        rowHeight = std::max(rowHeight, hint.height());
    }
    const QMargins margins = contentsMargins();
    return y + rowHeight - rect.y() + margins.bottom();
}

} // namespace mivo::admin
