#pragma once

#include "app/tutorial/tutorial_overlay_geometry.h"

#include <QRegion>
#include <QWidget>
#include <optional>
#include <vector>

namespace mivo::tutorial {

// The part of the overlay that swallows touches: it lies over the whole overlay but its mask
// leaves the holes out, so a touch in a hole reaches the application below (Qt finds the widget
// under a point through the masks) and every other touch lands here and does nothing. The
// mask's holes are a little smaller than the painted ones: the outline drawn on a hole's edge
// belongs to the overlay. Object name "tutorialBarrier".
class HoleBarrier final : public QWidget {
    Q_OBJECT

  public:
    explicit HoleBarrier(QWidget* parent);

    void setHoles(const std::vector<QRectF>& holes);
    // Where the barrier takes touches, in the overlay's coordinates.
    QRegion region() const { return region_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    void updateRegion();

    std::vector<QRectF> holes_;
    QRegion region_;
};

// What the scrim paints on one frame.
struct ScrimScene {
    std::vector<QRectF> holes;
    // The target's hole and the card's side, when both exist: the arrow points there.
    std::optional<QRectF> targetHole;
    std::optional<QRectF> unionRect;
    std::optional<TutorialPlacement> placement;
    double pulse = 0;

    bool operator==(const ScrimScene&) const = default;
};

// The dimming with its holes, the pulsing rings and outlines, and the bobbing arrow. It takes
// no pointer events and repaints only when the scene changes. Object name "tutorialScrim".
class ScrimPainter final : public QWidget {
    Q_OBJECT

  public:
    static constexpr QRgb kScrim = 0x99000000;

    explicit ScrimPainter(QWidget* parent);

    void setScene(const ScrimScene& scene);
    const ScrimScene& scene() const { return scene_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void paintArrow(QPainter& painter) const;

    ScrimScene scene_;
};

// A hole's shape as a region, shrunk by inset on every side.
QRegion holeRegion(const QRectF& hole, double inset);

} // namespace mivo::tutorial
