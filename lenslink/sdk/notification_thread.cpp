/*
 * Runs posted tasks one at a time on an own thread, earliest due time first. The mutex guards the
 * task list and the running state, and one condition variable serves both directions: it tells the
 * loop about new tasks or the stop, and tells cancelling callers that a task has ended.
 */
#include "lenslink/sdk/notification_thread.h"

#include <algorithm>

namespace lenslink::sdk {

NotificationThread::NotificationThread() : thread_([this] { loop(); }) {}

NotificationThread::~NotificationThread() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // Pending tasks are dropped, but one already running is finished before the join returns.
        tasks_.clear();
    }
    changed_.notify_all();
    thread_.join();
}

void NotificationThread::post(std::int64_t device, Clock::time_point due,
                              std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(Task{device, due, nextOrder_++, std::move(task)});
    }
    changed_.notify_all();
}

void NotificationThread::cancel(std::int64_t device) {
    std::unique_lock lock(mutex_);
    std::erase_if(tasks_, [device](const Task& task) { return task.device == device; });
    // Removing pending tasks is not enough: one already taken off the list may still be using the
    // device's callback. A task of another device does not hold the caller up.
    changed_.wait(lock, [&] { return !running_ || runningDevice_ != device; });
}

void NotificationThread::cancelAll() {
    std::unique_lock lock(mutex_);
    tasks_.clear();
    changed_.wait(lock, [&] { return !running_; });
}

void NotificationThread::loop() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (tasks_.empty()) {
            changed_.wait(lock);
            continue;
        }
        auto next =
            std::min_element(tasks_.begin(), tasks_.end(), [](const Task& a, const Task& b) {
                // The posting number breaks ties, since the list itself is not kept sorted.
                return a.due != b.due ? a.due < b.due : a.order < b.order;
            });
        if (const auto due = next->due; due > Clock::now()) {
            // A copy: posting while this waits may move the tasks.
            changed_.wait_until(lock, due);
            // Starts over instead of running the task, because an earlier one may have been posted
            // or this one cancelled meanwhile.
            continue;
        }
        Task task = std::move(*next);
        tasks_.erase(next);
        running_ = true;
        runningDevice_ = task.device;
        // Runs without the lock, so the task can post further tasks and other threads are not
        // blocked.
        lock.unlock();
        task.run();
        lock.lock();
        running_ = false;
        changed_.notify_all();
    }
}

} // namespace lenslink::sdk
