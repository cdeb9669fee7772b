/*
 * Rebuilds the element list in one pass, with a flag that remembers whether a QR has been seen,
 * and then numbers what is left.
 */
#include "app/editor/print_layout_normalize.h"

#include <algorithm>

namespace mivo::editor {
namespace {

constexpr double kMinSide = 40;

} // namespace

design::PrintLayout normalizePrintLayout(const design::PrintLayout& page) {
    std::vector<design::PrintLayoutElement> kept;
    bool qrKept = false;
    for (const design::PrintLayoutElement& element : page.elements()) {
        if (element.type() != design::PrintLayoutElementType::qr) {
            kept.push_back(element);
        } else if (!qrKept) {
            qrKept = true;
            const double side = std::max({element.width(), element.height(), kMinSide});
            kept.push_back(element.copyWith({.width = side, .height = side}));
        }
    }
    // Numbered only after the filtering, so a dropped QR leaves no gap: photo, QR, QR, image end
    // up as 0, 1 and 2.
    for (std::size_t i = 0; i < kept.size(); ++i) {
        kept[i] = kept[i].copyWith({.zIndex = std::int64_t(i)});
    }
    return page.copyWith({.elements = std::move(kept)});
}

} // namespace mivo::editor
