/*
 * Exercises the channel as its threads use it: values arrive in order, and either end can find out
 * that the other is gone. Where a test needs an end to disappear at a given moment, it destroys it
 * explicitly, through a unique_ptr or by moving it into a short-lived scope. The threaded tests
 * hand the ends over by move, so the ending of the detached thread is what disconnects the
 * channel.
 */
#include "core/boundary/channel.h"
#include "core/boundary/thread_spawn.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace nativecore::boundary {
namespace {

using namespace std::chrono_literals;

// The way the readers of helper processes use it: a detached thread owns the sending end and the
// input it reads from, and the consumer sees the end of the thread as a disconnected channel.
TEST(Channel, ADetachedReaderHandsOverItsLinesThenDisconnects) {
    auto [sender, receiver] = makeChannel<std::string>();
    auto lines = std::make_unique<std::vector<std::string>>(
        std::vector<std::string>{"OK CONNECT", "", "EVENT frame"});
    spawnDetachedThread(
        [](Sender<std::string> out, std::unique_ptr<std::vector<std::string>> input) {
            for (auto& line : *input) {
                if (!out.send(std::move(line))) {
                    return;
                }
            }
        },
        std::move(sender), std::move(lines));

    EXPECT_EQ(receiver.receive(), "OK CONNECT");
    // An empty line is a value like the others and must stay distinct from the absent value that
    // marks the end.
    EXPECT_EQ(receiver.receive(), "");
    EXPECT_EQ(receiver.receive(), "EVENT frame");
    // Blocks until the thread's sender is destroyed, so no sleep or join is needed.
    EXPECT_EQ(receiver.receive(), std::nullopt);
    EXPECT_EQ(receiver.receiveFor(1ms).status, ReceiveStatus::disconnected);
}

TEST(Channel, DisconnectsOnlyWhenTheLastSenderIsGoneAndTheQueueIsDrained) {
    auto [sender, receiver] = makeChannel<int>();
    auto copy = std::make_unique<Sender<int>>(sender);
    EXPECT_TRUE(sender.send(1));
    { [[maybe_unused]] auto gone = std::move(sender); }
    // The original sender died in the scope above, taking the count from 2 to 1, so the channel is
    // still connected.
    EXPECT_TRUE(copy->send(2));
    copy.reset();

    // A zero timeout still yields a queued value, because the condition is checked before any
    // waiting.
    auto first = receiver.receiveFor(0ms);
    EXPECT_EQ(first.status, ReceiveStatus::received);
    EXPECT_EQ(first.value, 1);
    EXPECT_EQ(receiver.receive(), 2);
    EXPECT_EQ(receiver.receiveFor(0ms).status, ReceiveStatus::disconnected);
}

TEST(Channel, WaitingWithoutValuesTimesOutWhileASenderRemains) {
    auto [sender, receiver] = makeChannel<int>();
    const auto result = receiver.receiveFor(5ms);
    EXPECT_EQ(result.status, ReceiveStatus::timedOut);
    EXPECT_FALSE(result.value.has_value());
    EXPECT_TRUE(sender.send(3));
    EXPECT_EQ(receiver.receiveFor(5ms).value, 3);
}

TEST(Channel, SendFailsOnceTheReceiverIsGone) {
    auto channel = std::make_unique<std::pair<Sender<std::string>, Receiver<std::string>>>(
        makeChannel<std::string>());
    // A copy, so that a sender survives when the pair is destroyed together with its receiver.
    Sender<std::string> sender = channel->first;
    EXPECT_TRUE(sender.send("queued, then dropped with the receiver"));
    channel.reset();
    EXPECT_FALSE(sender.send("nobody listens"));
}

TEST(Channel, AReaderEndsWhenItsConsumerDrops) {
    auto [sender, receiver] = makeChannel<int>();
    // The go channel holds the thread between its first send and its loop until the receiver is
    // gone. Without it, the thread could queue any number of values first and the final count
    // would vary.
    auto [goSender, goReceiver] = makeChannel<int>();
    auto [doneSender, doneReceiver] = makeChannel<int>();
    spawnDetachedThread(
        [](Sender<int> out, Receiver<int> go, Sender<int> done) {
            int sent = 0;
            if (out.send(sent)) {
                ++sent;
            }
            go.receive();
            while (out.send(sent)) {
                ++sent;
            }
            done.send(sent);
        },
        std::move(sender), std::move(goReceiver), std::move(doneSender));
    EXPECT_EQ(receiver.receive(), 0);
    { [[maybe_unused]] auto dropped = std::move(receiver); }
    goSender.send(1);
    // The first send raised the count to 1 and the next one, after the drop, failed.
    EXPECT_EQ(doneReceiver.receive(), 1);
}

} // namespace
} // namespace nativecore::boundary
