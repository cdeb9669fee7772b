// A stand-in for libnativecore.so behind the same C interface, for the device client's tests:
// loaded by file name like the real one, it records every posted call and answers each with the
// reply a test has set for its operation number, from a worker thread of its own. A test reaches
// its control functions (fakecore_*) through dlopen of the same file.
#include "core/boundary/nativecore.h"

#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

// A recorded call with its own copy of the arguments, so a test can read them long after the
// poster's buffer is gone.
struct Call {
    uint32_t op;
    std::vector<uint8_t> args;
};

// A call still to be answered; port is handed back to fn untouched, so the poster can tell where
// the reply belongs.
struct Posted {
    uint32_t op;
    nativecore_reply_fn fn;
    void* port;
};

class FakeCore {
  public:
    ~FakeCore() {
        {
            // The flag is set under the mutex so that the worker cannot check it, miss the
            // notification and then sleep for good. Calls still queued are dropped unanswered.
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        if (worker_.joinable()) {
            worker_.join();
        }
    }

    // Records the call and queues it in one locked step, so calls_ and queue_ agree on the order.
    // The worker starts with the first post; its loop needs the same mutex, so no reply can come
    // before this method has released it.
    void post(uint32_t op, const uint8_t* args, size_t length, nativecore_reply_fn fn, void* port) {
        std::lock_guard lock(mutex_);
        calls_.push_back({op, std::vector<uint8_t>(args, args + length)});
        queue_.push_back({op, fn, port});
        if (!worker_.joinable()) {
            worker_ = std::thread([this] { run(); });
        }
        wake_.notify_all();
    }

    void setReply(uint32_t op, const uint8_t* reply, size_t length) {
        std::lock_guard lock(mutex_);
        replies_[op] = std::vector<uint8_t>(reply, reply + length);
    }
    void hold(uint32_t op, bool held) {
        {
            std::lock_guard lock(mutex_);
            if (held) {
                held_.insert(op);
            } else {
                held_.erase(op);
            }
        }
        // After a release the worker has to look through the queue again, since calls it skipped
        // may now be answered.
        wake_.notify_all();
    }
    // Forgets the recorded calls, the replies and the holds; abiVersion keeps the value last set.
    void reset() {
        std::lock_guard lock(mutex_);
        calls_.clear();
        replies_.clear();
        held_.clear();
    }
    size_t callCount() {
        std::lock_guard lock(mutex_);
        return calls_.size();
    }
    uint32_t callOp(size_t index) {
        std::lock_guard lock(mutex_);
        return index < calls_.size() ? calls_[index].op : 0;
    }
    // Copies at most capacity bytes but returns the full size of the arguments. An unknown index
    // gives 0 and leaves the buffer alone.
    size_t callArgs(size_t index, uint8_t* buffer, size_t capacity) {
        std::lock_guard lock(mutex_);
        if (index >= calls_.size()) {
            return 0;
        }
        const auto& args = calls_[index].args;
        std::memcpy(buffer, args.data(), std::min(capacity, args.size()));
        return args.size();
    }

    uint32_t abiVersion = NATIVECORE_ABI_VERSION;

  private:
    // Answers posted calls in order, skipping those whose operation is held.
    void run() {
        // The lock is held throughout except while waiting and while a reply function runs.
        std::unique_lock lock(mutex_);
        while (!stop_) {
            auto ready = queue_.end();
            for (auto it = queue_.begin(); it != queue_.end(); ++it) {
                // Takes the first call that is not held: with operations 3, 5 and 6 queued and 3
                // held, 5 is answered first and 3 keeps its place.
                if (!held_.count(it->op)) {
                    ready = it;
                    break;
                }
            }
            if (ready == queue_.end()) {
                wake_.wait(lock);
                // Searches again after each wake-up, so a spurious one does no harm.
                continue;
            }
            // The call is copied and removed before unlocking, because a post from another thread
            // would invalidate the iterator.
            const Posted call = *ready;
            queue_.erase(ready);
            // Looked up when answering, not when posting, so a reply set while the call was held
            // still applies.
            std::vector<uint8_t> reply = replyFor(call.op);
            // The reply function runs unlocked, so it may post another call without deadlocking on
            // this mutex.
            lock.unlock();
            call.fn(call.port, reply.data(), reply.size());
            lock.lock();
        }
    }

    // Expects the caller to hold the mutex, and returns a copy that stays valid after it is
    // released.
    std::vector<uint8_t> replyFor(uint32_t op) const {
        const auto found = replies_.find(op);
        if (found != replies_.end()) {
            return found->second;
        }
        // Outcome 2 and the text "no reply set".
        const char text[] = "no reply set";
        // sizeof counts the closing zero, so the length is 13 - 1 = 12, written as the bytes 12,
        // 0, 0, 0; the whole reply has 17 bytes.
        std::vector<uint8_t> reply{2, sizeof text - 1, 0, 0, 0};
        reply.insert(reply.end(), text, text + sizeof text - 1);
        return reply;
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<Call> calls_;
    std::deque<Posted> queue_;
    std::map<uint32_t, std::vector<uint8_t>> replies_;
    std::set<uint32_t> held_;
    std::thread worker_;
    bool stop_ = false;
};

FakeCore& core() {
    // One instance for the loaded library, which is how the nativecore_ and fakecore_ functions
    // share their state.
    static FakeCore instance;
    return instance;
}

} // namespace

extern "C" {

NATIVECORE_API uint32_t nativecore_abi_version(void) {
    return core().abiVersion;
}

NATIVECORE_API void nativecore_post(uint32_t op, const uint8_t* args, size_t args_len,
                                    nativecore_reply_fn fn, void* port) {
    // A post without a reply function is ignored entirely and does not appear among the recorded
    // calls.
    if (fn) {
        core().post(op, args, args_len, fn, port);
    }
}

// Answers at once on the calling thread, without recording the call or using the replies a test
// has set. Operation 7 gets outcome 0, the length 10 and "core.ready", 15 bytes in all; the others
// get the single byte 2. The caller owns the data and returns it through nativecore_free.
NATIVECORE_API nativecore_reply nativecore_call_sync(uint32_t op, const uint8_t*, size_t) {
    const char text[] = "core.ready";
    const bool served = op == 7;
    const size_t length = served ? 1 + 4 + sizeof text - 1 : 1;
    auto* data = new uint8_t[length];
    data[0] = served ? 0 : 2;
    if (served) {
        const uint32_t textLength = sizeof text - 1;
        std::memcpy(data + 1, &textLength, 4);
        std::memcpy(data + 5, text, textLength);
    }
    return {data, length};
}

NATIVECORE_API void nativecore_free(uint8_t* data) {
    // Matches the new[] in nativecore_call_sync, and frees in the library that allocated.
    delete[] data;
}

NATIVECORE_API void fakecore_set_reply(uint32_t op, const uint8_t* reply, size_t length) {
    core().setReply(op, reply, length);
}
NATIVECORE_API void fakecore_hold(uint32_t op, int held) {
    core().hold(op, held != 0);
}
NATIVECORE_API void fakecore_reset(void) {
    core().reset();
}
NATIVECORE_API void fakecore_set_abi_version(uint32_t version) {
    core().abiVersion = version;
}
NATIVECORE_API size_t fakecore_call_count(void) {
    return core().callCount();
}
NATIVECORE_API uint32_t fakecore_call_op(size_t index) {
    return core().callOp(index);
}
NATIVECORE_API size_t fakecore_call_args(size_t index, uint8_t* buffer, size_t capacity) {
    return core().callArgs(index, buffer, capacity);
}
}
