/*
 * Breaks text into a limited number of lines, paints such lines centred, and on top of that sizes
 * and paints a picker's title. The title passes through both steps: clampedLines cuts it to one
 * line, then paintCentredLines draws it from the top of the picker. Both steps need the same font,
 * or the lines no longer match the width they were cut for.
 */
#include "app/guest/stage/picker_text.h"

#include "app/guest/stage/designed_painting.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

namespace mivo::guest {

QStringList clampedLines(const QString& text, const QFont& font, double width, int maxLines) {
    QStringList lines;
    if (text.isEmpty() || maxLines <= 0 || width <= 0) {
        return lines;
    }
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width has to be set before the line is read, since it decides where this line ends
        // and the next one starts.
        line.setLineWidth(width);
        if (lines.size() == maxLines - 1) {
            // The last line allowed takes the rest, cut where it no longer fits.
            const QString rest = text.mid(line.textStart()).simplified();
            lines << QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

void paintCentredLines(QPainter& painter, const QStringList& lines, const QFont& font,
                       double lineHeight, const QRectF& box, QColor colour) {
    const QFontMetricsF metrics(font);
    // The font needs a pixel size, as Qt returns -1 for one set in points. With a step of 30, a
    // font height of 26 and an ascent of 20, the first baseline lies 22 below the box's top. The
    // box's height is not used.
    const double step = lineHeight * font.pixelSize();
    painter.save();
    painter.setFont(font);
    painter.setPen(colour);
    double top = box.top();
    for (const QString& line : lines) {
        // The font's own height centred within its line.
        const double baseline = top + (step - metrics.height()) / 2 + metrics.ascent();
        const double x = box.left() + (box.width() - metrics.horizontalAdvance(line)) / 2;
        painter.drawText(QPointF(x, baseline), line);
        top += step;
    }
    painter.restore();
}

} // namespace mivo::guest

namespace mivo::guest {
namespace {

constexpr double kLabelSize = 26;
constexpr double kLabelGap = 12;
constexpr double kLabelLineHeight = 1.15;
constexpr int kLabelWeight = 700;

} // namespace

double pickerLabelHeight(const QString& label) {
    // 1.15 × 26 + 12 gives 41.9 units; an empty label takes no room at all.
    return label.isEmpty() ? 0 : kLabelLineHeight * kLabelSize + kLabelGap;
}

void paintPickerLabel(QPainter& painter, const QString& label, double width) {
    if (label.isEmpty()) {
        return;
    }
    const QFont font = designedFont(kLabelSize, kLabelWeight);
    paintCentredLines(painter, clampedLines(label, font, width, 1), font, kLabelLineHeight,
                      QRectF(0, 0, width, 0), Qt::white);
}

} // namespace mivo::guest
