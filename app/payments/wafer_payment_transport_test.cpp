/*
 * Runs the Waferstar transport end to end against a simulated card reader on a pseudo-terminal and
 * checks both of its sides. A test writes Qibixx command lines into the transport, then compares
 * the MDB bytes the simulator received and the status lines and failures the listener collected.
 * The fixture's start() must come first and setUp() next wherever a test needs a configured
 * reader. Reader events arrive through the Qt event loop, so tests wait for a line, a failure or a
 * count of sent commands before asserting. Reply timeouts run on manual timers, so no test sits
 * through the real five seconds.
 */
#include "app/payments/native_core_serial_port_for_test.h"
#include "app/payments/serial_payment_transport.h"
#include "app/payments/threaded_payment_serial_operations.h"
#include "app/payments/transport_listener_for_test.h"
#include "app/payments/wafer_payment_transport.h"
#include "app/support/timer_factory.h"
#include "testing/termsim/terminal_simulator.h"

#include <gtest/gtest.h>

namespace mivo::payments {
namespace {

using namespace std::chrono_literals;
using testing::runTask;
using Simulator = mivo::testing::TerminalSimulator;
using Scenario = Simulator::Scenario;
using Commands = std::vector<std::string>;

// The setup bytes, written out by hand from the adapter's command table.
const std::string kReaderDisable = "14 00";
const std::string kSetupConfig = "11 00 03 00 00 00";
const std::string kRequestId = "17 00 4D 49 56 30 30 30 30 30 30 30 30 30 30 30 31 4D 49 56 4F 42 "
                               "4F 58 20 20 20 20 20 01 00";
const std::string kMaxMinPrices = "11 01 FF FE 00 00";
const std::string kAlwaysIdle = "17 04 00 00 00 20";
const std::string kReaderEnable = "14 01";
// The order is part of the expectation, because tests compare the whole list. The strings are
// copied during static initialisation, which follows the order of definition in a file, so this
// list must stay below the six constants it uses.
const Commands kFullSetup{kReaderDisable, kSetupConfig, kRequestId,
                          kMaxMinPrices,  kAlwaysIdle,  kReaderEnable};

// After the # come the reader's MDB level, currency, scale and decimals, here 3, 1203, 1 and 2.
// The 13 is the reader's option byte 0x0D in decimal. The last field is 1 here and 0 for the
// readers that WaferUnsuitableTest expects to be turned down.
const QString kIdleWithSetup = QStringLiteral("d,STATUS,IDLE,#,3,1203,1,2,30,13,1");

// Returns the options by value so that a test can still change reader fields, such as the decimals
// or the level, before handing them to start().
Simulator::Options terminal(Scenario scenario = Scenario::approve) {
    Simulator::Options options;
    options.dialect = Simulator::Dialect::wafer;
    options.scenario = scenario;
    return options;
}

// The booth's Waferstar transport over the serial transport at 9600 baud and the native core's
// payment port, against the card terminal simulator on a pseudo-terminal; reply waits run on
// timers the test fires.
class WaferTest : public ::testing::Test {
  protected:
    // The order matters: the simulator must exist before its tty path can be opened, and the
    // listener is attached before open() so that it misses nothing the reader sends. Returning
    // means the port is open, but no MDB command has been sent yet; that takes setUp().
    void start(Simulator::Options options = terminal(), WaferPaymentTransport::Options flags = {}) {
        simulator_.emplace(std::move(options));
        auto serial =
            std::make_unique<SerialPaymentTransport>(port_, SerialPaymentTransport::kWaferBaud);
        transport_ = std::make_unique<WaferPaymentTransport>(std::move(serial), flags, timers_);
        listener_.emplace(*transport_);
        runTask(transport_->open(QString::fromStdString(simulator_->ttyPath())));
    }
    // The transport has to be closed, and the close awaited, before it is destroyed. Tests that
    // closed it themselves or saw it fail come through here as well, so a further close() must
    // complete without an error.
    void TearDown() override {
        if (transport_) {
            runTask(transport_->close());
        }
    }

