/*
 * Tests the order and number of sync cycles without real waiting: cycles stop at a gate until the
 * test opens it, and timers tick only when fired by hand. ScriptedCycle reads its answers from a
 * CycleScript that the test also holds, so the test can count starts and ends even after the
 * controller is destroyed. A typical test requests a cycle, calls release with its index, and then
 * looks at the delivered results, the printed lines and the timers still running. Indexes follow
 * the order in which cycles started.
 */
#include "app/cloud/event_sync_controller.h"
#include "app/support/timer_factory.h"

#include <QCoro/QCoroTimer>
#include <QTest>
#include <QTimer>
#include <deque>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <vector>

namespace mivo::cloud {
namespace {

using namespace std::chrono;

// A cycle that waits, each time it runs, until the test releases it, and then gives the next
// scripted answer. What it was asked is shared with the test, which outlives the driver's copy.
struct CycleScript {
    // Answers in order; a missing answer gives an empty result. throwText: the cycle fails.
    struct Answer {
        std::optional<EventSyncResult> result;
        const char* throwText = nullptr;
    };
    std::deque<Answer> answers;
    // One gate per started cycle, kept after it has opened so that indexes stay valid.
    std::vector<std::unique_ptr<QTimer>> gates;
    int started = 0;
    int finished = 0;
    bool closed = false;
};

class ScriptedCycle final : public EventSyncCycle {
  public:
    explicit ScriptedCycle(std::shared_ptr<CycleScript> script) : script_(std::move(script)) {}

    QCoro::Task<std::optional<EventSyncResult>> runCycle() override {
        // The coroutine keeps its own reference, because the cycle object and its member may be
        // destroyed while it waits.
        const std::shared_ptr<CycleScript> script = script_;
        ++script->started;
        auto gate = std::make_unique<QTimer>();
        gate->setSingleShot(true);
        // The hour is only a placeholder: release restarts the timer with zero to open the gate.
        // The timer has to be active meanwhile, since releaseAll uses that to find waiting cycles.
        gate->start(hours(1));
        // Taken before the timer moves into the script, because gate is empty afterwards.
        QTimer* waitingOn = gate.get();
        script->gates.push_back(std::move(gate));
        co_await *waitingOn;
        // Counted before any throw, so release also notices a cycle that fails.
        ++script->finished;
        // Closing wins over the scripted answers, which stay unused from then on.
        if (script->closed) {
            throw std::runtime_error("client closed");
        }
        CycleScript::Answer answer;
        if (!script->answers.empty()) {
            answer = script->answers.front();
            script->answers.pop_front();
        }
        if (answer.throwText != nullptr) {
            throw std::runtime_error(answer.throwText);
        }
        // An absent result becomes an empty one here, so this class can never report that there
        // was no result; the follow-up test wraps it for that.
        co_return answer.result.value_or(EventSyncResult{});
    }

    void close() override { script_->closed = true; }

  private:
    std::shared_ptr<CycleScript> script_;
};

// The driver over a scripted cycle, with timers that tick only when told to.
class EventSyncControllerTest : public ::testing::Test {
  protected:
    EventSyncControllerTest() {
        driver_ = std::make_unique<EventSyncController>(
            std::make_unique<ScriptedCycle>(script_),
            [this](const EventSyncResult& result) {
                // Stored before the throw, so a failing listener still leaves its result in the
                // list.
                results_.push_back(result);
                if (callbackThrows_) {
                    throw std::runtime_error("listener broke");
                }
            },
            timers_, [this](const QString& line) { lines_.push_back(line); });
    }
    ~EventSyncControllerTest() override {
        // The controller goes first, so the cycles released next can neither deliver a result nor
        // start another cycle.
        driver_.reset();
        // Cycles left waiting end now, with the driver gone.
        releaseAll();
    }

    // Lets the n-th cycle (from 0) finish and waits until it has.
    void release(int index) {
        ASSERT_LT(index, static_cast<int>(script_->gates.size()));
        // Waits for the count to rise rather than for a fixed number, as cycles from earlier steps
        // are already included.
        const int before = script_->finished;
        script_->gates[static_cast<std::size_t>(index)]->start(0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return script_->finished > before; }, 10000));
        // Handles what the cycle left queued, such as the delayed destruction of a follow-up
        // timer.
        QCoreApplication::processEvents();
    }
    void releaseAll() {
        for (const auto& gate : script_->gates) {
            if (gate->isActive()) {
                gate->start(0);
            }
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return script_->finished == script_->started; }, 10000));
        QCoreApplication::processEvents();
    }
    int followUps() const {
        int count = 0;
        for (const auto interval : timers_->runningIntervals()) {
            count += interval == kEventSyncFollowUpDelay ? 1 : 0;
        }
        return count;
    }

    std::shared_ptr<CycleScript> script_ = std::make_shared<CycleScript>();
    std::shared_ptr<support::ManualTimerFactory> timers_ =
        std::make_shared<support::ManualTimerFactory>();
    std::vector<EventSyncResult> results_;
    std::vector<QString> lines_;
    bool callbackThrows_ = false;
    std::unique_ptr<EventSyncController> driver_;
};

