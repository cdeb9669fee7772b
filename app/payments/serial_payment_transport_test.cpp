/*
 * Drives the serial transport against a terminal simulator on a pseudo-terminal, and the simulated
 * transport in memory, while a listener collects the chunks, joined lines and failures that either
 * one emits. The serial tests reach the line through the native core port on a worker thread, so
 * they wait for lines, whereas the in-memory tests check their results at once. Coroutines are run
 * by runTask when they must succeed and by errorOf when the failure text is the result. Because
 * the port slot belongs to the process, a serial test has to close its transport before the next
 * one can open.
 */
#include "app/payments/native_core_serial_port_for_test.h"
#include "app/payments/serial_payment_transport.h"
#include "app/payments/simulated_payment_transport.h"
#include "app/payments/threaded_payment_serial_operations.h"
#include "app/payments/transport_listener_for_test.h"
#include "testing/termsim/terminal_simulator.h"

#include <gtest/gtest.h>

namespace mivo::payments {
namespace {

using testing::runTask;
using Simulator = mivo::testing::TerminalSimulator;

// The dialect is fixed because the serial tests expect Qibixx lines; a test chooses only how the
// terminal behaves.
Simulator::Options qibixxTerminal(Simulator::Scenario scenario = Simulator::Scenario::approve) {
    Simulator::Options options;
    options.dialect = Simulator::Dialect::qibixx;
    options.scenario = scenario;
    return options;
}

// The native core's payment port, on the worker thread that its calls run on.
std::shared_ptr<PaymentSerialOperations> nativeCorePort() {
    // The wrapper owns the native port. Each call makes a new pair, so a test that wants two
    // transports on one port has to pass the same pointer to both.
    return std::make_shared<ThreadedPaymentSerialOperations>(
        std::make_unique<NativeCorePaymentSerialPort>());
}

// A Qibixx terminal on a pseudo-terminal, reached through the port slot that all transports of
// the process share.
class SerialTransportTest : public ::testing::Test {
  protected:
    QString tty() const { return QString::fromStdString(terminal.ttyPath()); }
    // Runs also after tests that never opened the transport or have closed it already, so close
    // has to work when nothing is open.
    void TearDown() override { runTask(transport.close()); }