    // Adds the line end that completes a Qibixx command. A QCoro task starts running when it is
    // created, so the command is already under way when this returns; tests use that to keep a
    // vend pending while they act as the reader.
    QCoro::Task<> write(const char* command) {
        return transport_->write(QByteArray(command) + "\n");
    }
    // Waits for the command to finish and gives the message it failed with; a command that
    // succeeds yields "no error", which never matches an expected refusal.
    QString errorOfWrite(const char* command) { return errorOf(write(command)); }
    // Not GoogleTest's SetUp hook, which differs only in its capital letter: nothing calls this
    // automatically. The write completes after the last setup command has had its answer, so
    // sent() can be compared straight afterwards.
    void setUp() { runTask(write("D,2")); }
    Commands sent() const { return simulator_->received(); }
    // Waits with the event loop running, since the transport works on this same thread and would
    // stand still in a blocking wait. It accepts more commands than asked for, so tests that care
    // about extras compare sent() as well.
    bool waitForSent(std::size_t count) {
        return QTest::qWaitFor([&] { return sent().size() >= count; }, kPeerWaitMs);
    }
    TransportListener& listener() { return *listener_; }
    WaferPaymentTransport& transport() { return *transport_; }
    Simulator& simulator() { return *simulator_; }

    // Shared with the transport, so a test can see which reply waits are running and make them
    // expire at once.
    std::shared_ptr<support::ManualTimerFactory> timers_ =
        std::make_shared<support::ManualTimerFactory>();

  private:
    std::shared_ptr<PaymentSerialOperations> port_ =
        std::make_shared<ThreadedPaymentSerialOperations>(
            std::make_unique<NativeCorePaymentSerialPort>());
    // Members are destroyed in reverse order: the listener goes before the transport it refers to,
    // and the transport before the simulator at the other end of its line. Keep the declarations
    // in this order.
    std::optional<Simulator> simulator_;
    std::unique_ptr<WaferPaymentTransport> transport_;
    std::optional<TransportListener> listener_;
};

// Pins down the setup from the outside: six commands in a fixed order, and a single status line at
// the end rather than one for each step.
TEST_F(WaferTest, SetupSendsItsBytesExactlyAndReportsTheReader) {
    start();
    setUp();
    EXPECT_EQ(sent(), kFullSetup);
    EXPECT_EQ(listener().lines, QStringList{kIdleWithSetup});
    EXPECT_EQ(transport().readerLabel(), QStringLiteral("Nayax NYX 0000A123456"));
    EXPECT_EQ(transport().featureBits(), 0x20u);
    EXPECT_EQ(transport().statusText(),
              QStringLiteral("Waferstar connected • Nayax NYX 0000A123456 • MDB 3 • currency 1203 "
                             "• scale 1 • decimals 2.\n"));
    // Each answered command must also have stopped its timer. One left running could later expire
    // against a command that had nothing to do with it.
    EXPECT_TRUE(timers_->runningIntervals().empty());
}

// Walks through a whole sale: request, approval, status query, settlement and back to idle.
TEST_F(WaferTest, PaidVendFollowsTheExampleByteForByte) {
    start();
    setUp();
    runTask(write("D,REQ,50.00,1"));
    // The approval is a separate reader event that follows the reply to the request, so the
    // finished write alone doesn't mean the card was charged.
    ASSERT_TRUE(listener().waitForLine(QStringLiteral("d,STATUS,RESULT,1,50.00")));
    // Every status query first proves the same reader is on the bus, then repeats the result.
    runTask(write("D,STATUS"));
    runTask(write("D,END"));
    // The first idle line came from the setup, so the second one marks the end of the card
    // session.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return listener().lines.count(kIdleWithSetup) == 2; }, kPeerWaitMs));
    // 50.00 is 5000 minor units, which is 13 88 in hex at scale 1 and two decimals, followed by
    // product 00 01. The identity request comes from D,STATUS. D,END then accounts for two
    // commands: vend success for product 1 and session complete.
    Commands expected = kFullSetup;
    expected.insert(expected.end(), {"13 00 13 88 00 01", kRequestId, "13 02 00 01", "13 04"});
    EXPECT_EQ(sent(), expected);
    EXPECT_EQ(listener().lines,
              (QStringList{kIdleWithSetup, "d,STATUS,VEND", "d,STATUS,CREDIT,-1",
                           "d,STATUS,RESULT,1,50.00",
                           "d,STATUS,RESULT,1,50.00,#,3,1203,1,2,30,13,1", kIdleWithSetup}));
    EXPECT_TRUE(listener().failures.isEmpty());
    // The vend is closed: a new one may start.
    runTask(write("D,REQ,10.05,2"));
    EXPECT_TRUE(waitForSent(expected.size() + 1));
    // 10.05 is 1005 minor units, or 03 ED, followed by product 2.
    EXPECT_EQ(sent().back(), "13 00 03 ED 00 02");
}

// One way for a vend to end without payment. The booth never writes D,END in these cases, so the
// commands in afterVend that close the session must come from the transport itself.
struct EndingCase {
    const char* name;
    Scenario scenario;
    const char* cancelCommand; // written after the vend request, or none
    Commands afterVend;        // what the booth sends after its vend request
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name in its
// messages; without it the struct would appear as a dump of raw bytes.
void PrintTo(const EndingCase& c, std::ostream* out) {
    *out << c.name;
}

class WaferEndingTest : public WaferTest, public ::testing::WithParamInterface<EndingCase> {};

// Whichever side ends the vend, the controller must see RESULT,-1 and then an idle reader, with no
// failure reported.
TEST_P(WaferEndingTest, DeclinedVendsCloseTheSessionByThemselves) {
    const EndingCase& c = GetParam();
    start(terminal(c.scenario));
    setUp();
    runTask(write("D,REQ,50.00,1"));
    if (c.cancelCommand) {
        // A second cancel during the same vend sends nothing more.
        QCoro::Task<> first = write(c.cancelCommand);
        // Both cancels are started before either is awaited, so the second meets a cancel that is
        // still in progress. Both must complete without an error.
        QCoro::Task<> second = write(c.cancelCommand);
        runTask(std::move(first));
        runTask(std::move(second));
    }
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return listener().lines.count(kIdleWithSetup) == 2; }, kPeerWaitMs));
    EXPECT_TRUE(listener().lines.contains(QStringLiteral("d,STATUS,RESULT,-1")));
    const Commands all = sent();
    // The + 1 skips the vend request itself, leaving only what followed it.
    EXPECT_EQ(Commands(all.begin() + static_cast<long>(kFullSetup.size()) + 1, all.end()),
              c.afterVend);
    EXPECT_TRUE(listener().failures.isEmpty());
    EXPECT_EQ(transport().stateText(), "IDLE");
}

