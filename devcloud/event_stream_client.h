/*
 * The constructor starts the reader thread, which stays inside one GET until the stream ends or
 * the destructor stops it. Received bytes go through take(), which builds events from lines and
 * queues them under mutex_; next() and waitForEnd() sleep on changed_ until the reader queues an
 * event or marks the end.
 */
#pragma once

// A client of devcloud's realtime event stream for devcloud's own tests: reads the stream on a
// thread of its own and hands out its events one by one.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <httplib.h>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

namespace devcloud::testhttp {

class EventStreamClient {
  public:
    struct Event {
        std::string name;
        nlohmann::ordered_json data;
    };

    EventStreamClient(const std::string& baseUrl, std::string target)
        : client_(baseUrl), target_(std::move(target)) {
        // In seconds: the stream may stay silent this long before the read gives up and the stream
        // counts as ended.
        client_.set_read_timeout(120);
        // Started in the body, not in the initializer list, because run() uses members declared
        // after thread_, which must exist by then.
        thread_ = std::thread([this] { run(); });
    }
    ~EventStreamClient() {
        // The order matters: the flag makes the next chunk end the GET, stop() breaks off a read
        // that is waiting for data, and only then can join() return. A thread destroyed while
        // still joinable would terminate the program.
        stopping_ = true;
        client_.stop();
        thread_.join();
    }
    EventStreamClient(const EventStreamClient&) = delete;
    EventStreamClient& operator=(const EventStreamClient&) = delete;

    // The next event; absent when the stream ended first or nothing came in time.
    std::optional<Event> next(std::chrono::seconds timeout = std::chrono::seconds(30)) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, timeout, [&] { return !events_.empty() || ended_; });
        // Tests the queue and not ended_, so events that arrived before the end are still handed
        // out after it.
        if (events_.empty()) {
            return std::nullopt;
        }
        Event event = std::move(events_.front());
        events_.pop_front();
        return event;
    }
    // The next event that is not a keep-alive.
    std::optional<Event> nextChange(std::chrono::seconds timeout = std::chrono::seconds(30)) {
        for (;;) {
            // The timeout starts anew for each event, so keep-alives can stretch the total wait
            // beyond it.
            auto event = next(timeout);
            if (!event || event->name != "keep-alive") {
                return event;
            }
        }
    }
    // Waits until the server ended the stream; true when it did.
    bool waitForEnd(std::chrono::seconds timeout = std::chrono::seconds(30)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return ended_; });
    }
    // Stays 0 until the response headers have arrived.
    int status() {
        std::lock_guard lock(mutex_);
        return status_;
    }

  private:
    void run() {
        const httplib::Headers headers = {{"Accept", "text/event-stream"}};
        client_.Get(
            target_, headers,
            [this](const httplib::Response& response) {
                std::lock_guard lock(mutex_);
                status_ = response.status;
                return true;
            },
            [this](const char* data, std::size_t length) {
                take(std::string_view(data, length));
                return !stopping_.load();
            });
        // Reached however the GET finished, a failed connection included, so waiters do not sit
        // out their timeout.
        std::lock_guard lock(mutex_);
        ended_ = true;
        changed_.notify_all();
    }

    // Chunks may break anywhere, so an unfinished line waits in buffer_. "event: put\nda" followed
    // by "ta: {}\n\n" gives one event, "put" with {}, queued at the blank line.
    void take(std::string_view data) {
        buffer_.append(data);
        std::size_t end;
        while ((end = buffer_.find('\n')) != std::string::npos) {
            const std::string line = buffer_.substr(0, end);
            buffer_.erase(0, end + 1);
            if (line.rfind("event:", 0) == 0) {
                name_ = trim(line.substr(6));
            } else if (line.rfind("data:", 0) == 0) {
                data_ += trim(line.substr(5));
            } else if (line.empty() && !data_.empty()) {
                std::lock_guard lock(mutex_);
                events_.push_back(Event{name_, nlohmann::ordered_json::parse(data_)});
                name_.clear();
                data_.clear();
                changed_.notify_all();
            }
        }
    }

    static std::string trim(std::string text) {
        const auto first = text.find_first_not_of(' ');
        return first == std::string::npos ? std::string() : text.substr(first);
    }

    httplib::Client client_;
    std::string target_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    // Guards events_, ended_ and status_, which the reader thread shares with the test's thread.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Event> events_;
    bool ended_ = false;
    int status_ = 0;
    std::string buffer_, name_, data_; // reader thread only
};

} // namespace devcloud::testhttp
