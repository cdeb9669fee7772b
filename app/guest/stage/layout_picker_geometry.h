#pragma once

#include <QRectF>
#include <QSizeF>
#include <cstddef>
#include <optional>
#include <vector>

// Where the layout picker puts its tiles, kept apart from the items so that its numbers can be
// checked without drawing. Everything is in canvas units, in the area left to the tiles (the
// picker's box less its label).
namespace mivo::guest {

struct LayoutPickerGeometry {
    // Each tile's box: in a row or a column, where it stands; in a carousel, where the tile of
    // the first copy of the strip stands before any scrolling.
    std::vector<QRectF> tiles;
    // The carousel's tile offsets o_0 .. o_n (o_n is the cycle length); empty without one.
    std::vector<double> offsets;
    // The carousel's cycle length C: every tile and one gap after each. 0 without a carousel.
    double cycle = 0;
    // The gap between tiles (a shrunk column's gaps shrink with its tiles).
    double gap = 0;

    bool carousel() const { return cycle > 0; }
    // How far the carousel's strip of three copies scrolls: 3C less the box width.
    double maxScroll(double boxWidth) const;
};

// The tiles of pages with the aspect ratios (width / height) in a box. Horizontal tiles are as
// high as the box and stand in a centred row when the row fits with half a unit to spare, else
// they become a carousel; vertical tiles are as wide as the box and stand in a centred column,
// shrunk with their gaps by one factor when the column is taller than the box. The spacing is
// taken as the design gives it.
LayoutPickerGeometry layoutPickerGeometry(bool vertical, QSizeF box,
                                          const std::vector<double>& aspectRatios, double spacing);

// A carousel's position kept within its middle copy: below C it moves on by C, beyond 2C back by
// C, which shows the same tiles.
double wrapCarouselPosition(double position, double cycle);

// The position that centres the selected tile of the middle copy in the box, clamped to the
// scroll range.
double carouselCentringTarget(const LayoutPickerGeometry& geometry, std::size_t selected,
                              double boxWidth);

// Where an arrow's step (-1 back, +1 on) scrolls from the position: the start of the previous or
// the next tile, to the left edge of the box. None when the strip cannot step.
std::optional<double> carouselStepTarget(const LayoutPickerGeometry& geometry, double position,
                                         int direction);

// The text under a tile of the height: the name's font size and the space above and below it.
struct LayoutTileText {
    double fontSize = 0;
    double above = 0;
    double below = 0;
};
LayoutTileText layoutTileText(double tileHeight);

} // namespace mivo::guest