TEST_F(EventSyncControllerTest, StartRunsACycleAtOnceAndThenEveryInterval) {
    script_->answers = {{EventSyncResult{1, 0, 0, 0, false}}, {EventSyncResult{0, 2, 0, 0, true}}};
    driver_->start();
    driver_->start(); // a second start adds no second timer
    EXPECT_EQ(script_->started, 1);
    EXPECT_EQ(timers_->runningIntervals(), std::vector<milliseconds>{kEventSyncInterval});
    release(0);

    // The second start above also asked for a cycle, which waited as a re-run and began when cycle
    // 0 ended. This tick therefore finds cycle 1 running and queues one more. That third cycle
    // starts after release(1) and still waits at its gate when the two results are compared.
    timers_->fire(kEventSyncInterval);
    ASSERT_EQ(script_->started, 2);
    release(1);
    EXPECT_EQ(results_, (std::vector<EventSyncResult>{{1, 0, 0, 0, false}, {0, 2, 0, 0, true}}));
}

TEST_F(EventSyncControllerTest, RequestsDuringACycleGiveExactlyOneRerun) {
    auto first = driver_->syncNow();
    EXPECT_FALSE(first.isReady());
    // The admin console twice and the periodic timer while the cycle runs.
    auto second = driver_->syncNow();
    auto third = driver_->syncNow();
    driver_->start();
    EXPECT_TRUE(second.isReady()); // only queued
    EXPECT_TRUE(third.isReady());
    EXPECT_EQ(script_->started, 1);

    release(0);
    EXPECT_TRUE(first.isReady());
    EXPECT_EQ(script_->started, 2); // the re-run began by itself
    release(1);
    // Gives an unwanted third cycle time to start before the count is checked again.
    QTest::qWait(50);
    EXPECT_EQ(script_->started, 2);
    // No answers were scripted, but an empty result is still a result and is delivered for both
    // cycles.
    EXPECT_EQ(results_.size(), 2u);
}

