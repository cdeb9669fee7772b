#pragma once

#include <QPointF>
#include <optional>

namespace mivo::guest {

// A finger on a picker's strip: a tap until it has moved the platform's drag distance, then a
// drag that scrolls the strip along its axis.
class PickerDrag {
  public:
    void press(QPointF at, double position);
    // The position the finger drags the strip to, or none while it is still a tap.
    std::optional<double> move(QPointF at, bool vertical);
    // The strip moved by itself (a carousel's wrap); the drag goes on from there.
    void shift(double by) { positionAtPress_ += by; }
    // True when the finger lifts from a tap.
    bool release();

  private:
    QPointF pressAt_;
    double positionAtPress_ = 0;
    bool pressed_ = false;
    bool dragging_ = false;
};

} // namespace mivo::guest
