#pragma once

#include <QCoro/QCoroTask>
#include <QTest>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

// Runs a task to its end on the test's event loop and gives its result or rethrows what it threw,
// for GoogleTest programs built with QT_MAIN. A task still running after `timeoutMs` ends the
// test program: it still refers to this frame, so returning would leave it writing into freed
// memory.
namespace mivo::testing {

template <typename T> T runTask(QCoro::Task<T> task, int timeoutMs = 30000) {
    bool done = false;
    std::exception_ptr error;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> result{};
    auto driver = [&]() -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await task;
            } else {
                result = co_await task;
            }
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    };
    auto running = driver();
    if (!QTest::qWaitFor([&] { return done; }, timeoutMs)) {
        qFatal("the task did not finish within %d ms", timeoutMs);
    }
    if (error) {
        std::rethrow_exception(error);
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*result);
    }
}

} // namespace mivo::testing