    // The order of these members matters: the transport is built from the port and the listener
    // from the transport. Destruction runs backwards, so the terminal outlives everything that
    // talks to it.
    Simulator terminal{qibixxTerminal()};
    std::shared_ptr<PaymentSerialOperations> port = nativeCorePort();
    SerialPaymentTransport transport{port, SerialPaymentTransport::kQibixxBaud};
    TransportListener listener{transport};
};

// Sends two commands and compares both directions: what the terminal received and what came back.
TEST_F(SerialTransportTest, CarriesBytesUnchangedBothWays) {
    runTask(transport.open(tty()));
    EXPECT_TRUE(transport.isOpen());
    runTask(transport.write(QByteArrayLiteral("D,2\n")));
    runTask(transport.write(QByteArrayLiteral("D,STATUS\n")));
    // Waiting for the second answer covers the first as well, since answers come in the order of
    // the commands. A timeout has to stop the test here, because first() below needs a list that
    // is not empty.
    ASSERT_TRUE(listener.waitForLine(QStringLiteral("d,STATUS,INIT,#,3,1203,1,2,30,13,1")));
    EXPECT_EQ(listener.lines.first(), QStringLiteral("d,STATUS,INIT,1"));
    // The recorded commands lack the line feed that each write carried, and nothing else was added
    // around them.
    EXPECT_EQ(terminal.received(), (std::vector<std::string>{"D,2", "D,STATUS"}));
    // A chunk may end anywhere within a line, so only its size is checked: from 1 to 4096 bytes.
    for (const QByteArray& chunk : listener.chunks) {
        EXPECT_FALSE(chunk.isEmpty());
        EXPECT_LE(chunk.size(), 4096);
    }
    EXPECT_TRUE(listener.failures.isEmpty());
}

TEST_F(SerialTransportTest, SecondOpenIsRefusedAndTheFirstKeepsDelivering) {
    runTask(transport.open(tty()));
    // This text differs from the one that a second transport gets for a taken slot in the next
    // test, so the two refusals can be told apart.
    EXPECT_EQ(errorOf(transport.open(tty())),
              QStringLiteral("Payment serial connection is already open."));
    // An answer to a new command shows that the refused open has disturbed neither the connection
    // nor its read loop.
    runTask(transport.write(QByteArrayLiteral("D,READER,1\n")));
    EXPECT_TRUE(listener.waitForLine(QStringLiteral("d,STATUS,IDLE")));
}

TEST_F(SerialTransportTest, AnotherTransportFindsTheProcessSlotTaken) {
    runTask(transport.open(tty()));
    // It shares the port but has an open state of its own, so it gets as far as the port and fails
    // with the message that names the path.
    SerialPaymentTransport other(port, SerialPaymentTransport::kQibixxBaud);
    EXPECT_EQ(
        errorOf(other.open(tty())),
        QStringLiteral("Payment serial port %1 is already open; close it before reconnecting.")
            .arg(tty()));
    EXPECT_FALSE(other.isOpen());
    // After a close the slot is free again, for this transport as for another.
    runTask(transport.close());
    runTask(other.open(tty()));
    // TearDown closes only the fixture's transport, so this one has to give the slot back itself.
    runTask(other.close());
}

TEST_F(SerialTransportTest, NativeOpenFailuresPassThroughAndLeaveItClosed) {
    // 57600 is neither of the transport's two named rates, 115200 and 9600. The constructor takes
    // it all the same; the error comes from open.
    SerialPaymentTransport wrongBaud(port, 57600);
    EXPECT_EQ(errorOf(wrongBaud.open(tty())),
              QStringLiteral("Unsupported payment adapter baud rate."));
    EXPECT_FALSE(wrongBaud.isOpen());
    // The first 40 characters end just after "/dev/", so the comparison covers the fixed wording
    // and leaves out the rest of the path and whatever reason follows it.
    EXPECT_EQ(errorOf(transport.open(QStringLiteral("/dev/pts/999999"))).left(40),
              QStringLiteral("Could not open payment serial port /dev/pts/999999: ").left(40));
    EXPECT_FALSE(transport.isOpen());
}

TEST_F(SerialTransportTest, CloseDuringAnOutstandingReadReportsNothing) {
    runTask(transport.open(tty()));
    // The read loop is waiting on the quiet line now; close returns only after it has ended.
    runTask(transport.close());
    EXPECT_FALSE(transport.isOpen());
    EXPECT_EQ(errorOf(transport.write(QByteArrayLiteral("D,2\n"))),
              QStringLiteral("Payment terminal is disconnected."));
    // A late report could only arrive while events are processed, so the test gives it 300 ms
    // before it checks that both lists are empty.
    QTest::qWait(300);
    EXPECT_TRUE(listener.failures.isEmpty());
    EXPECT_TRUE(listener.chunks.isEmpty());
    // The same object opens again.
    runTask(transport.open(tty()));
    // The listener stayed connected through the close, so it also hears the second connection.
    runTask(transport.write(QByteArrayLiteral("D,2\n")));
    EXPECT_TRUE(listener.waitForLine(QStringLiteral("d,STATUS,INIT,1")));
}

// Does without the fixture, because here the first terminal has to go away before the transport
// does and a second one takes its place.
TEST(SerialTransportLossTest, AHangUpIsReportedOnceAndAllowsANewOpen) {
    auto port = nativeCorePort();
    SerialPaymentTransport transport(port, SerialPaymentTransport::kQibixxBaud);
    TransportListener listener(transport);
    {
        Simulator terminal(qibixxTerminal(Simulator::Scenario::hangUp));
        runTask(transport.open(QString::fromStdString(terminal.ttyPath())));
        // The terminal hangs up as soon as it has read the request, so the write's own flush
        // may already see the line die; either way the loss is reported once, below.
        const QString writeError = errorOf(transport.write(QByteArrayLiteral("D,REQ,50.00,1\n")));
        EXPECT_TRUE(writeError == u"no error"_qs || writeError.contains(u"disconnected"_qs))
            << writeError.toStdString();
        // The terminal must stay alive until the loss has been reported, so this wait comes before
        // the end of the block that destroys it.
        ASSERT_TRUE(listener.waitForFailure());
    }
    EXPECT_EQ(listener.failures, QStringList{QStringLiteral("Payment terminal connection lost.")});
    EXPECT_FALSE(transport.isOpen());
    EXPECT_EQ(errorOf(transport.write(QByteArrayLiteral("D,STATUS\n"))),
              QStringLiteral("Payment terminal is disconnected."));
    // Neither the transport nor the port slot holds on to the lost connection.
    Simulator next(qibixxTerminal());
    runTask(transport.open(QString::fromStdString(next.ttyPath())));
    runTask(transport.write(QByteArrayLiteral("D,2\n")));
    EXPECT_TRUE(listener.waitForLine(QStringLiteral("d,STATUS,INIT,1")));
    runTask(transport.close());
    // Counted again after a second connection and an intended close: had that close been reported
    // as a loss, the size would be 2.
    EXPECT_EQ(listener.failures.size(), 1);
}

// One conversation with the simulated transport, from a fresh open to the state it ends in.
struct SimulatedCase {
    // Becomes part of the test's name, so it has to be unique and may hold only characters that
    // GoogleTest allows there.
    const char* name;
    // Written without the line feed, which the test appends to each.
    std::vector<const char*> commands;
    QStringList lines; // every line emitted, in order
    const char* finalState;
};

// GoogleTest finds this by argument-dependent lookup and shows the name for a failing case instead
// of the raw bytes of the struct.
void PrintTo(const SimulatedCase& c, std::ostream* out) {
    *out << c.name;
}

class SimulatedTransportTest : public ::testing::TestWithParam<SimulatedCase> {};

TEST_P(SimulatedTransportTest, AnswersWithCannedLines) {
    const SimulatedCase& c = GetParam();
    SimulatedPaymentTransport transport;
    TransportListener listener(transport);
    runTask(transport.open(QStringLiteral("ignored")));
    for (const char* command : c.commands) {
        runTask(transport.write(QByteArray(command) + "\n"));
    }
    // No wait is needed, since the answer to a command is emitted before its write completes.
    EXPECT_EQ(listener.lines, c.lines);
    EXPECT_EQ(transport.terminalState(), c.finalState);
    // Each line arrives in three pieces, the last a lone line feed.
    ASSERT_EQ(listener.chunks.size(), 3 * c.lines.size());
    // The size check above makes the count a multiple of three, so index + 2 stays in range. With
    // no lines the loop does not run.
    for (qsizetype index = 0; index < listener.chunks.size(); index += 3) {
        EXPECT_EQ(listener.chunks[index + 2], QByteArrayLiteral("\n"));
        EXPECT_TRUE(listener.chunks[index + 1].endsWith('\r'));
    }
}

// Each case gets a new transport and so starts in INIT. Lines and commands need not match in
// number: in CancelDeclines the request gives one line and "D,REQ,-1" gives two, three in all.
// "D,STATUS,1" gets no answer because that command is compared as a whole.
INSTANTIATE_TEST_SUITE_P(
    Commands, SimulatedTransportTest,
    ::testing::Values(
        SimulatedCase{
            "StatusRightAfterOpen", {"D,STATUS"}, {"d,STATUS,INIT,#,3,1203,1,2,30,13,1"}, "INIT"},
        SimulatedCase{"SetupAndEnable",
                      {"D,2", "D,READER,1", "D,STATUS"},
                      {"d,STATUS,INIT,1", "d,STATUS,IDLE", "d,STATUS,IDLE,#,3,1203,1,2,30,13,1"},
                      "IDLE"},
        SimulatedCase{"VendNeverApproves",
                      {"D,READER,1", "D,REQ,50.00,1", "D,STATUS"},
                      {"d,STATUS,IDLE", "d,STATUS,VEND", "d,STATUS,VEND,#,3,1203,1,2,30,13,1"},
                      "VEND"},
        SimulatedCase{"CancelDeclines",
                      {"D,REQ,50.00,1", "D,REQ,-1"},
                      {"d,STATUS,VEND", "d,STATUS,RESULT,-1", "d,STATUS,IDLE"},
                      "IDLE"},
        SimulatedCase{"EndReturnsToIdle",
                      {"D,REQ,50.00,1", "D,END,-1"},
                      {"d,STATUS,VEND", "d,STATUS,IDLE"},
                      "IDLE"},
        SimulatedCase{"UnknownCommandsGetNoAnswer", {"D,0", "D,STATUS,1", "d,2"}, {}, "INIT"}),
    [](const ::testing::TestParamInfo<SimulatedCase>& info) {
        return std::string(info.param.name);
    });

TEST(SimulatedTransportStateTest, ClosedTerminalRefusesWritesAndEmitsNothing) {
    SimulatedPaymentTransport transport;
    TransportListener listener(transport);
    // A new transport counts as closed, so a write before the first open fails too.
    EXPECT_EQ(errorOf(transport.write(QByteArrayLiteral("D,STATUS\n"))),
              QStringLiteral("Simulated terminal is disconnected."));
    runTask(transport.open(QString()));
    runTask(transport.write(QByteArrayLiteral("D,REQ,50.00,1\n")));
    runTask(transport.close());
    // On a closed transport idle still changes the state from VEND to IDLE, but its line is
    // dropped, so the list below holds the vend line alone.
    transport.idle();
    EXPECT_EQ(listener.lines, QStringList{QStringLiteral("d,STATUS,VEND")});
    // The state survives the close; the next open starts from INIT again.
    EXPECT_EQ(transport.terminalState(), "IDLE");
    runTask(transport.open(QString()));
    EXPECT_EQ(transport.terminalState(), "INIT");
}

} // namespace
} // namespace mivo::payments
