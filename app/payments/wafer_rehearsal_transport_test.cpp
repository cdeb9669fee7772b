/*
 * Tests the rehearsal transport from both of its sides: controller lines go in through the
 * Waferstar transport, and operator decisions go in as command files on disk. The results are read
 * back from the status file and from the lines the listener collected. Time stands still unless a
 * test moves it, since polls run when pollTimers_ is fired and timestamps change when clock_ is
 * advanced. A command needs connect() first, because opening creates the instance ID that decide()
 * copies out of the status. The last test drives the simulated reader alone, at the level of its
 * bytes.
 */
#include "app/payments/transport_listener_for_test.h"
#include "app/payments/wafer_payment_transport.h"
#include "app/payments/wafer_rehearsal_transport.h"
#include "app/support/clock.h"
#include "app/support/timer_factory.h"
#include "platform/scoped_temp_folder.h"

#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>

namespace mivo::payments {
namespace {

using namespace std::chrono_literals;
using testing::runTask;
using Json = nlohmann::json;

// The middle fields repeat the simulated reader's setup reply in decimal: level 3, 1203 from the
// bytes 12 03, scale 1, 2 decimals, 0x1E as 30 and 0x0D as 13.
const QString kRehearsalIdle = QStringLiteral("d,STATUS,IDLE,#,3,1203,1,2,30,13,1");

// The controller's view of a rehearsal: the Waferstar transport over the rehearsal transport,
// with the command poll on timers the test fires and the status stamped by a hand-moved clock.
// The Waferstar reply waits get timers of their own that never fire.
class RehearsalTest : public ::testing::Test {
  protected:
    RehearsalTest() {
        auto rehearsal = std::make_unique<WaferRehearsalTransport>(folder(), pollTimers_, clock_);
        // Taken before the move below, which hands ownership to wafer_; the pointer is usable as
        // long as wafer_ lives.
        rehearsal_ = rehearsal.get();
        wafer_ = std::make_unique<WaferPaymentTransport>(
            std::move(rehearsal), WaferPaymentTransport::Options{}, replyTimers_);
        listener_.emplace(*wafer_);
    }
    // Closing waits for a running poll and the final status write, so nothing still uses the
    // folder when temp_ is destroyed.
    void TearDown() override { runTask(wafer_->close()); }

    std::filesystem::path folder() const { return temp_.path() / "wafer-rehearsal"; }

    void connect() {
        runTask(wafer_->open(QString::fromLatin1(kRehearsalPort)));
        runTask(send("D,2"));
        // A fatal assertion in a helper leaves just the helper, so the calling test would still
        // run on after a failure here.
        ASSERT_EQ(listener_->lines.value(0), kRehearsalIdle);
    }
    QCoro::Task<> send(const char* line) { return wafer_->write(QByteArray(line) + "\n"); }
    void orderFifty() { runTask(send("D,REQ,50.00,1")); }

    Json status() const {
        std::ifstream in(folder() / "status.json");
        std::stringstream text;
        text << in.rdbuf();
        // The closing brace and newline are the last bytes of a status, so this catches a
        // truncated file before the parser does.
        EXPECT_TRUE(text.str().ends_with("}\n")) << text.str();
        return Json::parse(text.str());
    }

