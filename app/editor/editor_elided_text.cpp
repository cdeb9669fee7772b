/*
 * Draws text wrapped onto a limited number of lines. The wrapping is done by lines() for a given
 * width, and both the height calculation and the painting go through it, so the reserved height
 * matches what is drawn at that width.
 */
#include "app/editor/editor_elided_text.h"

#include <QPainter>
#include <QTextLayout>
#include <algorithm>

namespace mivo::editor {

EditorElidedText::EditorElidedText(const QString& text, int maxLines, QWidget* parent)
    : QWidget(parent), text_(text), maxLines_(std::max(1, maxLines)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void EditorElidedText::setText(const QString& text) {
    if (text != text_) {
        text_ = text;
        // The new text may need another number of lines, so the layout is asked for a new height
        // besides the repaint.
        updateGeometry();
        update();
    }
}

QStringList EditorElidedText::lines(int width) const {
    QStringList result;
    if (text_.isEmpty() || width <= 0) {
        return result;
    }
    QTextLayout layout(text_, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width must be set first: it decides how much text the line takes, and textLength()
        // below depends on it.
        line.setLineWidth(width);
        // With two lines allowed, the second line finds one entry in the result and takes
        // everything from its start onwards.
        if (result.size() == maxLines_ - 1) {
            // The last line takes the rest, cut when it does not fit.
            result.append(
                fontMetrics().elidedText(text_.mid(line.textStart()), Qt::ElideRight, width));
            break;
        }
        result.append(text_.mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    return result;
}

int EditorElidedText::heightForWidth(int width) const {
    // An empty text has no lines and so a height of 0.
    return int(lines(width).size()) * fontMetrics().lineSpacing();
}

QSize EditorElidedText::sizeHint() const {
    const int width = std::max(120, this->width());
    return QSize(width, heightForWidth(width));
}

void EditorElidedText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    const int spacing = fontMetrics().lineSpacing();
    int y = 0;
    for (const QString& line : lines(width())) {
        painter.drawText(QRect(0, y, width(), spacing), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += spacing;
    }
}

} // namespace mivo::editor
