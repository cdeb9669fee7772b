/*
 * Checks the one-shot behaviour of both factories. The manual tests fire intervals by hand and
 * count callbacks, and the Qt test waits on a real event loop.
 */
#include "app/support/timer_factory.h"

#include <QTest>
#include <gtest/gtest.h>

namespace mivo::support {
namespace {

using std::chrono::milliseconds;

TEST(ManualTimerFactory, AOneShotFiresOnceAndThenStops) {
    ManualTimerFactory timers;
    int fired = 0;
    const auto once = timers.startOnce(milliseconds(45000), [&] { ++fired; });
    const auto other = timers.startRepeating(milliseconds(8000), [] {});
    timers.fire(milliseconds(8000));
    EXPECT_EQ(fired, 0);
    timers.fire(milliseconds(45000));
    // The first matching fire used the one-shot up, so this one and fireAll must leave the count
    // at 1.
    timers.fire(milliseconds(45000));
    timers.fireAll();
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(timers.runningIntervals(), std::vector<milliseconds>{milliseconds(8000)});
}

TEST(ManualTimerFactory, AOneShotDroppedBeforeItsTickNeverFires) {
    ManualTimerFactory timers;
    int fired = 0;
    auto once = timers.startOnce(milliseconds(100), [&] { ++fired; });
    once.reset();
    timers.fireAll();
    EXPECT_EQ(fired, 0);
    EXPECT_TRUE(timers.runningIntervals().empty());
}

// A one-shot whose callback starts the next one (a countdown of steps) and drops its own handle.
TEST(ManualTimerFactory, AOneShotMayStartTheNextFromItsCallback) {
    ManualTimerFactory timers;
    std::unique_ptr<RepeatingTimer> step;
    int steps = 0;
    std::function<void()> next = [&] {
        ++steps;
        // Assigning step destroys the handle of the one-shot now running its callback. Steps 1 and
        // 2 start another and step 3 stores nullptr, so the last two of the five fires find
        // nothing to tick.
        step = steps < 3 ? timers.startOnce(milliseconds(1000), next) : nullptr;
    };
    step = timers.startOnce(milliseconds(1000), next);
    for (int i = 0; i < 5; ++i) {
        timers.fire(milliseconds(1000));
    }
    EXPECT_EQ(steps, 3);
    EXPECT_TRUE(timers.runningIntervals().empty());
}

TEST(QtTimerFactory, AOneShotFiresOnceOnTheEventLoop) {
    QtTimerFactory timers;
    int fired = 0;
    const auto once = timers.startOnce(milliseconds(5), [&] { ++fired; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return fired == 1; }, 5000));
    // Waits ten more intervals, enough for a wrongly repeating timer to show.
    QTest::qWait(50);
    EXPECT_EQ(fired, 1);
}

} // namespace
} // namespace mivo::support
