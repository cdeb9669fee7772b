// The payment serial operations over the boundary of the real native core library, loaded by
// file name as the booth loads it, against a terminal simulator on a pseudo-terminal.
#include "app/devices/boundary_reader.h"
#include "app/devices/native_core_library.h"
#include "app/payments/native_payment_serial_operations.h"
#include "app/payments/payment_controller.h"
#include "app/support/clock.h"
#include "app/support/timer_factory.h"
#include "platform/scoped_temp_folder.h"
#include "platform/serial_port.h"
#include "testing/run_task.h"
#include "testing/termsim/terminal_simulator.h"

#include <chrono>
#include <gtest/gtest.h>
#include <set>

namespace mivo::payments {
namespace {

using mivo::testing::runTask;
using Simulator = mivo::testing::TerminalSimulator;
namespace fs = std::filesystem;

constexpr std::uint32_t kQibixxBaud = 115200;
constexpr std::uint32_t kWaferBaud = 9600;

Simulator::Options terminalSpeaking(Simulator::Dialect dialect) {
    Simulator::Options options;
    options.dialect = dialect;
    return options;
}

// The core's error text of a failed call, which must arrive as the operation's own error.
template <class T>
QString nativeErrorOf(QCoro::Task<T> task) {
    try {
        runTask(std::move(task));
    } catch (const devices::NativeCoreError& error) {
        return error.text();
    } catch (const std::exception& error) {
        return QStringLiteral("not the operation's error: ") + QString::fromUtf8(error.what());
    }
    return QStringLiteral("no error");
}

class NativePaymentSerialTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        home_ = new platform::ScopedTempFolder("native-payment-serial");
        for (const char* name : {"HOME", "USERPROFILE", "LOCALAPPDATA", "APPDATA", "PROGRAMDATA"}) {
            fs::create_directories(home_->path() / name);
            qputenv(name, QByteArray::fromStdString((home_->path() / name).string()));
        }
        // The core lives as long as the process, as in the booth.
        core_ = new std::shared_ptr<devices::NativeCoreLibrary>(
            devices::NativeCoreLibrary::load(QStringLiteral(NATIVECORE_LIBRARY)));
    }

    // The process has one payment port slot; no case leaves it taken.
    void TearDown() override { runTask(port_.close()); }

    // Reads until `count` bytes have come or a generous number of quiet reads has passed.
    QByteArray readAtLeast(qsizetype count) {
        QByteArray bytes;
        for (int reads = 0; reads < 300 && bytes.size() < count; ++reads) {
            bytes += runTask(port_.read());
        }
        return bytes;
    }

    static inline platform::ScopedTempFolder* home_ = nullptr;
    static inline std::shared_ptr<devices::NativeCoreLibrary>* core_ = nullptr;

    NativePaymentSerialOperations port_{*core_};
};

TEST_F(NativePaymentSerialTest, ExchangesLinesWithATerminalAndCloses) {
    Simulator terminal(terminalSpeaking(Simulator::Dialect::qibixx));
    runTask(port_.open(QString::fromStdString(terminal.ttyPath()), kQibixxBaud));
    runTask(port_.write(QByteArray()));
    runTask(port_.write(QByteArrayLiteral("D,2\n")));
    const QByteArray answer = QByteArrayLiteral("d,STATUS,INIT,1\r\n");
    EXPECT_EQ(readAtLeast(answer.size()), answer);
    EXPECT_EQ(terminal.received(), std::vector<std::string>{"D,2"});

    runTask(port_.close());
    EXPECT_EQ(nativeErrorOf(port_.write(QByteArrayLiteral("D,STATUS\n"))),
              QStringLiteral("Payment serial port is not connected."));
    EXPECT_EQ(nativeErrorOf(port_.read()), QStringLiteral("Payment serial port is not connected."));
    // Closing again is no failure.
    runTask(port_.close());
}

TEST_F(NativePaymentSerialTest, CarriesRawBytesUnchanged) {
    // The Waferstar adapter takes raw MDB bytes; the simulator records them as it got them.
    Simulator terminal(terminalSpeaking(Simulator::Dialect::wafer));
    runTask(port_.open(QString::fromStdString(terminal.ttyPath()), kWaferBaud));
    const char vendRequest[] = {0x13, 0x00, 0x13, static_cast<char>(0x88), 0x00, 0x01};
    runTask(port_.write(QByteArray(vendRequest, sizeof vendRequest)));
    ASSERT_TRUE(terminal.waitForReceived(1, std::chrono::seconds(20)));
    EXPECT_EQ(terminal.received(), std::vector<std::string>{"13 00 13 88 00 01"});
    // Its first answer, the acknowledgement, comes back as a line of hexadecimal bytes.
    EXPECT_TRUE(readAtLeast(4).startsWith("00\r\n"));
}

