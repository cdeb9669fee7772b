#include "app/devices/timer_factory.h"
#include "app/support/timer_wait.h"
#include "testing/run_task.h"

#include <QTest>
#include <gtest/gtest.h>

namespace mivo::support {
namespace {

using namespace std::chrono_literals;
using mivo::testing::startTask;

TEST(OneShotTimerTest, AOneShotUnderTheManualFactoryFiresOnce) {
    devices::ManualTimerFactory timers;
    int fired = 0;
    const auto once = timers.startOnce(45s, [&] { ++fired; });
    const auto other = timers.startRepeating(1s, [] {});
    EXPECT_EQ(timers.runningIntervals(), (std::vector<std::chrono::milliseconds>{45s, 1s}));
    timers.fire(1s);
    EXPECT_EQ(fired, 0) << "fired by its own interval only";
    timers.fire(45s);
    timers.fire(45s);
    timers.fireAll();
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(timers.runningIntervals(), std::vector<std::chrono::milliseconds>{1s});

    int cancelledFired = 0;
    auto cancelled = timers.startOnce(10s, [&] { ++cancelledFired; });
    cancelled.reset();
    timers.fireAll();
    EXPECT_EQ(cancelledFired, 0) << "a one-shot destroyed first never fires";
}

TEST(OneShotTimerTest, AOneShotOfTheEventLoopFiresOnce) {
    devices::QtTimerFactory timers;
    int fired = 0;
    const auto once = timers.startOnce(5ms, [&] { ++fired; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return fired > 0; }, 5000));
    QTest::qWait(50);
    EXPECT_EQ(fired, 1);
}

TEST(TimerWaitTest, AWaitEndsWhenItsTimerFires) {
    devices::ManualTimerFactory timers;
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
