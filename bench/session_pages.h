#pragma once

#include "app/design/print_layout.h"

#include <vector>

namespace mivo::bench {

// The session pages the benchmarks compose: the default 1800 by 1200 page with one photo cell
// covering it, or with four cells in two rows, each cell showing its own photo number.
inline design::PrintLayout sessionPage(int photos) {
    if (photos == 1) {
        return design::PrintLayout(
            {.elements = {design::PrintLayoutElement({.id = QStringLiteral("photo-1"),
                                                      .x = 20,
                                                      .y = 20,
                                                      .width = 1760,
                                                      .height = 1160,
                                                      .photoNumber = 1})}});
    }
    std::vector<design::PrintLayoutElement> cells;
    for (std::int64_t n = 1; n <= 4; ++n) {
        cells.emplace_back(design::PrintLayoutElement::Fields{
            .id = QStringLiteral("photo-%1").arg(n),
            .x = (n % 2 == 1) ? 20.0 : 910.0,
            .y = (n <= 2) ? 20.0 : 610.0,
            .width = 870,
            .height = 570,
            .zIndex = n - 1,
            .photoNumber = n,
        });
    }
    return design::PrintLayout({.elements = std::move(cells)});
}

} // namespace mivo::bench
