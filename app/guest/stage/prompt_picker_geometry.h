#pragma once

#include <QRectF>
#include <QSizeF>

namespace mivo::guest {

// Where the AI style picker puts its cards in the area left to them (canvas units): the gap
// between cards, each card's size, and the strip that scrolls them, centred in the area. A
// horizontal strip is one card high and shows up to three cards; a vertical one is as high as
// the area.
struct PromptPickerGeometry {
    double gap = 0;
    QSizeF card;
    QRectF strip;
};

PromptPickerGeometry promptPickerGeometry(bool vertical, QSizeF box, int styleCount,
                                          double spacing);

} // namespace mivo::guest
