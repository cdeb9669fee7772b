#pragma once

#include <QCoro/QCoroTask>
#include <QTest>
#include <exception>

// Runs a task to its end on the test's event loop and rethrows what it threw, for GoogleTest
// programs built with QT_MAIN. A task still running after `timeoutMs` ends the test program: it
// still refers to this frame, so returning would leave it writing into freed memory.
namespace mivo::testing {

inline void runTask(QCoro::Task<> task, int timeoutMs = 30000) {
    bool done = false;
    std::exception_ptr error;
    auto driver = [&]() -> QCoro::Task<> {
        try {
            co_await task;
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
}

} // namespace mivo::testing
