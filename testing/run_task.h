#pragma once

// Runs a QCoro task to its end on the running event loop and gives its result or rethrows what
// it threw, for tests with a QApplication (mivo_add_gtest(... QT_MAIN ...), linking Qt6::Test).

#include <QCoro/QCoroTask>
#include <QTest>
#include <chrono>
#include <exception>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace mivo::testing {

template <typename T>
T runTask(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    bool done = false;
    std::exception_ptr error;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> result{};
    // The driver lives in this frame, so its captures outlive the coroutine it starts.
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
    if (!QTest::qWaitFor([&] { return done; }, static_cast<int>(limit.count()))) {
        throw std::runtime_error("the task did not finish in time");
    }
    if (error) {
        std::rethrow_exception(error);
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*result);
    }
}

} // namespace mivo::testing
