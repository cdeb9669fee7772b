/*
 * Turns page shapes and a box into tile rectangles, and works out where a carousel of such tiles
 * may scroll, centre and step. A row that does not fit gets a cycle above 0, which the scroll
 * functions take as the sign of a carousel. Centring and step targets can lie outside the middle
 * copy, so whoever scrolls there still has to wrap them.
 */
#include "app/guest/stage/layout_picker_geometry.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace mivo::guest {
namespace {

// The row fits when it is at most this much wider than the box, so that rounding in the tile
// widths does not turn a fitting row into a carousel.
constexpr double kFitTolerance = 0.5;

double total(const std::vector<double>& lengths, double gap) {
    // Without this check the unsigned size() - 1 would wrap round to a huge number of gaps.
    if (lengths.empty()) {
        return 0;
    }
    return std::accumulate(lengths.begin(), lengths.end(), 0.0) + double(lengths.size() - 1) * gap;
}

LayoutPickerGeometry horizontal(QSizeF box, const std::vector<double>& ratios, double spacing) {
    LayoutPickerGeometry geometry;
    geometry.gap = spacing;
    std::vector<double> widths;
    for (const double ratio : ratios) {
        widths.push_back(ratio * box.height());
    }
    const double row = total(widths, spacing);
    const bool fits = row <= box.width() + kFitTolerance;
    double x = fits ? (box.width() - row) / 2 : 0;
    for (const double width : widths) {
        geometry.tiles.emplace_back(x, 0, width, box.height());
        x += width + spacing;
    }
    // Three tiles of 450 with a gap of 20 need 1390; in a box of 1200 the offsets become 0, 470,
    // 940 and 1410. The cycle holds one gap more than the row, so the copies join with an even
    // gap.
    if (!fits) {
        double offset = 0;
        geometry.offsets.push_back(offset);
        for (const double width : widths) {
            offset += width + spacing;
            geometry.offsets.push_back(offset);
        }
        geometry.cycle = offset;
    }
    return geometry;
}

LayoutPickerGeometry vertical(QSizeF box, const std::vector<double>& ratios, double spacing) {
    std::vector<double> heights;
    for (const double ratio : ratios) {
        heights.push_back(ratio > 0 ? box.width() / ratio : 0);
    }
    const double column = total(heights, spacing);
    // The width shrinks by the same factor as the heights, so each page keeps its shape: a column
    // of 840 in a box of 400 by 600 gets about 0.714, and its tiles are about 286 wide.
    const double factor = column > box.height() && column > 0 ? box.height() / column : 1;
    LayoutPickerGeometry geometry;
    geometry.gap = spacing * factor;
    const double width = box.width() * factor;
    double y = (box.height() - column * factor) / 2;
    for (const double height : heights) {
        geometry.tiles.emplace_back((box.width() - width) / 2, y, width, height * factor);
        y += height * factor + geometry.gap;
    }
    return geometry;
}

} // namespace

double LayoutPickerGeometry::maxScroll(double boxWidth) const {
    return std::max(0.0, 3 * cycle - boxWidth);
}

LayoutPickerGeometry layoutPickerGeometry(bool isVertical, QSizeF box,
                                          const std::vector<double>& aspectRatios, double spacing) {
    return isVertical ? vertical(box, aspectRatios, spacing)
                      : horizontal(box, aspectRatios, spacing);
}

// At most one cycle is added or taken, so positions from 0 to 3 cycles end in the middle copy.
// Exactly one or two cycles stay as they are.
double wrapCarouselPosition(double position, double cycle) {
    if (cycle <= 0) {
        return position;
    }
    if (position < cycle) {
        return position + cycle;
    }
    if (position > 2 * cycle) {
        return position - cycle;
    }
    return position;
}

double carouselCentringTarget(const LayoutPickerGeometry& geometry, std::size_t selected,
                              double boxWidth) {
    if (!geometry.carousel() || geometry.tiles.empty()) {
        return 0;
    }
    const std::size_t index = selected < geometry.tiles.size() ? selected : 0;
    const double target =
        geometry.cycle + geometry.offsets[index] - (boxWidth - geometry.tiles[index].width()) / 2;
    return std::clamp(target, 0.0, geometry.maxScroll(boxWidth));
}

std::optional<double> carouselStepTarget(const LayoutPickerGeometry& geometry, double position,
                                         int direction) {
    const double cycle = geometry.cycle;
    const std::vector<double>& offsets = geometry.offsets;
    if (cycle <= 0 || offsets.size() < 2) {
        return std::nullopt;
    }
    // At 1880 with a cycle of 1410, k is 1 and local 470. The half unit passes over the tile
    // already at the edge despite rounding, so with tiles 470 apart a step on leads to 2350 and a
    // step back to 1410.
    const double k = std::floor(position / cycle);
    const double base = k * cycle;
    const double local = position - base;
    if (direction > 0) {
        const auto next = std::find_if(offsets.begin(), offsets.end(),
                                       [&](double offset) { return offset > local + 0.5; });
        return base + (next != offsets.end() ? *next : cycle);
    }
    const auto previous = std::find_if(offsets.rbegin(), offsets.rend(),
                                       [&](double offset) { return offset < local - 0.5; });
    if (previous != offsets.rend()) {
        return base + *previous;
    }
    // Before the first tile of this cycle: the last tile of the one before.
    return (k - 1) * cycle + offsets[offsets.size() - 2];
}

LayoutTileText layoutTileText(double tileHeight) {
    // The font stops growing at a height of 90 and the spaces at 80; a tile 40 high gets 8, 4 and
    // 1.
    const double margin = std::min(tileHeight / 80, 1.0);
    return {std::min(0.2 * tileHeight, 18.0), 8 * margin, 2 * margin};
}

} // namespace mivo::guest
