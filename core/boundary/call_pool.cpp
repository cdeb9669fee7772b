#include "core/boundary/call_pool.h"

#include "core/boundary/thread_spawn.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace nativecore::boundary {

struct CallPool::Queue {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> tasks;
    unsigned running = 0; // workers started so far
    bool closing = false;
};

void CallPool::workerLoop(const std::shared_ptr<Queue>& queue) {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(queue->mutex);
            queue->wake.wait(lock, [&] { return queue->closing || !queue->tasks.empty(); });
            if (queue->tasks.empty()) {
                --queue->running;
                return;
            }
            task = std::move(queue->tasks.front());
            queue->tasks.pop_front();
        }
        try {
            task();
        } catch (...) {
            // A task that throws is a bug of its own; the worker keeps serving the queue.
        }
    }
}

void startDetachedThread(std::function<void()> body) {
    spawnDetachedThread(std::move(body));
}

unsigned logicalProcessorCount() {
    return std::max(1u, std::thread::hardware_concurrency());
}

CallPool::CallPool(unsigned workerCount, ThreadStarter starter)
    : queue_(std::make_shared<Queue>()), starter_(std::move(starter)),
      workerCount_(std::max(1u, workerCount)) {}

CallPool::~CallPool() {
    std::lock_guard lock(queue_->mutex);
    queue_->closing = true;
    queue_->wake.notify_all();
}

void CallPool::submit(std::function<void()> task) {
    {
        std::lock_guard lock(queue_->mutex);
        enqueueLocked(std::move(task));
    }
    // Woken outside the lock, so the worker does not wake only to wait for it.
    queue_->wake.notify_one();
}

void CallPool::enqueueLocked(std::function<void()> task) {
    while (queue_->running < workerCount_) {
        try {
            starter_([queue = queue_] { workerLoop(queue); });
        } catch (const std::system_error&) {
            if (queue_->running == 0) {
                throw;
            }
            // Serve with the workers there are; the next submit tries to add the rest.
            break;
        }
        ++queue_->running;
    }
    queue_->tasks.push_back(std::move(task));
}

} // namespace nativecore::boundary
