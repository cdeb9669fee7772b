/*
 * Exercises the payment port against pseudo-terminals: the port opens the slave path, while the
 * test sends, receives or hangs up on the master. The fixture supplies an unopened port and a new
 * pair for each test, so a test opens the port itself before exchanging bytes. Parameterised
 * suites cover the line settings per rate and the refused names, and the list order is checked on
 * plain data without a device.
 */
#include "core/hardware/payment_serial_port.h"
#include "platform/known_folders.h"

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace nativecore::hardware {
namespace {

using namespace std::chrono_literals;

// The far side of the port: the test plays the card terminal on the master of a pty pair.
class PtyPair {
  public:
    // openpty writes the slave's path into the name buffer, and that path is what the tests pass
    // to open. A failure throws because fatal gtest assertions cannot be used in a constructor.
    PtyPair() {
        char name[256] = {};
        if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) {
            throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
        }
        path_ = name;
    }
    ~PtyPair() {
        closeMaster();
        if (slave_ >= 0) {
            ::close(slave_);
        }
    }
    // A copy would own the same descriptors and close them a second time.
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    const std::string& path() const { return path_; }
    int slave() const { return slave_; }

    // A failed assertion here leaves only this helper; the calling test is marked as failed but
    // continues.
    void send(const Bytes& data) {
        ASSERT_EQ(::write(master_, data.data(), data.size()), static_cast<ssize_t>(data.size()));
    }

    // Everything the port wrote that arrives within `wait`.
    Bytes receive(std::chrono::milliseconds wait = 2000ms) {
        Bytes out;
        pollfd entry{master_, POLLIN, 0};
        // A hang-up without pending data also ends the loop, because POLLIN is then missing from
        // revents.
        while (::poll(&entry, 1, static_cast<int>(wait.count())) > 0 && (entry.revents & POLLIN)) {
            std::uint8_t buffer[512];
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            out.insert(out.end(), buffer, buffer + n);
            // The long wait covers only the first bytes; after that, 50 ms of silence counts as
            // the end, so a successful receive does not sit out the full two seconds.
            wait = 50ms;
        }
        return out;
    }

    void closeMaster() {
        if (master_ >= 0) {
            ::close(master_);
            // The reset to -1 lets a test hang up early without the destructor closing the master
            // again.
            master_ = -1;
        }
    }

  private:
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
};

class PaymentSerialPortTest : public ::testing::Test {
  protected:
    // Closing is harmless for tests that never opened the port or already lost it, so the result
    // is not checked.
    void TearDown() override { port.close(); }

    PaymentSerialPort port;
    PtyPair pty;
};

class PaymentSerialRateTest : public ::testing::TestWithParam<std::pair<std::uint32_t, speed_t>> {};

TEST_P(PaymentSerialRateTest, OpensRawEightNOneWithoutHandshake) {
    PtyPair pty;
    PaymentSerialPort port;
    ASSERT_EQ(port.open(pty.path(), GetParam().first), std::nullopt);

    termios tio{};
    // Line settings belong to the terminal rather than to one descriptor, so the test's own slave
    // descriptor shows what the port configured through its own.
    ASSERT_EQ(::tcgetattr(pty.slave(), &tio), 0);
    EXPECT_EQ(::cfgetispeed(&tio), GetParam().second);
    EXPECT_EQ(::cfgetospeed(&tio), GetParam().second);
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    // No parity, one stop bit and no RTS/CTS handshake; together with CS8 above this is 8N1.
    EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_NE(tio.c_cflag & CLOCAL, 0u);
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | IXANY), 0u);
    // With these flags on, the terminal would hold input until a line end, echo it back, or turn
    // bytes such as 0x03 into signals, which would corrupt a binary protocol.
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);
    EXPECT_EQ(port.openName(), pty.path());
    EXPECT_EQ(port.close(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Rates, PaymentSerialRateTest,
                         ::testing::Values(std::pair<std::uint32_t, speed_t>{9600, B9600},
                                           std::pair<std::uint32_t, speed_t>{115200, B115200}));

TEST_F(PaymentSerialPortTest, WritesEveryByteToTheTerminal) {
    ASSERT_EQ(port.open(pty.path(), 115200), std::nullopt);
    Bytes frame(3000);
    for (std::size_t i = 0; i < frame.size(); ++i) {
        // Because 7 and 256 share no factor, each run of 256 bytes contains every byte value,
        // including line ends and control codes that a non-raw line might alter. For example, i =
        // 37 gives 259, stored as 3.
        frame[i] = static_cast<std::uint8_t>(i * 7);
    }
    ASSERT_EQ(port.write(frame), std::nullopt);
    EXPECT_EQ(pty.receive(), frame);
}

TEST_F(PaymentSerialPortTest, ReadsABurstInPiecesOfAtMost4096Bytes) {
    ASSERT_EQ(port.open(pty.path(), 9600), std::nullopt);
    Bytes burst(10000);
    for (std::size_t i = 0; i < burst.size(); ++i) {
        // A period of 251 does not divide the 4096-byte read size: byte 0 is 0 but byte 4096 is
        // 80, so a lost, repeated or swapped full piece shows up in the comparison.
        burst[i] = static_cast<std::uint8_t>(i % 251);
    }
    pty.send(burst);

    Bytes received;
    // Pieces may be short or empty, so the loop collects until all bytes are in; the cap of 200
    // reads makes missing data fail the test rather than loop forever.
    for (int attempt = 0; attempt < 200 && received.size() < burst.size(); ++attempt) {
        auto result = port.read();
        ASSERT_EQ(result.index(), 0u) << std::get<1>(result);
        const auto& piece = std::get<0>(result);
        ASSERT_LE(piece.size(), paymentReadBufferSize);
        received.insert(received.end(), piece.begin(), piece.end());
    }
    EXPECT_EQ(received, burst);
}

TEST_F(PaymentSerialPortTest, ReadWithNothingArrivingGivesAnEmptyBufferAfterTheTimeOut) {
    ASSERT_EQ(port.open(pty.path(), 115200), std::nullopt);
    const auto start = std::chrono::steady_clock::now();
    auto result = port.read();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(result.index(), 0u);
    EXPECT_TRUE(std::get<0>(result).empty());
    // The lower bound shows that read waited for data instead of returning at once.
    EXPECT_GE(elapsed, 90ms);
    EXPECT_EQ(port.openName(), pty.path()) << "a quiet line keeps the port open";
}

TEST_F(PaymentSerialPortTest, HangUpWhileReadingClosesThePort) {
    ASSERT_EQ(port.open(pty.path(), 115200), std::nullopt);
    ::close(pty.slave()); // only the port holds the terminal now, as with a real adapter
    pty.closeMaster();

    auto first = port.read();
    ASSERT_EQ(first.index(), 1u);
    // rfind with position 0 tests for a prefix, which leaves the system's own reason text at the
    // end unchecked.
    EXPECT_EQ(std::get<1>(first).rfind(
                  "Payment serial port " + pty.path() + " disconnected while reading: ", 0),
              0u)
        << std::get<1>(first);
    // The first failure emptied the slot, so later calls report a missing connection instead of
    // repeating the disconnect text.
    auto second = port.read();
    ASSERT_EQ(second.index(), 1u);
    EXPECT_EQ(std::get<1>(second), "Payment serial port is not connected.");
    EXPECT_EQ(port.write({1}), "Payment serial port is not connected.");
    EXPECT_EQ(port.openName(), std::nullopt);
}

TEST_F(PaymentSerialPortTest, HangUpWhileWritingClosesThePortAndANewOpenWorks) {
    ASSERT_EQ(port.open(pty.path(), 115200), std::nullopt);
    // The test still holds the slave here; losing the master alone is enough to make the write
    // fail.
    pty.closeMaster();

    const auto failure = port.write({0x10, 0x20});
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(
        failure->rfind("Payment serial port " + pty.path() + " disconnected while writing: ", 0),
        0u)
        << *failure;
    EXPECT_EQ(port.write({1}), "Payment serial port is not connected.");

    PtyPair replacement;
    // This succeeds only because the failed write released the slot; otherwise it would be refused
    // as already open.
    EXPECT_EQ(port.open(replacement.path(), 9600), std::nullopt);
    EXPECT_EQ(port.openName(), replacement.path());
}

TEST_F(PaymentSerialPortTest, SecondOpenNamesThePortThatIsOpenAndLeavesItOpen) {
    ASSERT_EQ(port.open(pty.path(), 115200), std::nullopt);
    PtyPair other;
    EXPECT_EQ(port.open(other.path(), 115200),
              "Payment serial port " + pty.path() +
                  " is already open; close it before reconnecting.");
    // The bytes must arrive at the first pair, which proves the refused open did not disturb the
    // existing connection.
    ASSERT_EQ(port.write({0x42}), std::nullopt);
    EXPECT_EQ(pty.receive(), Bytes{0x42});
}

TEST_F(PaymentSerialPortTest, UnsupportedRateIsRefusedBeforeAnythingElse) {
    // The last two names would fail the name check, so getting the rate error for them shows which
    // check runs first.
    for (const std::string& name : {pty.path(), std::string("COM3"), std::string("")}) {
        EXPECT_EQ(port.open(name, 19200), "Unsupported payment adapter baud rate.") << name;
    }
    ASSERT_EQ(port.open(pty.path(), 9600), std::nullopt);
    // With a port open, the rate error still takes precedence over the "already open" one.
    EXPECT_EQ(port.open(pty.path(), 19200), "Unsupported payment adapter baud rate.");
}

TEST_F(PaymentSerialPortTest, EmptyWriteSendsNothingButNeedsAnOpenPort) {
    EXPECT_EQ(port.write({}), "Payment serial port is not connected.");
    ASSERT_EQ(port.open(pty.path(), 115200), std::nullopt);
    EXPECT_EQ(port.write({}), std::nullopt);
    // Silence is the expected result, so a short wait is used instead of the two-second default.
    EXPECT_TRUE(pty.receive(150ms).empty());
}

TEST_F(PaymentSerialPortTest, ReadAndCloseWithoutAnOpenPort) {
    auto result = port.read();
    ASSERT_EQ(result.index(), 1u);
    EXPECT_EQ(std::get<1>(result), "Payment serial port is not connected.");
    EXPECT_EQ(port.close(), std::nullopt);
    EXPECT_EQ(port.close(), std::nullopt);
}

TEST_F(PaymentSerialPortTest, NameIsTrimmedAndOpenedUnderItsCanonicalPath) {
    ASSERT_EQ(port.open(" \t" + pty.path() + "\r\n", 115200), std::nullopt);
    EXPECT_EQ(port.openName(), pty.path());
}

TEST_F(PaymentSerialPortTest, NameOfADeviceThatIsNotThereFailsToOpen) {
    // The name has a valid form, so it passes the check unresolved, and the error comes from the
    // open itself.
    const std::string missing = "/dev/ttyACM987654";
    const auto failure = port.open(missing, 115200);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(*failure,
              "Could not open payment serial port " + missing + ": No such file or directory");
    EXPECT_EQ(port.openName(), std::nullopt);
}

struct NameCase {
    std::string name;
    std::string error;
};

class PaymentPortNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(PaymentPortNameTest, RefusesNamesThatAreNotSerialPorts) {
    PaymentSerialPort port;
    EXPECT_EQ(port.open(GetParam().name, 115200), GetParam().error);
}

const std::string chooseValid = "Choose a valid payment terminal serial port.";
const std::string choosePath = "Choose a serial port such as /dev/ttyUSB0.";

// Control characters inside a name give the first message and well-formed text of the wrong shape
// gives the second. The bytes C2 85 are the UTF-8 form of the control character U+0085, and the
// literal is split after them so that the following "0" is not read as part of the hex escape.
INSTANTIATE_TEST_SUITE_P(
    Names, PaymentPortNameTest,
    ::testing::Values(NameCase{"", chooseValid}, NameCase{"   ", chooseValid},
                      NameCase{"/dev/tty\tUSB0", chooseValid},
                      NameCase{"/dev/ttyUSB0\x7f", chooseValid},
                      NameCase{"/dev/ttyUSB\xc2\x85"
                               "0",
                               chooseValid},
                      NameCase{"COM3", choosePath}, NameCase{"ttyUSB0", choosePath},
                      NameCase{"/dev/ttyUSB", choosePath}, NameCase{"/dev/ttyUSB0x", choosePath},
                      NameCase{"/dev/ttyusb0", choosePath}, NameCase{"/dev/sda", choosePath},
                      NameCase{"/dev/pts/../null", choosePath}, NameCase{"/etc/passwd", choosePath},
                      NameCase{"/dev/serial/by-id/", choosePath},
                      NameCase{"/dev/serial/by-id/..", choosePath},
                      NameCase{"/dev/serial/by-id/a/b", choosePath}),
    [](const ::testing::TestParamInfo<NameCase>& info) {
        // Test names may not contain slashes or spaces, so the index is used instead of the port
        // name.
        return "name" + std::to_string(info.index);
    });

TEST(PaymentPortListTest, PutsUsbPortsFirstThenSortsByBytesAndDropsRepeats) {
    const std::vector<platform::SerialPortInfo> ports{
        {"/dev/ttyS3", false},  {"/dev/ttyUSB1", true}, {"/dev/ttyS10", false},
        {"/dev/ttyACM0", true}, {"/dev/ttyUSB1", true}, {"/dev/ttyS0", false},
    };
    // Byte order puts ttyS10 before ttyS3 because '1' sorts below '3'; numbers are not compared by
    // value. The repeated ttyUSB1 appears once.
    EXPECT_EQ(orderPaymentPorts(ports),
              (std::vector<std::string>{"/dev/ttyACM0", "/dev/ttyUSB1", "/dev/ttyS0", "/dev/ttyS10",
                                        "/dev/ttyS3"}));
}

} // namespace
} // namespace nativecore::hardware
