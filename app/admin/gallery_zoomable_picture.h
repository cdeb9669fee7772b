#pragma once

#include <QImage>
#include <QPointF>
#include <QWidget>
#include <optional>

class QGestureEvent;

namespace mivo::admin {

// A photo fitted inside the widget that the guest or operator can zoom into, up to four times,
// with a pinch or the wheel, and move about while zoomed. Before its picture arrives it shows
// nothing; a picture that could not be read shows the missing-picture sign.
class GalleryZoomablePicture : public QWidget {
    Q_OBJECT

  public:
    explicit GalleryZoomablePicture(QWidget* parent = nullptr);

    // The decoded picture, or none when it could not be read.
    void setPicture(std::optional<QImage> picture);
    bool hasArrived() const { return arrived_; }
    bool isMissing() const { return arrived_ && !picture_; }

    // 1 (fitted) to 4.
    double zoom() const { return zoom_; }

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    // Zooms by the factor about a point of the widget, which stays where it is.
    void zoomAbout(double factor, QPointF anchor);
    void keepInside();
    QRectF fittedRect() const;
    QRectF shownRect() const;

    std::optional<QImage> picture_;
    bool arrived_ = false;
    double zoom_ = 1;
    QPointF pan_; // the shown picture's offset from its fitted place
    std::optional<QPointF> dragFrom_;
};

inline constexpr double kGalleryMaxZoom = 4;

} // namespace mivo::admin
