/*
 * Places items in lines that wrap, using one pass for both measuring and placing, so the height
 * reported for a width agrees with the geometry applied later. heightForWidth() and setGeometry()
 * both go through arrange(), differing only in whether it moves the items. The layout owns what is
 * in items_ until takeAt() hands an item back.
 */
#include "app/editor/editor_flow_layout.h"

#include <QWidget>
#include <algorithm>

namespace mivo::editor {

EditorFlowLayout::EditorFlowLayout(int spacing, QWidget* parent) : QLayout(parent) {
    setSpacing(spacing);
    setContentsMargins(0, 0, 0, 0);
}

EditorFlowLayout::~EditorFlowLayout() {
    for (QLayoutItem* item : items_) {
        delete item;
    }
}

void EditorFlowLayout::addItem(QLayoutItem* item) {
    items_.push_back(item);
}

int EditorFlowLayout::count() const {
    return int(items_.size());
}

QLayoutItem* EditorFlowLayout::itemAt(int index) const {
    return index >= 0 && index < count() ? items_[std::size_t(index)] : nullptr;
}

QLayoutItem* EditorFlowLayout::takeAt(int index) {
    if (index < 0 || index >= count()) {
        return nullptr;
    }
    // Ownership passes to the caller here: once erased, the item is out of the destructor's reach.
    QLayoutItem* item = items_[std::size_t(index)];
    items_.erase(items_.begin() + index);
    return item;
}

Qt::Orientations EditorFlowLayout::expandingDirections() const {
    return {};
}

bool EditorFlowLayout::hasHeightForWidth() const {
    return true;
}

int EditorFlowLayout::heightForWidth(int width) const {
    return arrange(QRect(0, 0, width, 0), false);
}

QSize EditorFlowLayout::minimumSize() const {
    // Lines can shrink to one item each, so the largest single item sets the minimum.
    QSize size;
    for (const QLayoutItem* item : items_) {
        size = size.expandedTo(item->minimumSize());
    }
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize EditorFlowLayout::sizeHint() const {
    // On one line when there is room.
    int width = 0;
    int height = 0;
    for (const QLayoutItem* item : items_) {
        if (item->isEmpty()) {
            continue;
        }
        width += (width > 0 ? spacing() : 0) + item->sizeHint().width();
        height = std::max(height, item->sizeHint().height());
    }
    return QSize(width, height);
}

void EditorFlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int EditorFlowLayout::arrange(const QRect& rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x();
    int y = area.y();
    int lineHeight = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) {
            continue;
        }
        const QSize size = item->sizeHint();
        // right() is x + width - 1, hence the + 1: in an area 100 wide with spacing 10, two items
        // of 45 fit exactly (55 + 45 = 100). An item wider than the area stays on its line if it
        // comes first there.
        if (x > area.x() && x + size.width() > area.right() + 1) {
            x = area.x();
            y += lineHeight + spacing();
            lineHeight = 0;
        }
        if (apply) {
            item->setGeometry(QRect(QPoint(x, y), size));
        }
        x += size.width() + spacing();
        lineHeight = std::max(lineHeight, size.height());
    }
    // y already includes the top margin, so only the bottom one is added.
    return y + lineHeight - rect.y() + contentsMargins().bottom();
}

} // namespace mivo::editor