// A decline has already ended the vend at the reader, so only session complete (13 04) is sent. A
// cancellation, whether by the guest or the booth, needs vend cancel (13 01) first.
INSTANTIATE_TEST_SUITE_P(
    Endings, WaferEndingTest,
    ::testing::Values(
        EndingCase{"CardDeclined", Scenario::decline, nullptr, {"13 04"}},
        EndingCase{"GuestCancelsAtTheReader", Scenario::cancel, nullptr, {"13 01", "13 04"}},
        EndingCase{"BoothCancelsTwice", Scenario::waitForCard, "D,REQ,-1", {"13 01", "13 04"}}),
    [](const ::testing::TestParamInfo<EndingCase>& info) { return std::string(info.param.name); });

// The scenario leaves the vend request unanswered, so the write stays pending until the test fires
// the timer.
TEST_F(WaferTest, ReplyWaitTimesOutAfterFiveSecondsAndTheNextCommandStillRuns) {
    start(terminal(Scenario::timeOut));
    setUp();
    QCoro::Task<> vend = write("D,REQ,50.00,1");
    ASSERT_TRUE(waitForSent(kFullSetup.size() + 1));
    // Exactly one wait may be running, because commands go out one at a time; its length is
    // kReplyWait.
    EXPECT_EQ(timers_->runningIntervals(), std::vector<std::chrono::milliseconds>{5000ms});
    timers_->fireAll();
    EXPECT_EQ(errorOf(std::move(vend)),
              QStringLiteral("Wafer command timed out: no reply within 5 seconds."));
    // A timeout fails the one command and not the connection. The vend stays open too, which the
    // VEND state in the next status line shows: a missing reply does not prove that the guest
    // wasn't charged.
    EXPECT_FALSE(transport().isFailed());
    runTask(write("D,STATUS"));
    EXPECT_EQ(listener().lines.last(), QStringLiteral("d,STATUS,VEND,#,3,1203,1,2,30,13,1"));
    // The identity request of the status query reached the reader, so the timed-out command did
    // not block those queued behind it.
    EXPECT_EQ(sent().back(), kRequestId);
}

