/*
 * Plays both the running instance and a second start over a local socket. The fixture's listener
 * replies with answer_ and counts requests and departures, while askToComeForward() asks from
 * another thread. The listener is served by the test thread's event loop, so asking on that thread
 * would block the very loop that has to answer. listen() must succeed before a question can be
 * answered.
 */
#include "host/instance_activation.h"
#include "platform/scoped_temp_folder.h"
#include "testing/file_text.h"

#include <QLocalSocket>
#include <QTest>
#include <future>
#include <gtest/gtest.h>

namespace mivo::host {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The second start's request runs on a thread of its own, as it runs in its own process, while
// this thread's loop serves the listener.
ActivationAnswer askWhileServing(const fs::path& socket,
                                 std::chrono::milliseconds timeout = 3000ms) {
    // The loop runs for up to 10 s, longer than the 3 s default timeout. get() then waits for the
    // thread to end, so the captured references stay valid.
    auto asked = std::async(std::launch::async, [&] { return askToComeForward(socket, timeout); });
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return asked.wait_for(0ms) == std::future_status::ready; }, 10000));
    return asked.get();
}

class InstanceActivationTest : public ::testing::Test {
  protected:
    fs::path socket() const { return temp_.path() / "Mivobox.SingleInstance"; }

    platform::ScopedTempFolder temp_;
    int requests_ = 0;
    int left_ = 0;
    ActivationAnswer answer_ = ActivationAnswer::front;
    // Declared last and so destroyed first, while the counters its callbacks touch still exist.
    // answer_ is read at each request, so a test can change it between two.
    ActivationListener listener_{[this] {
                                     ++requests_;
                                     return answer_;
                                 },
                                 [this] { ++left_; }};
};

TEST_F(InstanceActivationTest, FirstInstanceIsAskedAndAnswers) {
    ASSERT_TRUE(listener_.listen(socket()));
    EXPECT_EQ(askWhileServing(socket()), ActivationAnswer::front);
    answer_ = ActivationAnswer::hidden;
    EXPECT_EQ(askWhileServing(socket()), ActivationAnswer::hidden)
        << "nothing shown yet: asked, but not in front";
    EXPECT_EQ(requests_, 2);
    EXPECT_EQ(left_, 0);
}

TEST_F(InstanceActivationTest, AnInstanceWhoseStartFailedAnswersLeavingAndThenLeaves) {
    ASSERT_TRUE(listener_.listen(socket()));
    answer_ = ActivationAnswer::leaving;
    EXPECT_EQ(askWhileServing(socket()), ActivationAnswer::leaving);
    EXPECT_EQ(requests_, 1);
    EXPECT_EQ(left_, 1) << "it leaves once the answer is out";
}

TEST_F(InstanceActivationTest, SocketLeftByAnEndedInstanceIsTakenOver) {
    // A plain file stands in for the leftover socket; a Unix socket cannot be bound to a path that
    // exists, so listen() has to clear it.
    testing::writeFileText(socket(), "left behind");
    ASSERT_TRUE(listener_.listen(socket()));
    EXPECT_EQ(askWhileServing(socket()), ActivationAnswer::front);
    EXPECT_EQ(requests_, 1);
}

TEST_F(InstanceActivationTest, NobodyListeningAnswersNothingAtOnce) {
    // The 2 s limit lies below the 3 s timeout, so passing means the question failed early instead
    // of running out.
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(askWhileServing(socket()), ActivationAnswer::none);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
}

TEST_F(InstanceActivationTest, OtherRequestsBringNothingForward) {
    ASSERT_TRUE(listener_.listen(socket()));
    QLocalSocket peer;
    peer.connectToServer(QString::fromStdString(socket().string()));
    ASSERT_TRUE(peer.waitForConnected(2000));
    peer.write("show\n");
    // Once the listener has hung up it has dealt with the line, so the count below is final.
    EXPECT_TRUE(QTest::qWaitFor([&] { return peer.state() == QLocalSocket::UnconnectedState; }));
    EXPECT_EQ(requests_, 0);
}

} // namespace
} // namespace mivo::host