    // Writes the command file whole and runs one poll tick.
    Json command(const std::string& text) {
        // The unnamed stream closes at the end of this statement, which flushes the text before
        // the rename makes it visible to the poll.
        std::ofstream(folder() / "command.part") << text;
        std::filesystem::rename(folder() / "command.part", folder() / "command.json");
        // One firing is enough, because the poll claims the file by renaming it. Its disappearance
        // shows that the command was picked up, not that it was accepted; the returned
        // controlResult tells that.
        pollTimers_->fireAll();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return !std::filesystem::exists(folder() / "command.json"); }, kPeerWaitMs));
        return status()["controlResult"];
    }
    // Names the current instance and request as the tool would. Passing requestId replaces just
    // the request, which is how a test sends a decision that is out of date.
    Json decide(const std::string& action, std::optional<Json> requestId = std::nullopt) {
        const Json now = status();
        const Json body{{"action", action},
                        {"id", "tool-" + action},
                        {"instanceId", now["instanceId"]},
                        {"requestId", requestId ? *requestId : now["requestId"]}};
        return command(body.dump());
    }
    static Json accepted(const std::string& id) { return Json{{"id", id}, {"accepted", true}}; }
    static Json refused(const Json& id, const std::string& error) {
        return Json{{"id", id}, {"accepted", false}, {"error", error}};
    }

    // Declared first and so destroyed last, after the transports that write into its folder.
    platform::ScopedTempFolder temp_{"wafer-rehearsal"};
    std::shared_ptr<support::ManualTimerFactory> pollTimers_ =
        std::make_shared<support::ManualTimerFactory>();
    std::shared_ptr<support::ManualTimerFactory> replyTimers_ =
        std::make_shared<support::ManualTimerFactory>();
    std::shared_ptr<support::ManualClock> clock_ = std::make_shared<support::ManualClock>(
        support::ManualClock::TimePoint{std::chrono::seconds{1'700'000'000}});
    WaferRehearsalTransport* rehearsal_ = nullptr;
    std::unique_ptr<WaferPaymentTransport> wafer_;
    std::optional<TransportListener> listener_;
};

TEST_F(RehearsalTest, OpensOnlyOnItsOwnPortAndPublishesAFreshInstance) {
    EXPECT_EQ(errorOf(rehearsal_->open(QStringLiteral("COM3"))),
              QStringLiteral("Invalid rehearsal port."));
    std::filesystem::create_directories(folder());
    // Stands for a command left by an earlier session; open() has to delete it unread.
    std::ofstream(folder() / "command.json") << R"({"action":"approve"})";

    runTask(rehearsal_->open(QString::fromLatin1(kRehearsalPort)));
    EXPECT_FALSE(std::filesystem::exists(folder() / "command.json"));
    const Json first = status();
    EXPECT_EQ(first["phase"], "disabled");
    EXPECT_EQ(first["connected"], true);
    EXPECT_EQ(first["simulation"], true);
    EXPECT_EQ(first["currency"], "CZK");
    EXPECT_TRUE(first["requestId"].is_null());
    const std::string instance = first["instanceId"];
    EXPECT_EQ(instance.size(), 32u);
    EXPECT_EQ(instance.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(pollTimers_->runningIntervals(), std::vector<std::chrono::milliseconds>{200ms});

    runTask(rehearsal_->close());
    EXPECT_EQ(status()["phase"], "disconnected");
    EXPECT_TRUE(pollTimers_->runningIntervals().empty());
    // The same object opened again must publish another instance ID, so commands written for the
    // first session no longer match.
    runTask(rehearsal_->open(QString::fromLatin1(kRehearsalPort)));
    EXPECT_NE(status()["instanceId"], instance);
}

// Follows the phases from idle through waiting_for_card and approved back to idle, reading the
// status file after each step.
TEST_F(RehearsalTest, ApprovedSaleRunsThroughThePhases) {
    connect();
    EXPECT_EQ(status()["phase"], "idle");
    EXPECT_EQ(status()["readerEnabled"], true);
    orderFifty();
    const Json waiting = status();
    EXPECT_EQ(waiting["phase"], "waiting_for_card");
    EXPECT_EQ(waiting["priceMinor"], 5000);
    EXPECT_EQ(waiting["productId"], 1);
    // 50.00 is sent as 5000 minor units, 0x1388, followed by product 1 as 00 01.
    EXPECT_EQ(waiting["lastWireCommand"], "13 00 13 88 00 01");
    EXPECT_EQ(waiting["requestId"].get<std::string>().size(), 32u);

    EXPECT_EQ(decide("approve"), accepted("tool-approve"));
    EXPECT_EQ(status()["phase"], "approved");
    ASSERT_TRUE(listener_->waitForLine(QStringLiteral("d,STATUS,RESULT,1,50.00")));
    // The same decision again finds nothing to decide.
    EXPECT_EQ(decide("approve"),
              refused("tool-approve", "Bad state: No payment is waiting for a decision."));

    // Ending the sale sends two reader commands: 13 02 records the successful delivery, then 13 04
    // ends the session. The outcome survives the second one, which changes just the phase.
    runTask(send("D,END"));
    const Json done = status();
    EXPECT_EQ(done["lastOutcome"], "delivery_succeeded");
    EXPECT_EQ(done["phase"], "idle");
    EXPECT_EQ(done["lastWireCommand"], "13 04");
    EXPECT_TRUE(listener_->failures.isEmpty());
}

// The cancel reaches the reader as 13 01, so decline() runs while the phase is "cancelling" and
// records "cancelled", although no operator took part.
TEST_F(RehearsalTest, GuestCancelWhileWaitingRecordsCancelled) {
    connect();
    orderFifty();
    runTask(send("D,REQ,-1"));
    // The controller ends the session in reaction to the decline, so "idle" may arrive after
    // send() has returned.
    ASSERT_TRUE(QTest::qWaitFor([&] { return status()["phase"] == "idle"; }, kPeerWaitMs));
    EXPECT_EQ(status()["lastOutcome"], "cancelled");
    EXPECT_TRUE(listener_->lines.contains(QStringLiteral("d,STATUS,RESULT,-1")));
}

// Here the decline comes while the phase is still "waiting_for_card", which is what makes the
// outcome "declined" and not "cancelled".
TEST_F(RehearsalTest, DeclineEndsTheVendAsDeclined) {
    connect();
    orderFifty();
    EXPECT_EQ(decide("decline"), accepted("tool-decline"));
    ASSERT_TRUE(listener_->waitForLine(QStringLiteral("d,STATUS,RESULT,-1")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return status()["phase"] == "idle"; }, kPeerWaitMs));
    EXPECT_EQ(status()["lastOutcome"], "declined");
}

TEST_F(RehearsalTest, BadCommandFilesAreRefusedAndPollingGoesOn) {
    connect();
    orderFifty();
    // Kept from a request that is then cancelled, so that after the second order it is a
    // well-formed but outdated ID.
    const Json earlier = status()["requestId"];
    runTask(send("D,REQ,-1"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return status()["phase"] == "idle"; }, kPeerWaitMs));
    orderFifty();
    // An array fails before any ID can be read, so the result carries a null id.
    EXPECT_EQ(command("[1, 2]")["id"], nullptr);
    EXPECT_EQ(command("[1, 2]")["accepted"], false);
    EXPECT_EQ(command("not json")["accepted"], false);
    // The numeric id is refused for its type and still comes back unchanged in the result.
    EXPECT_EQ(command(R"({"action":"approve","id":7})"),
              refused(7, "Bad state: Missing command ID."));
    EXPECT_EQ(command(R"({"action":"approve","id":"x","instanceId":"other"})"),
              refused("x", "Bad state: Request changed; inspect current status first."));
    EXPECT_EQ(decide("approve", earlier),
              refused("tool-approve", "Bad state: Request changed; inspect current status first."));
    // Instance and request are both current here, so the refusal can come just from the unknown
    // action.
    EXPECT_EQ(decide("shake"), refused("tool-shake", "Bad state: Unknown rehearsal action."));
    // None of the refusals above may touch the pending vend.
    EXPECT_EQ(status()["phase"], "waiting_for_card");

    // A reset is taken whatever request it names.
    EXPECT_EQ(decide("reset", earlier), accepted("tool-reset"));
    const Json reset = status();
    EXPECT_EQ(reset["phase"], "disabled");
    EXPECT_EQ(reset["readerEnabled"], false);
    EXPECT_EQ(reset["lastOutcome"], "reset");
    // The poll timer still runs, which shows that bad commands were answered and not treated as
    // file failures.
    EXPECT_EQ(pollTimers_->runningIntervals().size(), 1u);
}

TEST_F(RehearsalTest, DisconnectCommandDropsTheAdapterConnection) {
    connect();
    EXPECT_EQ(decide("disconnect"), accepted("tool-disconnect"));
    EXPECT_EQ(status()["phase"], "disconnected");
    EXPECT_EQ(status()["connected"], false);
    // The listener sits on the outer transport, so it sees that transport's own message and not
    // the "Simulated USB removed." of the layer below.
    ASSERT_TRUE(listener_->waitForFailure());
    EXPECT_EQ(listener_->failures.value(0), QStringLiteral("Wafer serial connection lost."));
}

TEST_F(RehearsalTest, IdleStatusIsRefreshedEveryFifthTick) {
    connect();
    const Json before = status()["updatedAt"];
    // Moves the clock before the ticks, so any publish among the first four would change updatedAt
    // and be noticed.
    clock_->advance(1s);
    for (int tick = 1; tick < 5; ++tick) {
        pollTimers_->fireAll();
    }
    EXPECT_EQ(status()["updatedAt"], before);
    pollTimers_->fireAll();
    // No command file was present, so all five ticks count as idle polls.
    EXPECT_EQ(rehearsal_->pollCount(), 5);
    EXPECT_NE(status()["updatedAt"], before);
}

TEST(WaferSimulatedTransport, AnswersLikeTheAdapterAndApprovesOnlyWhenTold) {
    WaferSimulatedTransport simulated;
    EXPECT_EQ(errorOf(simulated.write(QByteArray("\x14\x01", 2))),
              QStringLiteral("Simulated Wafer disconnected."));
    TransportListener listener(simulated);
    runTask(simulated.open(QStringLiteral("ignored")));
    EXPECT_EQ(runTask(simulated.availablePorts()), QStringList{QStringLiteral("SIMULATED")});
    // approve() is a plain function that throws at once; the coroutine around it stores the
    // exception in a task, the form errorOf() is given elsewhere.
    EXPECT_EQ(errorOf([&]() -> QCoro::Task<> {
                  simulated.approve();
                  co_return;
              }()),
              QStringLiteral("No pending simulated vend."));

    runTask(simulated.write(QByteArray("\x11\x00\x03\x00\x00\x00", 6)));
    runTask(simulated.write(QByteArray("\x13\x00\x13\x88\x00\x01", 6)));
    simulated.approve();
    // The setup reply ends in its checksum: the eight bytes before it add up to 71, or 0x47. The
    // acknowledgement and the approval carry none, and the approval starts with 10.
    EXPECT_EQ(listener.lines, (QStringList{"01 03 12 03 01 02 1e 0d 47 ", "00 ", "10 05 13 88 "}));
    // Each line arrives in two chunks, split in the middle of its text.
    ASSERT_EQ(listener.chunks.size(), 6);
    // Three lines make six chunks, so indexes 2 and 3 are the acknowledgement. Its text is five
    // characters long, and halving rounds down to two.
    EXPECT_EQ(listener.chunks[2] + listener.chunks[3], QByteArray("00 \r\n"));
    EXPECT_EQ(listener.chunks[2], QByteArray("00"));

    simulated.disconnect();
    EXPECT_EQ(listener.failures, QStringList{QStringLiteral("Simulated USB removed.")});
    EXPECT_FALSE(simulated.isOpen());
}

} // namespace
} // namespace mivo::payments