// Covers two commands in different positions: the vend is on the wire waiting for its reply, while
// the status query is still queued behind it. The first is told that the connection closed; the
// second finds the transport disconnected when its turn comes.
TEST_F(WaferTest, CloseFailsTheWaitingCommandAndDrainsTheChain) {
    start(terminal(Scenario::timeOut));
    setUp();
    QCoro::Task<> vend = write("D,REQ,50.00,1");
    QCoro::Task<> queued = write("D,STATUS");
    ASSERT_TRUE(waitForSent(kFullSetup.size() + 1));
    runTask(transport().close());
    EXPECT_EQ(errorOf(std::move(vend)), QStringLiteral("Wafer connection closed."));
    EXPECT_EQ(errorOf(std::move(queued)), QStringLiteral("Wafer is disconnected."));
    // A requested close is not a failure and must not be reported to the listener as one. The
    // reply timer has to go as well.
    EXPECT_TRUE(listener().failures.isEmpty());
    EXPECT_TRUE(timers_->runningIntervals().empty());
}

// The meaning of FF depends on whether a command is waiting: with one it is that command's
// rejection, without one it ends the transport. The second line is sent in lower case, so hex
// digits must be accepted in both cases.
TEST_F(WaferTest, NakFailsOnlyTheWaitingCommand) {
    start(terminal(Scenario::timeOut));
    setUp();
    QCoro::Task<> vend = write("D,REQ,50.00,1");
    ASSERT_TRUE(waitForSent(kFullSetup.size() + 1));
    simulator().sendLine("FF");
    EXPECT_EQ(errorOf(std::move(vend)),
              QStringLiteral("Wafer command rejected or reader did not respond."));
    EXPECT_FALSE(transport().isFailed());
    // With no command waiting, the same line is a failure of the reader's link.
    simulator().sendLine("ff");
    ASSERT_TRUE(listener().waitForFailure());
    EXPECT_EQ(listener().failures,
              QStringList{QStringLiteral("Wafer reports a reader communication failure.")});
    EXPECT_EQ(errorOfWrite("D,STATUS"), QStringLiteral("Wafer is disconnected."));
}

// One event that must end the transport. An empty lastLines means the emitted lines are not
// compared. With openVend, vendReplied tells whether the request still succeeds before the failure
// or fails with the same message.
struct FailureCase {
    const char* name;
    Scenario scenario;
    std::vector<std::string> readerLines; // what the reader sends after the setup (and vend)
    bool openVend;
    const char* failure;
    QStringList lastLines = {}; // the last lines emitted, where they matter
    bool vendReplied = false;   // the open vend's request had its reply before the failure
};

// Gives the case name in GoogleTest's messages, as for EndingCase.
void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.name;
}

class WaferFailureTest : public WaferTest, public ::testing::WithParamInterface<FailureCase> {};

