/*
 * Reveals its content by resizing itself: both setters end in apply(), which narrows this widget
 * while the content keeps the area's full size.
 */
#include "app/guest/horizontal_reveal_clipper.h"

#include <algorithm>
#include <cmath>

namespace mivo::guest {

HorizontalRevealClipper::HorizontalRevealClipper(QWidget* content, QWidget* parent)
    : QWidget(parent), content_(content) {
    content_->setParent(this);
    content_->show();
}

void HorizontalRevealClipper::setArea(const QRect& area) {
    area_ = area;
    apply();
}

void HorizontalRevealClipper::setProgress(double progress) {
    progress_ = std::clamp(progress, 0.0, 1.0);
    apply();
}

QRect HorizontalRevealClipper::clipRect() const {
    // Rounded to whole pixels: half of a 101 pixel wide area gives 51.
    const int width = int(std::lround(progress_ * area_.width()));
    return {area_.topLeft(), QSize(width, area_.height())};
}

void HorizontalRevealClipper::apply() {
    setGeometry(clipRect());
    content_->setGeometry(0, 0, area_.width(), area_.height());
}

} // namespace mivo::guest
