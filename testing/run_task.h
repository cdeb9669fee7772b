#pragma once

#include <QCoro/QCoroTask>
#include <QTest>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

// Tasks in tests, for GoogleTest programs built with QT_MAIN and Qt Test programs.
//   startTask(task): the task runs on; the test clicks, fires timers and checks `done()` meanwhile,
//                    then takes the outcome with `finish()`.
//   runTask(task):   runs it to its end at once and gives its result or rethrows what it threw.
// A task still running after the time limit ends the test program: it may still refer to the
// test's frame, so returning would leave it writing into freed memory.
namespace mivo::testing {

template <typename T>
class StartedTask {
  public:
    explicit StartedTask(QCoro::Task<T> task)
        : state_(std::make_shared<State>()), driver_(drive(std::move(task), state_)) {}

    bool done() const { return state_->done; }

    // Waits for the end (at most timeoutMs) and gives the result, or rethrows the failure.
    T finish(int timeoutMs = 30000) {
        if (!QTest::qWaitFor([&] { return state_->done; }, timeoutMs)) {
            qFatal("the task did not finish within %d ms", timeoutMs);
        }
        if (state_->error) {
            std::rethrow_exception(state_->error);
        }
        if constexpr (!std::is_void_v<T>) {
            return std::move(*state_->result);
        }
    }

    // Waits for the end and gives the failure it ended with (nullptr when it succeeded).
    std::exception_ptr failure(int timeoutMs = 30000) {
        try {
            finish(timeoutMs);
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }

  private:
    struct State {
        bool done = false;
        std::exception_ptr error;
        std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> result{};
    };

    static QCoro::Task<> drive(QCoro::Task<T> task, std::shared_ptr<State> state) {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await task;
            } else {
                state->result = co_await task;
            }
        } catch (...) {
            state->error = std::current_exception();
        }
        state->done = true;
    }

    std::shared_ptr<State> state_;
    QCoro::Task<> driver_;
};

template <typename T>
StartedTask<T> startTask(QCoro::Task<T> task) {
    return StartedTask<T>(std::move(task));
}

template <typename T>
T runTask(QCoro::Task<T> task, int timeoutMs = 30000) {
    return StartedTask<T>(std::move(task)).finish(timeoutMs);
}

} // namespace mivo::testing
