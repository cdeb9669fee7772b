/*
 * Checks the call layer end to end: a test fills an OperationRegistry with small operations, hands
 * it to a CallLayer, posts calls by number and compares the decoded replies. Posted replies may
 * arrive on worker threads, so Replies gathers them under a lock and the test thread blocks until
 * the one it needs is there. Gate holds operations inside a worker, which lets the pool tests fix
 * what is running and what is queued before they look. These waits have no time limit, so a lost
 * reply shows up as a hang and not as a failed check.
 */
#include "core/boundary/byte_writer.h"
#include "core/boundary/call_layer.h"
#include "core/boundary/operation_table.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <latch>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace nativecore::boundary {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Collects the replies of posted calls, whichever thread delivers them.
class Replies {
  public:
    // The handler captures this object by pointer, and destroying the layer does not wait for its
    // workers. A test must therefore wait for each reply it has asked for before its Replies goes
    // out of scope.
    ReplyHandler handler() {
        return [this](std::span<const std::uint8_t> reply) {
            std::lock_guard lock(mutex_);
            replies_.push_back(decodeReply(reply));
            // Notified while the lock is held: a waiting test cannot return from waitFor, and
            // destroy the condition variable, before this call is done.
            arrived_.notify_all();
        };
    }
    // Waits for the count-th reply (1-based) and returns it.
    DecodedReply waitFor(std::size_t count) {
        // The count must be at least 1, since it is turned into an index by subtracting 1. Replies
        // are numbered by arrival, not by post, so a test may match them to its calls only with
        // one worker or with one call outstanding at a time. The reply is returned by value, so
        // later arrivals that grow the vector do not disturb it.
        std::unique_lock lock(mutex_);
        arrived_.wait(lock, [&] { return replies_.size() >= count; });
        return replies_[count - 1];
    }
    std::size_t count() {
        std::lock_guard lock(mutex_);
        return replies_.size();
    }

  private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<DecodedReply> replies_;
};

