/*
 * Works out the size of a card, the gap and the strip's place for a picker, without touching any
 * item. A row fits its card width to the number of cards in view, while a column uses a capped
 * width and height. The strip is centred in the box and never wider than it; cards that do not fit
 * are reached by scrolling.
 */
#include "app/guest/stage/prompt_picker_geometry.h"

#include <algorithm>

namespace mivo::guest {
namespace {

// Designs from other devices may give any spacing; cards keep a gap a finger can tell apart
// and do not drift too far apart.
constexpr double kMinGap = 8;
constexpr double kMaxGap = 48;
constexpr double kMinCardWidth = 300;
constexpr double kMaxCardWidth = 520;
constexpr double kMaxCardHeight = 460;
constexpr int kCardsInView = 3;
constexpr double kColumnWidth = 760;
constexpr double kColumnCardHeight = 330;

} // namespace

PromptPickerGeometry promptPickerGeometry(bool vertical, QSizeF box, int styleCount,
                                          double spacing) {
    PromptPickerGeometry geometry;
    // A spacing of 0 becomes 8 and one of 100 becomes 48.
    geometry.gap = std::clamp(spacing, kMinGap, kMaxGap);
    const int n = std::max(styleCount, 0);
    if (vertical) {
        const double width = std::min(box.width(), kColumnWidth);
        geometry.card = QSizeF(width, std::min(box.height(), kColumnCardHeight));
        // The column's strip takes the full height however few cards there are, so styleCount has
        // no part here.
        geometry.strip = QRectF((box.width() - width) / 2, 0, width, box.height());
        return geometry;
    }
    // At least one, so that the width below is not divided by zero when there are no styles.
    const int shown = std::max(1, std::min(n, kCardsInView));
    // A box of 1000 with five styles and a gap of 20 gives (1000 - 40) / 3 = 320. A box of 800
    // would give 253.3, which is raised to 300; the cards then overflow and scroll.
    const double width = std::clamp((box.width() - geometry.gap * (shown - 1)) / shown,
                                    kMinCardWidth, kMaxCardWidth);
    geometry.card = QSizeF(width, std::min(box.height(), kMaxCardHeight));
    // With no styles the sum is minus one gap, which becomes 0. A single card of 520 in a box of
    // 1000 gets a strip of 520, starting at 240.
    const double stripWidth =
        std::min(box.width(), std::max(0.0, n * width + (n - 1) * geometry.gap));
    geometry.strip =
        QRectF((box.width() - stripWidth) / 2, (box.height() - geometry.card.height()) / 2,
               stripWidth, geometry.card.height());
    return geometry;
}

} // namespace mivo::guest
