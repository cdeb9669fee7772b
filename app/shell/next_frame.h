#pragma once

#include <QCoro/QCoroTask>

class QWidget;

namespace mivo::shell {

// Completes once the widget has been painted anew and that paint has finished: "after the next
// frame", for a step that must see what a touch has already done on screen (the focus a tap gave
// a field, a layout that settled). Gives false without waiting for a frame that cannot come: the
// widget missing, hidden, or destroyed while waiting.
QCoro::Task<bool> afterNextFrame(QWidget* widget);

} // namespace mivo::shell
