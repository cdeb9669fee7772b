#pragma once

#include "app/support/timer_factory.h"

#include <QCoro/QCoroTask>
#include <chrono>

namespace mivo::support {

// Waits for a one-shot of the timer factory, so that a step's pause ("wait 2 s, then retry")
// runs in no time under a manual factory. The factory must outlive the wait; dropping the
// waiting task stops the timer.
QCoro::Task<> waitFor(support::TimerFactory& timers, std::chrono::milliseconds interval);

} // namespace mivo::support