// Checks a failure from all sides: the listener, the status text, the pending command, and later
// commands and reader lines.
TEST_P(WaferFailureTest, EndsTheTransportOnceAndRefusesEverythingAfter) {
    const FailureCase& c = GetParam();
    start(terminal(c.scenario));
    setUp();
    // Optional because only some cases open a vend; the task can be moved but not copied, hence
    // the std::move when its error is read.
    std::optional<QCoro::Task<>> vend;
    if (c.openVend) {
        vend = write("D,REQ,50.00,1");
        ASSERT_TRUE(waitForSent(kFullSetup.size() + 1));
    }
    for (const std::string& line : c.readerLines) {
        simulator().sendLine(line);
    }
    // The failure is awaited before the vend's result is read, since in the vendReplied cases the
    // command itself completes normally.
    ASSERT_TRUE(listener().waitForFailure());
    EXPECT_EQ(listener().failures, QStringList{QString::fromLatin1(c.failure)});
    EXPECT_EQ(transport().statusText(), QString::fromLatin1(c.failure));
    if (vend) {
        // A command that still waited fails with the same message. A reader that hangs up as
        // soon as it has read the request may already fail the request's own flush instead.
        const QString vendError = errorOf(std::move(*vend));
        const bool diedWhileWriting =
            c.scenario == Scenario::hangUp && vendError.contains(u"disconnected while writing"_qs);
        if (!diedWhileWriting) {
            EXPECT_EQ(vendError,
                      c.vendReplied ? QStringLiteral("no error") : QString::fromLatin1(c.failure));
        }
    }
    // Compares only the tail: with two expected lines and five emitted, entries 3 and 4 are
    // checked. Earlier lines, such as the idle line of the setup, don't matter here.
    for (qsizetype index = 0; index < c.lastLines.size(); ++index) {
        EXPECT_EQ(listener().lines[listener().lines.size() - c.lastLines.size() + index],
                  c.lastLines[index]);
    }
    // A reset notice would normally produce a RESET line. After a failure neither it nor another
    // command may add a line or a second failure.
    const qsizetype emitted = listener().lines.size();
    simulator().sendLine("10 00");
    EXPECT_EQ(errorOfWrite("D,STATUS"), QStringLiteral("Wafer is disconnected."));
    EXPECT_EQ(listener().lines.size(), emitted);
    EXPECT_EQ(listener().failures.size(), 1);
}

const char kInvalid[] = "Invalid MDB response; reconnect and review any active payment.";
const char kUnmatchedApproval[] = "Unmatched reader approval; review payment in Nayax Core.";

