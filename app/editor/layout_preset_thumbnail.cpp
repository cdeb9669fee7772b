/*
 * Paints a preset's cells by asking for them at the page's own size and scaling them to fill the
 * widget, each axis by its own factor.
 */
#include "app/editor/layout_preset_thumbnail.h"

#include <QPainter>

namespace mivo::editor {
namespace {

const QColor kInk = QColor(0, 0, 0, 97); // black at 38 %
const QColor kCell = QColor(0xB9, 0xD2, 0xF4);

} // namespace

LayoutPresetThumbnail::LayoutPresetThumbnail(design::LayoutPreset preset, QSizeF pageSize,
                                             QWidget* parent)
    : QWidget(parent), preset_(std::move(preset)), pageSize_(pageSize) {}

void LayoutPresetThumbnail::setPreset(design::LayoutPreset preset, QSizeF pageSize) {
    // Presets count as equal when their ids match; their cells are not compared.
    if (preset.id == preset_.id && pageSize == pageSize_) {
        return;
    }
    preset_ = std::move(preset);
    pageSize_ = pageSize;
    update();
}

void LayoutPresetThumbnail::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QPen hairline(kInk);
    // Width 0 makes the pen cosmetic: one device pixel wide whatever the transform.
    hairline.setWidth(0);
    painter.setPen(hairline);
    painter.drawRect(QRectF(rect()).adjusted(0, 0, -1, -1));
    // Without a real page size there is nothing to divide by, and only the outline stays.
    if (pageSize_.width() <= 0 || pageSize_.height() <= 0) {
        return;
    }
    // For a page of 1800 by 1200 in a widget of 72 by 48 both factors are 0.04: a cell 900 wide
    // becomes 36 px, and 34 after the inset.
    const double sx = width() / pageSize_.width();
    const double sy = height() / pageSize_.height();
    for (const design::LayoutCell& cell : preset_.cells(pageSize_.width(), pageSize_.height())) {
        const QRectF scaled(cell.rect.left * sx, cell.rect.top * sy, cell.rect.width() * sx,
                            cell.rect.height() * sy);
        const QRectF inset = scaled.adjusted(1, 1, -1, -1);
        painter.fillRect(inset, kCell);
        painter.drawRect(inset);
    }
}

} // namespace mivo::editor