TEST_F(EventSyncControllerTest, AFollowUpComesOnlyAfterACycleThatMovedAiStyles) {
    struct Case {
        const char* name;
        std::optional<EventSyncResult> result;
        int followUps;
        std::size_t delivered;
    };
    // The third number is the styles pushed and the fourth the styles applied; either one above
    // zero brings a follow-up. The case without a result must not even reach the callback.
    const Case cases[] = {
        {"applied", EventSyncResult{0, 0, 0, 1, false}, 1, 1},
        {"pushed", EventSyncResult{0, 0, 2, 0, false}, 1, 1},
        {"events and gallery only", EventSyncResult{3, 4, 0, 0, true}, 0, 1},
        {"no token", std::nullopt, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Script and timers are replaced for each case so that release and followUps look at the
        // current controller, with indexes starting at 0 again.
        script_ = std::make_shared<CycleScript>();
        timers_ = std::make_shared<support::ManualTimerFactory>();
        results_.clear();
        auto script = script_;
        // Waits at the same gate as the scripted cycle but throws its answer away and returns no
        // result.
        struct NoResult final : EventSyncCycle {
            explicit NoResult(std::shared_ptr<CycleScript> s) : inner(std::move(s)) {}
            QCoro::Task<std::optional<EventSyncResult>> runCycle() override {
                auto running = inner.runCycle();
                co_await running;
                co_return std::nullopt;
            }
            void close() override { inner.close(); }
            ScriptedCycle inner;
        };
        std::unique_ptr<EventSyncCycle> cycle;
        if (c.result) {
            script->answers = {{c.result}};
            cycle = std::make_unique<ScriptedCycle>(script);
        } else {
            cycle = std::make_unique<NoResult>(script);
        }
        driver_ = std::make_unique<EventSyncController>(
            std::move(cycle), [this](const EventSyncResult& r) { results_.push_back(r); }, timers_);
        auto running = driver_->syncNow();
        release(0);
        EXPECT_EQ(results_.size(), c.delivered);
        EXPECT_EQ(followUps(), c.followUps);
        if (c.followUps > 0) {
            // The first tick only queues the destruction of its timer, so the second can still
            // reach the callback; the fired flag makes it do nothing. Handling the queued events
            // afterwards removes the timer.
            timers_->fire(kEventSyncFollowUpDelay);
            timers_->fire(kEventSyncFollowUpDelay);
            EXPECT_EQ(script_->started, 2); // once only
            QCoreApplication::processEvents();
            EXPECT_EQ(followUps(), 0);
            release(1);
            QCoreApplication::processEvents();
            EXPECT_EQ(followUps(), 0); // the follow-up's own empty result starts none
        }
        driver_.reset();
        releaseAll();
    }
}

TEST_F(EventSyncControllerTest, ASecondStyleResultReplacesThePendingFollowUp) {
    script_->answers = {{EventSyncResult{0, 0, 0, 1, false}}, {EventSyncResult{0, 0, 1, 0, false}}};
    auto first = driver_->syncNow();
    release(0);
    ASSERT_EQ(followUps(), 1);
    auto second = driver_->syncNow();
    release(1);
    EXPECT_EQ(followUps(), 1);

    // Both results asked for a follow-up, yet one tick leads to just one further cycle, the third.
    // It has no scripted answer, so its empty result sets no new timer and the second tick below
    // starts nothing.
    timers_->fire(kEventSyncFollowUpDelay);
    EXPECT_EQ(script_->started, 3);
    release(2);
    timers_->fire(kEventSyncFollowUpDelay);
    EXPECT_EQ(script_->started, 3);
}

TEST_F(EventSyncControllerTest, AFailingCycleOrListenerIsPrintedAndTheNextRequestRuns) {
    // The second answer reports an applied style, which would bring a follow-up if the listener
    // did not throw first. The third shows that both failures left the controller ready for
    // another cycle.
    script_->answers = {{std::nullopt, "index query refused"},
                        {EventSyncResult{0, 0, 0, 1, false}},
                        {EventSyncResult{1, 0, 0, 0, false}}};
    auto failing = driver_->syncNow();
    release(0);
    EXPECT_TRUE(failing.isReady());
    EXPECT_TRUE(results_.empty());
    EXPECT_EQ(lines_,
              std::vector<QString>{QStringLiteral("Event sync cycle failed: index query refused")});

    callbackThrows_ = true;
    auto listenerFails = driver_->syncNow();
    release(1);
    EXPECT_EQ(results_.size(), 1u);
    EXPECT_EQ(lines_.back(), QStringLiteral("Event sync cycle failed: listener broke"));
    EXPECT_EQ(followUps(), 0); // the failure came before the follow-up was set

    callbackThrows_ = false;
    auto next = driver_->syncNow();
    release(2);
    EXPECT_EQ(results_.size(), 2u);
}

TEST_F(EventSyncControllerTest, DisposeDuringACycleDeliversNothingAndStartsNothing) {
    script_->answers = {{EventSyncResult{0, 0, 0, 1, false}}};
    driver_->start();
    auto queued = driver_->syncNow(); // a re-run is pending
    driver_->dispose();
    EXPECT_TRUE(script_->closed);
    EXPECT_TRUE(timers_->runningIntervals().empty());

    // The waiting cycle wakes up, finds its client closed and throws, so the scripted answer is
    // never used. The queued re-run is dropped because the controller is disposed.
    release(0);
    EXPECT_TRUE(results_.empty());
    EXPECT_EQ(script_->started, 1);
    EXPECT_EQ(followUps(), 0);
    // The closed client's error is printed like any other failure.
    EXPECT_EQ(lines_,
              std::vector<QString>{QStringLiteral("Event sync cycle failed: client closed")});

    auto later = driver_->syncNow();
    EXPECT_TRUE(later.isReady());
    EXPECT_EQ(script_->started, 1);
}

TEST_F(EventSyncControllerTest, TheDriverMayGoAwayWhileItsCycleRuns) {
    driver_->start();
    driver_.reset(); // disposes; the running cycle keeps what it needs
    EXPECT_TRUE(script_->closed);
    // The coroutine still shares the state with the cycle and callbacks in it, so it can end
    // normally; the fixture those callbacks refer to is alive as well.
    release(0);
    EXPECT_TRUE(results_.empty());
}

} // namespace
} // namespace mivo::cloud