// The first group sends input that can't be read as a valid answer and shares one message. The
// later cases are mostly well-formed events that arrive at the wrong moment, such as an approval,
// decline or cancellation with no vend open; these end the transport too, because money may have
// moved without the booth knowing why.
INSTANTIATE_TEST_SUITE_P(
    Failures, WaferFailureTest,
    ::testing::Values(
        FailureCase{"GarbageAnswer", Scenario::garbage, {}, true, kInvalid},
        FailureCase{
            "LineOverTheDecoderCap", Scenario::timeOut, {std::string(1100, '0')}, true, kInvalid},
        FailureCase{"UnknownActivity", Scenario::timeOut, {"10 08 00"}, true, kInvalid},
        FailureCase{"LoneUnknownByte", Scenario::timeOut, {"0F"}, true, kInvalid},
        FailureCase{"PieceNotHex", Scenario::timeOut, {"10 0G"}, true, kInvalid},
        FailureCase{"EightyOneBytes",
                    Scenario::timeOut,
                    {[] {
                        // One byte plus 80 more makes 81 bytes in 242 characters, far shorter than
                        // the 1100 characters of LineOverTheDecoderCap, so this case is about the
                        // number of bytes and not the length of the line.
                        std::string line = "60";
                        for (int index = 0; index < 80; ++index) {
                            line += " 00";
                        }
                        return line;
                    }()},
                    true,
                    kInvalid},
        FailureCase{"HangUp", Scenario::hangUp, {}, true, "Wafer serial connection lost."},
        FailureCase{"UnsolicitedSession",
                    Scenario::unsolicitedPayment,
                    {},
                    false,
                    "Unrequested card session; review it in Nayax Core.",
                    {"d,STATUS,CREDIT,-1"}},
        FailureCase{"UnrequestedCancel",
                    Scenario::approve,
                    {"10 04"},
                    false,
                    "Unrequested reader cancellation; review the reader session.",
                    {"d,STATUS,CREDIT,-1"}},
        FailureCase{
            "ApprovalWithoutVend", Scenario::approve, {"10 05 13 88"}, false, kUnmatchedApproval},
        // The approval is also the vend request's awaited reply; then it ends the transport.
        FailureCase{"ApprovalOfFFFF",
                    Scenario::timeOut,
                    {"10 05 FF FF"},
                    true,
                    kUnmatchedApproval,
                    {},
                    true},
        FailureCase{"DeclineWithoutVend",
                    Scenario::approve,
                    {"10 06"},
                    false,
                    "Unmatched reader decline; review the terminal session."},
        FailureCase{"UnexpectedEndSession",
                    Scenario::waitForCard,
                    {"10 07"},
                    true,
                    "Reader closed the payment unexpectedly; review its outcome.",
                    {"d,STATUS,VEND", "d,STATUS,IDLE"},
                    true},
        FailureCase{"ConfigurationChanged",
                    Scenario::approve,
                    {"01 03 12 03 01 02 1E 0D 47"},
                    false,
                    "Reader configuration changed; reconnect before taking payment."}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// Amounts are converted using the reader's own decimals, so a third decimal makes units ten times
// finer: 50.00 becomes 50000 units, or C3 50.
TEST_F(WaferTest, FractionalApprovalEndsTheTransport) {
    Simulator::Options options = terminal(Scenario::timeOut);
    options.reader.decimals = 3;
    start(options);
    setUp();
    QCoro::Task<> vend = write("D,REQ,50.00,1");
    ASSERT_TRUE(waitForSent(kFullSetup.size() + 1));
    EXPECT_EQ(sent().back(), "13 00 C3 50 00 01");
    // 11 MDB units at three decimals are 1.1 minor units. The approval answers the vend request
    // before it ends the transport.
    simulator().sendLine("10 05 00 0B");
    runTask(std::move(vend));
    ASSERT_TRUE(listener().waitForFailure());
    EXPECT_EQ(listener().failures,
              QStringList{QStringLiteral("Reader approval has an unsupported fractional amount.")});
    // The amount must not be rounded down to 0.01 and reported as paid.
    EXPECT_FALSE(listener().lines.contains(QStringLiteral("d,STATUS,RESULT,1,0.01")));
}

// The first query passes with the original serial number, so the failure of the second can only
// come from the change. The caller and the listener get different messages: the command's own
// error and the advice to reconnect.
TEST_F(WaferTest, ChangedReaderIdentityEndsTheTransportAtTheNextStatusQuery) {
    start();
    setUp();
    runTask(write("D,STATUS"));
    simulator().changeSerial("0000A1-99999");
    EXPECT_EQ(errorOfWrite("D,STATUS"), QStringLiteral("Reader identity changed."));
    EXPECT_EQ(listener().failures,
              QStringList{QStringLiteral(
                  "Reader identity or capabilities changed; reconnect before payment.")});
}

// A reset wipes the reader's side of the setup, so the transport must stop treating it as
// configured, although the setup values it read earlier still appear in the status line.
TEST_F(WaferTest, JustResetOutsideTheSetupReportsResetAndUndoesTheSetup) {
    start();
    setUp();
    simulator().sendLine("10 00");
    ASSERT_TRUE(listener().waitForLine(QStringLiteral("d,STATUS,RESET")));
    const std::size_t before = sent().size();
    // No identity check once the setup is gone, and no payments.
    runTask(write("D,STATUS"));
    EXPECT_EQ(listener().lines.last(), QStringLiteral("d,STATUS,RESET,#,3,1203,1,2,30,13,1"));
    EXPECT_EQ(errorOfWrite("D,REQ,50.00,1"),
              QStringLiteral("Wafer is not ready for a new payment."));
    // Neither the query nor the refused vend may put anything on the bus.
    EXPECT_EQ(sent().size(), before);
}

// Here the reader answers the disable command with a reset, which is expected at that point. Setup
// has to carry on through all six commands and end in IDLE without a RESET line.
TEST_F(WaferTest, JustResetDuringTheSetupIsNotReported) {
    Simulator::Options options = terminal();
    options.reader.resetsWhenDisabled = true;
    start(options);
    setUp();
    EXPECT_EQ(sent(), kFullSetup);
    EXPECT_EQ(listener().lines, QStringList{kIdleWithSetup});
    EXPECT_EQ(transport().stateText(), "IDLE");
}

// The status query after D,0 sends no identity request, so the disable command is still the last
// one received, and the state is back to INIT.
TEST_F(WaferTest, MasterOffDisablesTheReader) {
    start();
    setUp();
    runTask(write("D,0"));
    runTask(write("D,STATUS"));
    EXPECT_EQ(sent().back(), kReaderDisable);
    EXPECT_EQ(listener().lines.last(), QStringLiteral("d,STATUS,INIT,#,3,1203,1,2,30,13,1"));
}

// A reader's properties with the advice and status line they should lead to. The currency is
// written as hex digits that read like the number in the line, 0x1203 for 1203, while options
// appear in decimal, 0x0D as 13.
struct UnsuitableCase {
    const char* name;
    int level;
    std::uint32_t featureBits;
    std::uint16_t currency;
    int options;
    const char* advice;
    const char* idleLine;
};

void PrintTo(const UnsuitableCase& c, std::ostream* out) {
    *out << c.name;
}

class WaferUnsuitableTest : public WaferTest,
                            public ::testing::WithParamInterface<UnsuitableCase> {};

// Setup stops after the identity request, the point at which level, currency, options and features
// are all known. No price limits, Always Idle or enable command follows, so the reader can't take
// a card.
TEST_P(WaferUnsuitableTest, IsReportedWithAdviceAndNeverEnabled) {
    const UnsuitableCase& c = GetParam();
    Simulator::Options options = terminal();
    options.reader.level = c.level;
    options.reader.featureBits = c.featureBits;
    options.reader.currency = c.currency;
    options.reader.options = c.options;
    start(options);
    setUp();
    EXPECT_EQ(sent(), (Commands{kReaderDisable, kSetupConfig, kRequestId}));
    EXPECT_EQ(listener().lines, QStringList{QString::fromLatin1(c.idleLine)});
    EXPECT_TRUE(transport().statusText().endsWith(QString::fromUtf8(c.advice)))
        << transport().statusText().toStdString();
    EXPECT_EQ(errorOfWrite("D,REQ,50.00,1"),
              QStringLiteral("Wafer is not ready for a new payment."));
}

// Each of the first three cases spoils one property. NoRestoration clears the lowest option bit
// (13 becomes 12) and also has level 2, so it shows that several pieces of advice are joined in
// one text.
INSTANTIATE_TEST_SUITE_P(
    Readers, WaferUnsuitableTest,
    ::testing::Values(
        UnsuitableCase{"LevelTwo", 2, 0x20, 0x1203, 0x0D,
                       "decimals 2.\nEnable MDB level 3 and Always Idle in Nayax Core. ",
                       "d,STATUS,IDLE,#,2,1203,1,2,30,13,0"},
        UnsuitableCase{"NoAlwaysIdle", 3, 0x00, 0x1203, 0x0D,
                       "decimals 2.\nEnable MDB level 3 and Always Idle in Nayax Core. ",
                       "d,STATUS,IDLE,#,3,1203,1,2,30,13,0"},
        UnsuitableCase{"Euro", 3, 0x20, 0x1978, 0x0D,
                       "decimals 2.\nConfigure CZK (MDB 1203) in Nayax Core. ",
                       "d,STATUS,IDLE,#,3,1978,1,2,30,13,0"},
        UnsuitableCase{"NoRestoration", 2, 0x20, 0x1203, 0x0C,
                       "Enable MDB level 3 and Always Idle in Nayax Core. Failed-vend "
                       "restoration is required. ",
                       "d,STATUS,IDLE,#,2,1203,1,2,30,12,0"}),
    [](const ::testing::TestParamInfo<UnsuitableCase>& info) {
        return std::string(info.param.name);
    });

// The same setup without its last command, READER ENABLE. The idle line is identical to that of a
// full setup, so it doesn't tell whether payments are possible; the refused vend does.
TEST_F(WaferTest, CheckOnlySetsUpWithoutEnablingOrSelling) {
    start(terminal(), {.checkOnly = true});
    setUp();
    EXPECT_EQ(sent(),
              (Commands{kReaderDisable, kSetupConfig, kRequestId, kMaxMinPrices, kAlwaysIdle}));
    EXPECT_EQ(listener().lines, QStringList{kIdleWithSetup});
    EXPECT_EQ(errorOfWrite("D,REQ,50.00,1"),
              QStringLiteral("Wafer is not ready for a new payment."));
}

// In this mode D,STATUS repeats the last known state without asking the reader. Before the reader
// has said anything there is nothing to repeat, so the first query emits no line; no setup was
// read either, so later lines have no # part.
TEST_F(WaferTest, ReviewRecoveryOnlyAnswersStatusAndNeverTouchesTheReader) {
    start(terminal(), {.reviewRecovery = true});
    EXPECT_TRUE(transport().reviewRecovery());
    EXPECT_EQ(errorOfWrite("D,2"), QStringLiteral("Read-only payment recovery."));
    runTask(write("D,STATUS"));
    EXPECT_TRUE(listener().lines.isEmpty());
    simulator().sendLine("10 00");
    ASSERT_TRUE(listener().waitForLine(QStringLiteral("d,STATUS,IDLE")));
    runTask(write("D,STATUS"));
    EXPECT_EQ(listener().lines, (QStringList{"d,STATUS,IDLE", "d,STATUS,IDLE"}));
    EXPECT_TRUE(sent().empty());
}

// A refused command must fail on its own, without reaching the bus, reporting a failure or
// disturbing the connection.
TEST_F(WaferTest, RefusedCommandsLeaveTheTransportUsable) {
    start(terminal(Scenario::waitForCard));
    // The existing connection has to survive this second open(); the setup that follows runs on
    // it.
    EXPECT_EQ(errorOf(transport().open(QStringLiteral("/dev/pts/0"))),
              QStringLiteral("Wafer connection is already open."));
    setUp();
    const std::size_t before = sent().size();
    // The products 0 and 65535 lie just outside the accepted range. The price 700.00 is 70000
    // units at two decimals, more than the 65535 that the two amount bytes of a vend request can
    // hold.
    const std::vector<std::pair<const char*, const char*>> refusals{
        {"D,READER,1", "Wafer setup did not complete."},
        {"D,9", "Unsupported Wafer payment operation."},
        {"D,END", "No approved payment to settle."},
        {"D,REQ,50.00", "Invalid vend request."},
        {"D,REQ,50.00,one", "Invalid vend request."},
        {"D,REQ,50.00,0", "Invalid product."},
        {"D,REQ,50.00,65535", "Invalid product."},
        {"D,REQ,fifty,1", "Invalid approved payment amount."},
        {"D,REQ,700.00,1", "Price exceeds this terminal's MDB amount limit."},
    };
    for (const auto& [command, error] : refusals) {
        EXPECT_EQ(errorOfWrite(command), QString::fromLatin1(error)) << command;
    }
    EXPECT_EQ(sent().size(), before);
    // A valid request still goes through after all the refusals. The simulated reader then keeps
    // waiting for a card, so there is no approval to settle, and the open vend blocks a second
    // one.
    runTask(write("D,REQ,50.00,1"));
    EXPECT_EQ(errorOfWrite("D,END"), QStringLiteral("No approved payment to settle."));
    EXPECT_EQ(errorOfWrite("D,REQ,50.00,1"),
              QStringLiteral("Wafer is not ready for a new payment."));
    EXPECT_TRUE(listener().failures.isEmpty());
}

// Uses no fixture, because start() expects open() to succeed. The final open() on the same object
// shows that a failed attempt doesn't leave it marked as open.
TEST(WaferOpenTest, AFailedInnerOpenPassesOnAndLeavesItClosed) {
    auto port = std::make_shared<ThreadedPaymentSerialOperations>(
        std::make_unique<NativeCorePaymentSerialPort>());
    WaferPaymentTransport transport(
        std::make_unique<SerialPaymentTransport>(port, SerialPaymentTransport::kWaferBaud), {},
        std::make_shared<support::ManualTimerFactory>());
    EXPECT_EQ(errorOf(transport.write(QByteArrayLiteral("D,STATUS\n"))),
              QStringLiteral("Wafer is disconnected."));
    EXPECT_EQ(errorOf(transport.open(QString())),
              QStringLiteral("Choose a valid payment terminal serial port."));
    EXPECT_EQ(errorOf(transport.write(QByteArrayLiteral("D,STATUS\n"))),
              QStringLiteral("Wafer is disconnected."));
    Simulator simulator(terminal());
    runTask(transport.open(QString::fromStdString(simulator.ttyPath())));
    // No TearDown closes this transport. The simulator was declared later and so is destroyed
    // first, which makes the explicit close necessary before the scope ends.
    runTask(transport.close());
}

} // namespace
} // namespace mivo::payments
