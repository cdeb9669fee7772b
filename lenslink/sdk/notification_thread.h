#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace lenslink::sdk {

// The simulated SDK's own thread: it runs notifications at their due time, one after another,
// never on the caller's thread.
class NotificationThread {
  public:
    using Clock = std::chrono::steady_clock;

    NotificationThread();
    ~NotificationThread();
    NotificationThread(const NotificationThread&) = delete;
    NotificationThread& operator=(const NotificationThread&) = delete;

    // Runs task at due on the thread; tasks due at the same time run in the order posted.
    void post(std::int64_t device, Clock::time_point due, std::function<void()> task);
    // Drops the device's pending tasks and waits for one of them that is running to end. Must
    // not be called from the thread itself.
    void cancel(std::int64_t device);
    // Drops every pending task and waits for a running one.
    void cancelAll();

  private:
    struct Task {
        std::int64_t device;
        Clock::time_point due;
        std::uint64_t order;
        std::function<void()> run;
    };

    void loop();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Task> tasks_;
    std::uint64_t nextOrder_ = 0;
    bool stopping_ = false;
    bool running_ = false;
    std::int64_t runningDevice_ = 0;
    std::thread thread_;
};

} // namespace lenslink::sdk
