/*
 * Checks waitFor with a hand-fired factory: firing 1 s leaves the 2 s wait pending, firing 2 s
 * ends it, and no timer is left running afterwards.
 */
#include "app/support/timer_factory.h"
#include "app/support/timer_wait.h"
#include "testing/run_task.h"

#include <QTest>
#include <gtest/gtest.h>

namespace mivo::support {
namespace {

using namespace std::chrono_literals;
using mivo::testing::startTask;

TEST(TimerWaitTest, AWaitEndsWhenItsTimerFires) {
    support::ManualTimerFactory timers;
    auto waiting = startTask(waitFor(timers, 2s));
    EXPECT_FALSE(waiting.done());
    timers.fire(1s);
    EXPECT_FALSE(waiting.done());
    timers.fire(2s);
    waiting.finish(1000);
    EXPECT_TRUE(timers.runningIntervals().empty());
}

} // namespace
} // namespace mivo::support