// A gate that blocked operations wait at until the test opens it.
class Gate {
  public:
    void wait() {
        std::unique_lock lock(mutex_);
        // The predicate makes the order irrelevant: an operation that arrives after open has run
        // passes straight through.
        opened_.wait(lock, [&] { return open_; });
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        opened_.notify_all();
    }
    bool isOpen() {
        std::lock_guard lock(mutex_);
        return open_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

// Wraps work as a decoder that reads nothing from the arguments. Each decoded call gets its own
// copy of work, so one registration can serve many posts; what work captures by reference must
// outlive them all.
OperationDecoder noArguments(std::function<Bytes()> work) {
    return [work = std::move(work)](ByteReader&) -> OperationBody { return work; };
}

Bytes textResult(const std::string& text) {
    ByteWriter writer;
    writer.writeText(text);
    return writer.take();
}

std::string resultText(const DecodedReply& reply) {
    ByteReader reader(reply.result);
    auto text = reader.readText();
    reader.finish();
    return text;
}

TEST(OperationTable, NamesAreInAlphabeticalOrderAndThirtyOneIsReserved) {
    // A new operation changes this count, and its name has to go in at its alphabetical place for
    // the next check to hold.
    EXPECT_EQ(operationNames.size(), 30u);
    EXPECT_TRUE(std::is_sorted(operationNames.begin(), operationNames.end()));
    EXPECT_EQ(operationName(static_cast<std::uint32_t>(OperationNumber::core_status)),
              "core_status");
    EXPECT_EQ(operationName(static_cast<std::uint32_t>(OperationNumber::take_photo_to_paths)),
              "take_photo_to_paths");
    // Numbers start at 1, so 0 has no name, just like the reserved number.
    EXPECT_EQ(operationName(0), std::nullopt);
    EXPECT_EQ(operationName(reservedOperation), std::nullopt);
}

TEST(CallLayer, AnOperationThatAbortsBecomesAFailureAndTheWorkerGoesOnServing) {
    OperationRegistry operations;
    // An exception derived from std::exception becomes a failure whose text is the exception's own
    // message.
    operations.add(OperationNumber::hardware_snapshot, CallMode::posted, noArguments([]() -> Bytes {
                       throw std::runtime_error("hardware state poisoned");
                   }));
    // An int carries no message, so the reply has to name the operation by number and name
    // instead.
    operations.add(OperationNumber::connect_camera, CallMode::posted,
                   noArguments([]() -> Bytes { throw 42; }));
    // OperationError is the way an operation reports an ordinary error: the reply has the outcome
    // error, not failure, and the text unchanged.
    operations.add(OperationNumber::select_printer, CallMode::posted,
                   noArguments([]() -> Bytes { throw OperationError("printer name is empty"); }));
    operations.add(OperationNumber::init_app, CallMode::posted,
                   noArguments([] { return Bytes{}; }));
    // One worker, so that every reply after an abort comes from the worker that caught it.
    CallLayer layer(std::move(operations), 1);
    Replies replies;

    // Posted by raw number, in the order of the registrations above: 8 is hardware_snapshot, 6
    // connect_camera, 23 select_printer and 9 init_app. With one worker and a first-in first-out
    // queue, the nth reply belongs to the nth post.
    layer.post(8, {}, replies.handler());
    layer.post(6, {}, replies.handler());
    layer.post(23, {}, replies.handler());
    layer.post(9, {}, replies.handler());

    const auto poisoned = replies.waitFor(1);
    EXPECT_EQ(poisoned.outcome, Outcome::failure);
    EXPECT_EQ(poisoned.text, "hardware state poisoned");
    const auto unknownAbort = replies.waitFor(2);
    EXPECT_EQ(unknownAbort.outcome, Outcome::failure);
    EXPECT_EQ(unknownAbort.text, "native operation 6 (connect_camera) aborted");
    const auto error = replies.waitFor(3);
    EXPECT_EQ(error.outcome, Outcome::error);
    EXPECT_EQ(error.text, "printer name is empty");
    const auto served = replies.waitFor(4);
    EXPECT_EQ(served.outcome, Outcome::ok);
    EXPECT_TRUE(served.result.empty());
}

TEST(CallLayer, NumbersWithoutAnOperationFailNamingThem) {
    OperationRegistry operations;
    operations.add(OperationNumber::core_status, CallMode::synchronous,
                   noArguments([] { return textResult("core.ready"); }));
    operations.add(OperationNumber::init_app, CallMode::posted,
                   noArguments([] { return Bytes{}; }));
    CallLayer layer(std::move(operations), 2);

    struct Case {
        std::uint32_t number;
        std::string failure;
    };
    // The cases differ in how far the lookup gets: 13 has a name but was not registered, 31 and 0
    // have no name, and 7 is registered for the other entry. The largest 32-bit value shows that
    // the number is printed unsigned, as 4294967295 and not as -1.
    const Case posted[] = {
        {13, "native operation 13 (payment_serial_open) is not available"},
        {31, "unknown native operation 31"},
        {0, "unknown native operation 0"},
        {0xFFFFFFFFu, "unknown native operation 4294967295"},
        {7, "native operation 7 (core_status) is served only by the synchronous entry"},
    };
    Replies replies;
    std::size_t count = 0;
    for (const auto& c : posted) {
        layer.post(c.number, {}, replies.handler());
        // Waiting inside the loop keeps one call outstanding, so reply number count is the answer
        // to this case even with two workers.
        const auto reply = replies.waitFor(++count);
        EXPECT_EQ(reply.outcome, Outcome::failure) << c.number;
        EXPECT_EQ(reply.text, c.failure);
    }

    // The mirror of the posted cases: 9 is registered, but as a posted operation, so the
    // synchronous entry turns it down.
    const Case synchronous[] = {
        {9, "native operation 9 (init_app) is not served by the synchronous entry"},
        {13, "native operation 13 (payment_serial_open) is not available"},
        {31, "unknown native operation 31"},
    };
    for (const auto& c : synchronous) {
        const auto reply = decodeReply(layer.callSync(c.number, {}));
        EXPECT_EQ(reply.outcome, Outcome::failure) << c.number;
        EXPECT_EQ(reply.text, c.failure);
    }
    const auto ready = decodeReply(layer.callSync(7, {}));
    ASSERT_EQ(ready.outcome, Outcome::ok);
    EXPECT_EQ(resultText(ready), "core.ready");
}

TEST(CallLayer, ArgumentsAreDecodedOnThePostingThreadAndBadOnesFail) {
    OperationRegistry operations;
    operations.add(
        OperationNumber::print_photo, CallMode::posted, [](ByteReader& arguments) -> OperationBody {
            // Reads must follow the order in which the caller wrote the values: path, copies, cut.
            // The returned body owns what was read and keeps no reference to the reader, because
            // it runs later on a worker.
            auto path = arguments.readText();
            const auto copies = arguments.readU32();
            const bool cut = arguments.readBool();
            return [path = std::move(path), copies, cut] {
                return textResult(path + " x" + std::to_string(copies) + (cut ? " cut" : ""));
            };
        });
    CallLayer layer(std::move(operations), 2);
    Replies replies;

    ByteWriter writer;
    writer.writeText("/p/final.jpg");
    writer.writeU32(2);
    writer.writeBool(true);
    Bytes arguments = writer.take();
    layer.post(19, arguments, replies.handler());
    // The caller's buffer may go away as soon as post returns.
    std::fill(arguments.begin(), arguments.end(), 0xEE);
    const auto ok = replies.waitFor(1);
    ASSERT_EQ(ok.outcome, Outcome::ok) << ok.text;
    EXPECT_EQ(resultText(ok), "/p/final.jpg x2 cut");

    // These five bytes end before the three values are complete, so the decoder fails and the
    // operation's body does not run.
    const Bytes cutShort{12, 0, 0, 0, '/'};
    layer.post(19, cutShort, replies.handler());
    const auto shortReply = replies.waitFor(2);
    EXPECT_EQ(shortReply.outcome, Outcome::failure);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // check. The detail after the prefix is left open.
    EXPECT_EQ(shortReply.text.rfind("native operation 19 (print_photo) got bad arguments: ", 0), 0u)
        << shortReply.text;

    // All three values decode properly here; the second bool is the one byte too many that the
    // reply reports.
    ByteWriter longer;
    longer.writeText("p");
    longer.writeU32(1);
    longer.writeBool(false);
    longer.writeBool(false);
    layer.post(19, longer.bytes(), replies.handler());
    const auto longReply = replies.waitFor(3);
    EXPECT_EQ(longReply.outcome, Outcome::failure);
    EXPECT_EQ(longReply.text, "native operation 19 (print_photo) got bad arguments: 1 byte(s) "
                              "left over after the last value");
}

TEST(CallPool, RunsOneOperationPerLogicalProcessorAtOnceAndQueuesTheNext) {
    const unsigned workers = logicalProcessorCount();
    // Reaches zero only when as many operations as there are workers are inside the pool at once.
    // A pool that ran fewer would leave the test waiting here.
    std::latch allRunning(workers);
    Gate gate;
    std::atomic<unsigned> threadsStarted{0};
    std::atomic<bool> nextStartedBeforeRelease{false};

    OperationRegistry operations;
    operations.add(OperationNumber::capture_stage, CallMode::posted, noArguments([&] {
                       allRunning.count_down();
                       gate.wait();
                       return Bytes{};
                   }));
    operations.add(OperationNumber::init_app, CallMode::posted, noArguments([&] {
                       // True only if this operation began while the gate was still closed, which
                       // would mean that it ran beside the blocked ones.
                       nextStartedBeforeRelease = !gate.isOpen();
                       return Bytes{};
                   }));
    // Wrapping the real starter counts the threads. The pool calls it for all missing workers on
    // the first submit, so the count reaches its final value with the first post.
    CallLayer layer(std::move(operations), workers, [&](std::function<void()> body) {
        ++threadsStarted;
        startDetachedThread(std::move(body));
    });
    Replies replies;

    for (unsigned i = 0; i < workers; ++i) {
        layer.post(4, {}, replies.handler());
    }
    // Every worker is inside a blocking operation at the same time.
    allRunning.wait();
    layer.post(9, {}, replies.handler());
    // With 8 workers, for instance, the ninth task is queued and no ninth thread is started.
    EXPECT_EQ(threadsStarted.load(), workers);
    EXPECT_EQ(replies.count(), 0u);

    gate.open();
    // One reply for each blocked operation and one for the queued one. Waiting for them all also
    // keeps the locals captured by reference alive until the operations are done with them.
    for (unsigned i = 1; i <= workers + 1; ++i) {
        EXPECT_EQ(replies.waitFor(i).outcome, Outcome::ok);
    }
    EXPECT_FALSE(nextStartedBeforeRelease.load());
    EXPECT_EQ(threadsStarted.load(), workers);
}

TEST(CallPool, OneWorkerServesTheQueueFirstInFirstOut) {
    std::mutex mutex;
    std::vector<int> order;
    Gate gate;
    OperationRegistry operations;
    operations.add(OperationNumber::capture_stage, CallMode::posted, noArguments([&] {
                       gate.wait();
                       return Bytes{};
                   }));
    operations.add(OperationNumber::print_photo, CallMode::posted,
                   [&](ByteReader& arguments) -> OperationBody {
                       const auto index = static_cast<int>(arguments.readU32());
                       return [&, index] {
                           std::lock_guard lock(mutex);
                           order.push_back(index);
                           return Bytes{};
                       };
                   });
    // With a second worker, tasks would still leave the queue in order but could append to the
    // list out of order.
    CallLayer layer(std::move(operations), 1);
    Replies replies;
    layer.post(4, {}, replies.handler()); // holds the worker while the queue fills
    for (std::uint32_t i = 0; i < 20; ++i) {
        ByteWriter writer;
        writer.writeU32(i);
        // The writer dies at the end of each round; this works because the index is decoded before
        // post returns.
        layer.post(19, writer.bytes(), replies.handler());
    }
    gate.open();
    // 21 replies are the blocking operation plus the 20 numbered ones.
    replies.waitFor(21);
    std::lock_guard lock(mutex);
    std::vector<int> expected(20);
    for (int i = 0; i < 20; ++i) {
        expected[static_cast<std::size_t>(i)] = i;
    }
    EXPECT_EQ(order, expected);
}

TEST(CallPool, AThreadTheSystemRefusesFailsTheCallWithTheReason) {
    OperationRegistry operations;
    operations.add(OperationNumber::init_app, CallMode::posted,
                   noArguments([] { return Bytes{}; }));
    std::atomic<int> attempts{0};
    CallLayer layer(std::move(operations), 2, [&](std::function<void()> body) {
        // Only the first start is refused. No worker is running at that moment, so the pool passes
        // the exception on and queues nothing; had one been running, it would have carried on with
        // that one.
        if (attempts++ == 0) {
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                    "pthread_create");
        }
        startDetachedThread(std::move(body));
    });
    Replies replies;

    layer.post(9, {}, replies.handler());
    // Answered on this thread, since no worker exists to answer it.
    ASSERT_EQ(replies.count(), 1u);
    const auto refused = replies.waitFor(1);
    EXPECT_EQ(refused.outcome, Outcome::failure);
    // The reason is the error code's message alone, without the pthread_create prefix given to the
    // exception. It is taken from the same code here because its wording depends on the platform.
    EXPECT_EQ(refused.text,
              "native operation 9 (init_app) could not get a worker thread: " +
                  std::make_error_code(std::errc::resource_unavailable_try_again).message());

    // The refusal is not permanent: the next call gets its workers.
    layer.post(9, {}, replies.handler());
    EXPECT_EQ(replies.waitFor(2).outcome, Outcome::ok);
}

} // namespace
} // namespace nativecore::boundary
