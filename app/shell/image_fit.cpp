/*
 * Fits a picture into a box, centred and with one scale for both axes unless it is stretched;
 * aspectBox() gets its box by containing a picture of ratio by 1.
 */
#include "app/shell/image_fit.h"

#include <algorithm>

namespace mivo::shell {

QRectF fittedRect(QSizeF picture, const QRectF& box, ImageFit fit) {
    if (picture.isEmpty() || box.isEmpty() || fit == ImageFit::fill) {
        return box;
    }
    const double sx = box.width() / picture.width();
    const double sy = box.height() / picture.height();
    // 640 x 480 in 300 x 400 gives 0.469 and 0.833: the smaller shows it whole, the larger covers.
    const double scale = fit == ImageFit::contain ? std::min(sx, sy) : std::max(sx, sy);
    const QSizeF size = picture * scale;
    return {box.center().x() - size.width() / 2, box.center().y() - size.height() / 2, size.width(),
            size.height()};
}

QRectF aspectBox(const QRectF& area, std::optional<double> aspectRatio) {
    // The negated test also turns away NaN.
    if (!aspectRatio || !(*aspectRatio > 0)) {
        return area;
    }
    return fittedRect(QSizeF(*aspectRatio, 1), area, ImageFit::contain);
}

} // namespace mivo::shell
