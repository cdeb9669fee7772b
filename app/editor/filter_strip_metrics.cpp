/*
 * Derives every length of a strip from its thickness, so a strip scales as a whole.
 */
#include "app/editor/filter_strip_metrics.h"

#include <algorithm>

namespace mivo::editor {

FilterStripMetrics FilterStripMetrics::forBox(const QString& direction, QSizeF box) {
    FilterStripMetrics m;
    m.vertical = direction != QLatin1String("horizontal");
    const double t = std::max(0.0, m.vertical ? box.width() : box.height());
    m.thickness = t;
    m.fontSize = 0.12 * t;
    m.labelGap = 0.04 * t;
    m.labelHeight = 1.2 * m.fontSize;
    if (m.vertical) {
        m.frame = QSizeF(t, t / 1.15);
    } else {
        // The label takes its share of the height first. For a thickness of 100 that leaves 100 -
        // 18 - 4 = 78, and the tile is 96.4 high, within the box.
        const double height = t - 1.5 * m.fontSize - m.labelGap;
        m.frame = QSizeF(1.15 * height, height);
    }
    m.frameWidth = 0.02 * t;
    m.outerRadius = 0.07 * t;
    m.innerRadius = 0.07 * t - 0.02 * t;
    m.spinnerSide = 0.2 * t;
    return m;
}

QSizeF FilterStripMetrics::tile() const {
    return QSizeF(frame.width(), frame.height() + labelGap + labelHeight);
}

double FilterStripMetrics::tileLength() const {
    return vertical ? tile().height() : tile().width();
}

} // namespace mivo::editor