TEST_F(NativePaymentSerialTest, FailedOpensGiveTheCoreTextUnchanged) {
    Simulator terminal(terminalSpeaking(Simulator::Dialect::qibixx));
    const QString tty = QString::fromStdString(terminal.ttyPath());
    struct Case {
        QString port;
        std::uint32_t baud;
        QString text;
    };
    const Case cases[] = {
        {tty, 57600, QStringLiteral("Unsupported payment adapter baud rate.")},
        {QStringLiteral("  "), kQibixxBaud,
         QStringLiteral("Choose a valid payment terminal serial port.")},
        {QStringLiteral("/etc/passwd"), kQibixxBaud,
         QStringLiteral("Choose a serial port such as /dev/ttyUSB0.")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nativeErrorOf(port_.open(c.port, c.baud)), c.text) << c.port.toStdString();
    }
    const QString missing = QStringLiteral("/dev/ttyACM987654");
    EXPECT_TRUE(
        nativeErrorOf(port_.open(missing, kQibixxBaud))
            .startsWith(QStringLiteral("Could not open payment serial port %1: ").arg(missing)));

    // The one slot of the process: a second open names the port that holds it.
    runTask(port_.open(tty, kQibixxBaud));
    NativePaymentSerialOperations other(*core_);
    EXPECT_EQ(
        nativeErrorOf(other.open(tty, kQibixxBaud)),
        QStringLiteral("Payment serial port %1 is already open; close it before reconnecting.")
            .arg(tty));
}

TEST_F(NativePaymentSerialTest, ListsThePortsTheSystemReports) {
    std::set<QString> system;
    for (const platform::SerialPortInfo& info : platform::listSerialPorts()) {
        system.insert(QString::fromStdString(info.name));
    }
    const QStringList listed = runTask(port_.ports());
    EXPECT_EQ(std::set<QString>(listed.begin(), listed.end()), system);
    EXPECT_EQ(static_cast<std::size_t>(listed.size()), system.size()) << "a port listed twice";
}

// The controller opened without a port of its own reaches the terminal through the core's
// library named by MIVO_NATIVECORE_LIBRARY, as the booth does.
class DefaultPortControllerTest : public NativePaymentSerialTest {
  protected:
    std::unique_ptr<PaymentController> openOn(const std::string& port) {
        PaymentConfig config = PaymentConfig::defaults();
        config.enabled = true;
        config.adapter = PaymentAdapter::qibixx;
        config.port = port;
        PaymentControllerEnvironment environment;
        environment.timers = std::make_shared<support::ManualTimerFactory>();
        environment.clock = std::make_shared<support::ManualClock>(
            support::ManualClock::TimePoint{std::chrono::seconds{1'700'000'000}});
        return runTask(PaymentController::openInDirectory(folder_.path(), config, environment));
    }
    void TearDown() override {
        qunsetenv("MIVO_NATIVECORE_LIBRARY");
        NativePaymentSerialTest::TearDown();
    }

    platform::ScopedTempFolder folder_{"payment-default-port"};
};

TEST_F(DefaultPortControllerTest, ConnectsThroughTheCoreLibrary) {
    qputenv("MIVO_NATIVECORE_LIBRARY", NATIVECORE_LIBRARY);
    Simulator terminal(terminalSpeaking(Simulator::Dialect::qibixx));
    const std::unique_ptr<PaymentController> controller = openOn(terminal.ttyPath());
    runTask(controller->initialize());
    EXPECT_EQ(controller->state(), PaymentState::ready) << controller->message();
    EXPECT_TRUE(controller->canPay());
    runTask(controller->shutdown());
    EXPECT_FALSE(controller->connected());
}

TEST_F(DefaultPortControllerTest, WithoutTheLibraryItOpensButCannotConnect) {
    qputenv("MIVO_NATIVECORE_LIBRARY", "/nonexistent/libnativecore.so");
    Simulator terminal(terminalSpeaking(Simulator::Dialect::qibixx));
    const std::unique_ptr<PaymentController> controller = openOn(terminal.ttyPath());
    runTask(controller->initialize());
    EXPECT_EQ(controller->state(), PaymentState::unavailable);
    EXPECT_EQ(controller->message(), "Could not connect to the payment terminal.");
    runTask(controller->shutdown());
}

} // namespace
} // namespace mivo::payments
