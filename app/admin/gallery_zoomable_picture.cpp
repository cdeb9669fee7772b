/*
 * Shows one picture fitted into the widget and lets pinch, wheel and drag change how it is seen.
 * The whole view is two values, a zoom factor and an offset of the centre from the fitted place;
 * the shown rectangle is worked out from them at each paint. Input handlers change these values
 * and then call keepInside, which pulls the offset back into its allowed range before the repaint.
 */
#include "app/admin/gallery_zoomable_picture.h"

#include "app/admin/gallery_icons.h"
#include "app/shell/image_fit.h"

#include <QGestureEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPinchGesture>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace mivo::admin {

namespace {

// One notch of a mouse wheel (120 units) zooms by a quarter.
constexpr double kWheelNotchFactor = 1.25;

} // namespace

GalleryZoomablePicture::GalleryZoomablePicture(QWidget* parent) : QWidget(parent) {
    // Without this subscription no gesture events would reach event().
    grabGesture(Qt::PinchGesture);
    setAttribute(Qt::WA_AcceptTouchEvents);
}

// A null image counts as missing, just like none. Each new picture starts fitted and centred,
// whatever the view of the one before.
void GalleryZoomablePicture::setPicture(std::optional<QImage> picture) {
    picture_ = std::move(picture);
    if (picture_ && picture_->isNull()) {
        picture_.reset();
    }
    arrived_ = true;
    zoom_ = 1;
    pan_ = {};
    update();
}

QRectF GalleryZoomablePicture::fittedRect() const {
    if (!picture_) {
        return {};
    }
    return shell::fittedRect(QSizeF(picture_->size()), QRectF(rect()), shell::ImageFit::contain);
}

QRectF GalleryZoomablePicture::shownRect() const {
    const QRectF fitted = fittedRect();
    const QSizeF size = fitted.size() * zoom_;
    QRectF shown(QPointF(), size);
    shown.moveCenter(fitted.center() + pan_);
    return shown;
}

void GalleryZoomablePicture::zoomAbout(double factor, QPointF anchor) {
    if (!picture_) {
        return;
    }
    const double next = std::clamp(zoom_ * factor, 1.0, kGalleryMaxZoom);
    // The factor left after clamping, not the one asked for: at zoom 3.5 a factor of 1.25 would
    // give 4.375, is held at 4, and so applies about 1.14. Using the full factor would shift the
    // picture at the limit.
    const double applied = next / zoom_;
    // The point under the anchor stays under it: the centre moves away from it by the factor.
    const QPointF centre = fittedRect().center() + pan_;
    // With the centre at 100, the anchor at 60 and a factor of 1.25 the centre moves to 60 + 40 *
    // 1.25 = 110.
    const QPointF movedCentre = anchor + (centre - anchor) * applied;
    zoom_ = next;
    pan_ = movedCentre - fittedRect().center();
    keepInside();
    update();
}

// A zoomed picture never leaves an empty band on a side it could cover; at zoom 1 it is centred.
void GalleryZoomablePicture::keepInside() {
    const QRectF fitted = fittedRect();
    const QSizeF size = fitted.size() * zoom_;
    // How far the centre may stray: a picture 800 wide in a widget 400 wide may move 200 either
    // way, one narrower than the widget not at all.
    const double slackX = std::max(0.0, (size.width() - width()) / 2);
    const double slackY = std::max(0.0, (size.height() - height()) / 2);
    const QPointF fromCentre = fitted.center() + pan_ - QRectF(rect()).center();
    const QPointF clamped(std::clamp(fromCentre.x(), -slackX, slackX),
                          std::clamp(fromCentre.y(), -slackY, slackY));
    pan_ = QRectF(rect()).center() + clamped - fitted.center();
}

bool GalleryZoomablePicture::event(QEvent* event) {
    if (event->type() == QEvent::Gesture) {
        auto* gestures = static_cast<QGestureEvent*>(event);
        if (auto* pinch = static_cast<QPinchGesture*>(gestures->gesture(Qt::PinchGesture))) {
            if (pinch->changeFlags() & QPinchGesture::ScaleFactorChanged) {
                // The step since the last change, not the total, since zoomAbout multiplies it
                // onto the current zoom.
                zoomAbout(pinch->scaleFactor(), mapFromGlobal(pinch->centerPoint()));
            }
            gestures->accept(pinch);
            return true;
        }
    }
    return QWidget::event(event);
}

void GalleryZoomablePicture::wheelEvent(QWheelEvent* event) {
    // Fine-grained wheels send parts of a notch: a delta of 60 is half a notch and zooms by the
    // square root of 1.25, a negative delta zooms out.
    const double notches = event->angleDelta().y() / 120.0;
    if (notches != 0) {
        zoomAbout(std::pow(kWheelNotchFactor, notches), event->position());
    }
    event->accept();
}

void GalleryZoomablePicture::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && zoom_ > 1) {
        dragFrom_ = event->position();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void GalleryZoomablePicture::mouseMoveEvent(QMouseEvent* event) {
    if (!dragFrom_) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    pan_ += event->position() - *dragFrom_;
    // Measured from the last position, so after pushing against an edge the picture follows at
    // once when the pointer turns back.
    dragFrom_ = event->position();
    keepInside();
    update();
}

void GalleryZoomablePicture::mouseReleaseEvent(QMouseEvent* event) {
    dragFrom_.reset();
    QWidget::mouseReleaseEvent(event);
}

void GalleryZoomablePicture::resizeEvent(QResizeEvent* event) {
    // The fitted place has changed with the widget's size, so the old offset may now exceed its
    // range.
    keepInside();
    QWidget::resizeEvent(event);
}

void GalleryZoomablePicture::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!arrived_) {
        return;
    }
    if (!picture_) {
        paintGalleryMissingPreview(painter, QRectF(rect()));
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(shownRect(), *picture_);
}

} // namespace mivo::admin
