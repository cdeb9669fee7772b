#include "app/support/task_guard.h"
#include "app/support/timer_factory.h"
#include "app/support/timer_wait.h"
#include "testing/run_task.h"

#include <QObject>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace mivo::support {
namespace {

using namespace std::chrono_literals;
using mivo::testing::startTask;

// A screen whose load step waits (for a timer, as it would for an answer) and then shows what it
// got, guarded as every screen's async step is.
class LoadingScreen : public QObject {
  public:
    LoadingScreen(support::TimerFactory& timers, std::vector<QString>& shown)
        : timers_(timers), shown_(shown) {}

    QCoro::Task<> load(QString value, std::chrono::milliseconds takes) {
        const TaskTicket ticket = loads_.next();
        QCoro::Task<> answer = waitFor(timers_, takes);
        co_await answer;
        if (!ticket) {
            co_return; // the screen is gone or a newer load started: nothing to show
        }
        shown_.push_back(value);
    }
    void leave() { loads_.invalidate(); }

  private:
    support::TimerFactory& timers_;
    std::vector<QString>& shown_;
    TaskGuard loads_;
};

TEST(TaskGuardTest, AStepActsAfterItsAwaitOnlyWhileItsScreenAndGenerationAreCurrent) {
    struct Row {
        const char* name;
        std::function<void(std::unique_ptr<LoadingScreen>&)> meanwhile;
        std::vector<QString> shown;
    };
    const Row rows[] = {
        {"nothing happens meanwhile", [](auto&) {}, {"first"}},
        {"the screen is destroyed", [](auto& screen) { screen.reset(); }, {}},
        {"the screen leaves", [](auto& screen) { screen->leave(); }, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        support::ManualTimerFactory timers;
        std::vector<QString> shown;
        auto screen = std::make_unique<LoadingScreen>(timers, shown);
        auto step = startTask(screen->load(QStringLiteral("first"), 1s));
        row.meanwhile(screen);
        timers.fire(1s);
        step.finish();
        EXPECT_EQ(shown, row.shown);
    }
}

TEST(TaskGuardTest, ANewerStepMakesTheOlderOneStale) {
    support::ManualTimerFactory timers;
    std::vector<QString> shown;
    LoadingScreen screen(timers, shown);
    auto slow = startTask(screen.load(QStringLiteral("old"), 5s));
    auto fast = startTask(screen.load(QStringLiteral("new"), 1s));
    timers.fire(1s);
    timers.fire(5s); // the old answer arrives last and is dropped
    slow.finish();
    fast.finish();
    EXPECT_EQ(shown, std::vector<QString>{QStringLiteral("new")});
}

TEST(TaskGuardTest, TicketsWatchTheObjectTheyWereGiven) {
    auto object = std::make_unique<QObject>();
    TaskGuard owned(object.get());
    const TaskTicket alive = TaskTicket::whileAlive(object.get());
    const TaskTicket step = owned.current();
    EXPECT_TRUE(alive.isCurrent());
    EXPECT_TRUE(step.isCurrent());
    object.reset();
    EXPECT_FALSE(alive.isCurrent());
    EXPECT_FALSE(step.isCurrent()) << "the guard's owner is gone";
    EXPECT_FALSE(TaskTicket::whileAlive(nullptr).isCurrent());

    TaskGuard guard;
    const TaskTicket current = guard.current();
    EXPECT_TRUE(guard.current().isCurrent());
    EXPECT_TRUE(current.isCurrent()) << "current() supersedes nothing";

    // A part's step: stale when the part goes or when the guard closes, whichever comes first.
    auto part = std::make_unique<QObject>();
    const TaskTicket partGone = guard.current(part.get());
    EXPECT_TRUE(partGone.isCurrent());
    part.reset();
    EXPECT_FALSE(partGone.isCurrent()) << "the part is gone";
    auto other = std::make_unique<QObject>();
    const TaskTicket guardClosed = guard.current(other.get());
    guard.close();
    EXPECT_FALSE(guardClosed.isCurrent()) << "the guard closed while the part is still there";
    const TaskGuard fresh;
    EXPECT_FALSE(fresh.current(nullptr).isCurrent()) << "a null part is gone already";
}

TEST(TaskGuardTest, AClosedGuardKeepsEveryTicketStaleTakenBeforeOrAfter) {
    TaskGuard guard;
    const TaskTicket before = guard.next();
    guard.invalidate();
    EXPECT_FALSE(before.isCurrent());
    EXPECT_TRUE(guard.next().isCurrent()) << "invalidate() leaves later steps free to act";

    const TaskTicket running = guard.current();
    guard.close();
    EXPECT_TRUE(guard.isClosed());
    EXPECT_FALSE(running.isCurrent());
    EXPECT_FALSE(guard.next().isCurrent()) << "a step started after the close must not act";
    EXPECT_FALSE(guard.current().isCurrent());
}

} // namespace
} // namespace mivo::support
