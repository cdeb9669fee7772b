#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QStringList>

class QPainter;

// The names under the pickers' tiles and cards: wrapped to the width, at most a number of lines,
// the last one cut with an ellipsis when the text goes on.
namespace mivo::guest {

QStringList clampedLines(const QString& text, const QFont& font, double width, int maxLines);

// The lines centred across the box from its top, one every lineHeight × the font's size.
void paintCentredLines(QPainter& painter, const QStringList& lines, const QFont& font,
                       double lineHeight, const QRectF& box, QColor colour);

} // namespace mivo::guest

namespace mivo::guest {

// The title a picker design may give, centred above the tiles or cards (white, bold): its height
// in canvas units, taken from the top of the picker's box, and its painting there.
double pickerLabelHeight(const QString& label);
void paintPickerLabel(QPainter& painter, const QString& label, double width);

} // namespace mivo::guest
