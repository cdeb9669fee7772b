/*
 * Lets a coroutine await a one-shot timer: the callback completes the wait, and the timer handle
 * lives in the coroutine frame until then.
 */
#include "app/support/timer_wait.h"

#include "app/support/pending_completion.h"

namespace mivo::support {

QCoro::Task<> waitFor(support::TimerFactory& timers, std::chrono::milliseconds interval) {
    support::PendingCompletion<bool> elapsed;
    const std::unique_ptr<support::RepeatingTimer> timer =
        timers.startOnce(interval, [elapsed]() mutable { elapsed.complete(true); });
    QCoro::Task<std::optional<bool>> waiting = elapsed.wait(std::chrono::milliseconds(-1));
    co_await waiting;
}

} // namespace mivo::support
