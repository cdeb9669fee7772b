#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

// An unbounded first-in first-out channel between threads, for readers that must never wait for
// their consumer. Senders may be copied; the receiver is one. When every sender is gone the
// receiver sees the channel as disconnected once it has taken what was queued; when the receiver
// is gone every send fails and drops its value.
namespace nativecore::boundary {

template <class T>
class Sender;
template <class T>
class Receiver;

template <class T>
std::pair<Sender<T>, Receiver<T>> makeChannel();

namespace channel_detail {

template <class T>
struct State {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<T> values;
    unsigned senders = 0;
    bool receiverGone = false;
};

} // namespace channel_detail

template <class T>
class Sender {
  public:
    Sender(const Sender& other) : state_(other.state_) { attach(); }
    Sender(Sender&& other) noexcept = default;
    Sender& operator=(Sender other) noexcept {
        std::swap(state_, other.state_);
        return *this;
    }
    ~Sender() { detach(); }

    // Queues a value; false (and the value dropped) when the receiver is gone.
    bool send(T value) {
        if (!state_) {
            return false;
        }
        {
            std::lock_guard lock(state_->mutex);
            if (state_->receiverGone) {
                return false;
            }
            state_->values.push_back(std::move(value));
        }
        state_->ready.notify_one();
        return true;
    }

  private:
    friend std::pair<Sender<T>, Receiver<T>> makeChannel<T>();
    explicit Sender(std::shared_ptr<channel_detail::State<T>> state) : state_(std::move(state)) {
        attach();
    }

    void attach() {
        if (state_) {
            std::lock_guard lock(state_->mutex);
            ++state_->senders;
        }
    }
    void detach() {
        if (!state_) {
            return;
        }
        bool last = false;
        {
            std::lock_guard lock(state_->mutex);
            last = --state_->senders == 0;
        }
        if (last) {
            state_->ready.notify_all();
        }
        state_.reset();
    }

    std::shared_ptr<channel_detail::State<T>> state_;
};

enum class ReceiveStatus {
    received,
    timedOut,
    disconnected, // no sender is left and nothing is queued
};

template <class T>
struct ReceiveResult {
    ReceiveStatus status = ReceiveStatus::disconnected;
    std::optional<T> value; // set only when received
};

template <class T>
class Receiver {
  public:
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&& other) noexcept {
        if (this != &other) {
            release();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver() { release(); }

    // Waits for the next value; absent once the channel is disconnected and drained.
    std::optional<T> receive() {
        std::unique_lock lock(state_->mutex);
        state_->ready.wait(lock, [&] { return !state_->values.empty() || state_->senders == 0; });
        return takeLocked();
    }

    // Waits at most timeout for the next value.
    ReceiveResult<T> receiveFor(std::chrono::milliseconds timeout) {
        std::unique_lock lock(state_->mutex);
        const bool woke = state_->ready.wait_for(
            lock, timeout, [&] { return !state_->values.empty() || state_->senders == 0; });
        if (!woke) {
            return {ReceiveStatus::timedOut, std::nullopt};
        }
        auto value = takeLocked();
        if (!value) {
            return {ReceiveStatus::disconnected, std::nullopt};
        }
        return {ReceiveStatus::received, std::move(value)};
    }

  private:
    friend std::pair<Sender<T>, Receiver<T>> makeChannel<T>();
    explicit Receiver(std::shared_ptr<channel_detail::State<T>> state) : state_(std::move(state)) {}

    std::optional<T> takeLocked() {
        if (state_->values.empty()) {
            return std::nullopt;
        }
        std::optional<T> value(std::move(state_->values.front()));
        state_->values.pop_front();
        return value;
    }

    void release() {
        if (!state_) {
            return;
        }
        std::deque<T> dropped;
        {
            std::lock_guard lock(state_->mutex);
            state_->receiverGone = true;
            dropped.swap(state_->values);
        }
        state_.reset();
    }

    std::shared_ptr<channel_detail::State<T>> state_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> makeChannel() {
    auto state = std::make_shared<channel_detail::State<T>>();
    return {Sender<T>(state), Receiver<T>(state)};
}

} // namespace nativecore::boundary
