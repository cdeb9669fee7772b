#pragma once

#include <QSizeF>
#include <QString>

namespace mivo::editor {

// The sizes of a filter strip, all from its thickness T: the box's width for a vertical strip,
// its height for a horizontal one.
struct FilterStripMetrics {
    bool vertical = true;
    double thickness = 0;   // T
    double fontSize = 0;    // 0.12 T
    double labelGap = 0;    // between the picture frame and the label: 0.04 T
    double labelHeight = 0; // one line at line height 1.2
    QSizeF frame;           // the picture frame of a tile
    double frameWidth = 0;  // 0.02 T
    double outerRadius = 0; // 0.07 T
    double innerRadius = 0; // 0.07 T - 0.02 T
    double spinnerSide = 0; // 0.2 T

    // Vertical unless the direction is exactly "horizontal".
    static FilterStripMetrics forBox(const QString& direction, QSizeF box);

    // A tile: the frame, the gap and the label, stacked.
    QSizeF tile() const;
    // The length of a tile along the strip.
    double tileLength() const;
};

} // namespace mivo::editor
