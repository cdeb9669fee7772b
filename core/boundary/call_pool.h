#pragma once

#include <functional>
#include <memory>

// The call pool: the worker threads that run posted operations, fed from one first-in first-out
// queue; each task goes to the next idle worker.
namespace nativecore::boundary {

// Starts a detached thread running body; throws std::system_error when the system refuses it.
using ThreadStarter = std::function<void(std::function<void()> body)>;

// spawnDetachedThread, as a ThreadStarter.
void startDetachedThread(std::function<void()> body);

// The number of logical processors the system reports, at least 1.
unsigned logicalProcessorCount();

class CallPool {
  public:
    // The workers are started on the first submit, not here.
    explicit CallPool(unsigned workerCount, ThreadStarter starter = startDetachedThread);

    // Never waits for a worker: the workers own the queue with the pool and end once it is
    // empty. The shipping pool is never destroyed at all; workers run until the process ends.
    ~CallPool();

    CallPool(const CallPool&) = delete;
    CallPool& operator=(const CallPool&) = delete;

    // Queues a task. Starts the workers that are not running yet; when not a single worker is
    // running and none can be started, throws the system's std::system_error and queues
    // nothing (a later submit tries again). A task must not throw.
    void submit(std::function<void()> task);

  private:
    struct Queue;

    static void workerLoop(const std::shared_ptr<Queue>& queue);
    // Starts missing workers and queues the task; the caller holds the queue's lock.
    void enqueueLocked(std::function<void()> task);

    std::shared_ptr<Queue> queue_;
    ThreadStarter starter_;
    unsigned workerCount_;
};

} // namespace nativecore::boundary
