#pragma once

#include "app/support/timer_factory.h"

#include <chrono>
#include <memory>

class QWidget;

namespace mivo::tutorial {

// Where the element comes to rest: 0 brings it to the leading edge of each visible area, 1 to
// the trailing edge.
inline constexpr double tourScrollAlignment = 0.4;
inline constexpr std::chrono::milliseconds tourScrollDuration{300};
// The frames of the scroll, about sixty a second.
inline constexpr std::chrono::milliseconds tourScrollFrame{16};

// Scrolls every QAbstractScrollArea around the element (innermost first, each by what is left
// after the inner ones) so that the element sits at the alignment, over the duration, in frames
// of the timer factory. The returned handle is the running scroll: destroying it stops the
// scroll where it is. Nullptr when nothing needs to move.
std::unique_ptr<support::RepeatingTimer>
scrollIntoView(QWidget* element, support::TimerFactory& timers,
               std::chrono::milliseconds duration = tourScrollDuration,
               double alignment = tourScrollAlignment);

} // namespace mivo::tutorial
