/*
 * Brings an element into view by moving the scroll bars of the areas around it. scrollIntoView
 * walks the parents outwards and collects one move per bar that has to change, with alignedValue
 * choosing the end value. ScrollAnimation then drives all moves together from one frame timer, and
 * stops itself after the last frame.
 */
#include "app/tutorial/scroll_into_view.h"

#include <QAbstractScrollArea>
#include <QEasingCurve>
#include <QPointer>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <vector>

namespace mivo::tutorial {

namespace {

struct ScrollMove {
    // Becomes null if the bar is destroyed during the scroll; step then skips that move.
    QPointer<QScrollBar> bar;
    int from;
    int to;
};

class ScrollAnimation final : public support::RepeatingTimer {
  public:
    ScrollAnimation(std::vector<ScrollMove> moves, support::TimerFactory& timers,
                    std::chrono::milliseconds duration)
        : moves_(std::move(moves)),
          frames_(std::max<int>(
              1, int(std::ceil(double(duration.count()) / double(tourScrollFrame.count()))))) {
        frameTimer_ = timers.startRepeating(tourScrollFrame, [this] { step(); });
    }

  private:
    void step() {
        ++frame_;
        const double progress = curve_.valueForProgress(std::min(1.0, double(frame_) / frames_));
        for (const ScrollMove& move : moves_) {
            if (move.bar) {
                // Computed from the fixed start rather than the bar's current value, so rounding
                // does not build up and the last frame lands on the end value.
                move.bar->setValue(move.from + int(std::lround((move.to - move.from) * progress)));
            }
        }
        if (frame_ >= frames_) {
            frameTimer_.reset();
        }
    }

    std::vector<ScrollMove> moves_;
    // Rounded up and at least 1: 300 ms in 16 ms frames is 18.75, so 19. A zero duration jumps on
    // the first tick.
    const int frames_;
    int frame_ = 0;
    QEasingCurve curve_{QEasingCurve::InOutCubic};
    std::unique_ptr<support::RepeatingTimer> frameTimer_;
};

// The value that puts a span starting at offset (in the viewport, now) of the given length at the
// alignment within a viewport of the given extent.
int alignedValue(const QScrollBar& bar, int offset, int length, int extent, double alignment) {
    // With the bar at 0, offset 1500, length 60, extent 460 and alignment 0.4, this gives 1500 -
    // 400 * 0.4 = 1340.
    const double wanted = bar.value() + offset - (extent - length) * alignment;
    return std::clamp(int(std::lround(wanted)), bar.minimum(), bar.maximum());
}

} // namespace

std::unique_ptr<support::RepeatingTimer> scrollIntoView(QWidget* element,
                                                        support::TimerFactory& timers,
                                                        std::chrono::milliseconds duration,
                                                        double alignment) {
    std::vector<ScrollMove> moves;
    // How far the inner areas' scrolls will move the element, not yet visible in its geometry.
    QPoint pending;
    for (QWidget* ancestor = element->parentWidget(); ancestor;
         ancestor = ancestor->parentWidget()) {
        auto* area = qobject_cast<QAbstractScrollArea*>(ancestor);
        // Skips areas that hold the element outside their viewport, as their bars would not move
        // it.
        if (!area || !area->viewport()->isAncestorOf(element)) {
            continue;
        }
        QWidget* viewport = area->viewport();
        const QPoint at = element->mapTo(viewport, QPoint(0, 0)) + pending;
        QScrollBar* vertical = area->verticalScrollBar();
        const int toY =
            alignedValue(*vertical, at.y(), element->height(), viewport->height(), alignment);
        QScrollBar* horizontal = area->horizontalScrollBar();
        const int toX =
            alignedValue(*horizontal, at.x(), element->width(), viewport->width(), alignment);
        // Raising a bar's value moves its content the other way, hence the subtraction. An inner
        // bar going from 0 to 700 makes the outer areas see the element 700 higher.
        pending -= QPoint(toX - horizontal->value(), toY - vertical->value());
        if (toY != vertical->value()) {
            moves.push_back({vertical, vertical->value(), toY});
        }
        if (toX != horizontal->value()) {
            moves.push_back({horizontal, horizontal->value(), toX});
        }
    }
    if (moves.empty()) {
        return nullptr;
    }
    return std::make_unique<ScrollAnimation>(std::move(moves), timers, duration);
}

} // namespace mivo::tutorial
