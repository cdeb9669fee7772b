#include "platform/serial_port.h"
#include "testing/termsim/terminal_simulator.h"

#include <chrono>
#include <gtest/gtest.h>
#include <span>
#include <string>
#include <thread>

namespace mivo::testing {
namespace {

using namespace std::chrono_literals;

// The booth's side of the line, opened like a payment port.
class BoothSide {
  public:
    explicit BoothSide(const std::string& path) {
        std::string reason;
        platform::SerialSettings settings;
        settings.baud = 9600;
        port_ = platform::SerialPort::open(path, settings, reason);
        if (!port_) {
            throw std::runtime_error(reason);
        }
    }

    void write(const std::string& bytes) {
        ASSERT_FALSE(port_->writeAll(std::as_bytes(std::span(bytes.data(), bytes.size()))));
    }

    platform::SerialReadResult readOnce() {
        char buffer[256];
        return port_->read(std::as_writable_bytes(std::span(buffer)));
    }
    void close() { port_.reset(); }

    // What the terminal answered, until `lines` lines have come or a generous time has passed.
    std::string readLines(std::size_t lines) {
        std::string text;
        const auto deadline = std::chrono::steady_clock::now() + 15s;
        while (std::count(text.begin(), text.end(), '\n') < static_cast<long>(lines) &&
               std::chrono::steady_clock::now() < deadline) {
            char buffer[256];
            const auto result = port_->read(std::as_writable_bytes(std::span(buffer)));
            if (result.kind == platform::SerialReadResult::Kind::data) {
                text.append(buffer, result.count);
            }
        }
        return text;
    }

  private:
    std::optional<platform::SerialPort> port_;
};

std::string bytes(std::initializer_list<int> values) {
    std::string text;
    for (const int value : values) {
        text.push_back(static_cast<char>(value));
    }
    return text;
}

TEST(TerminalSimulatorTest, FramesMdbCommandsByTheirLengthsNotByReads) {
    TerminalSimulator simulator({});
    BoothSide booth(simulator.ttyPath());
    // Three commands in one write, then one split over two writes, then a byte no command
    // starts with.
    booth.write(bytes({0x14, 0x00, 0x11, 0x00, 0x03, 0x00, 0x00, 0x00, 0x13, 0x04}));
    booth.write(bytes({0x13, 0x00, 0x13}));
    std::this_thread::sleep_for(50ms);
    booth.write(bytes({0x88, 0x00, 0x01, 0x42}));
    ASSERT_TRUE(simulator.waitForReceived(5, 15s));
    EXPECT_EQ(simulator.received(), (std::vector<std::string>{"14 00", "11 00 03 00 00 00", "13 04",
                                                              "13 00 13 88 00 01", "?? 42"}));
    // ACK; the reader's setup with its checksum; ACK and END SESSION; ACK, BEGIN SESSION and
    // the approval of the asked price.
    EXPECT_EQ(booth.readLines(7), "00\r\n"
                                  "01 03 12 03 01 02 1E 0D 47\r\n"
                                  "00\r\n"
                                  "10 07\r\n"
                                  "00\r\n"
                                  "10 03 FF FF 00 00 12 34 00 00 00 47\r\n"
                                  "10 05 13 88\r\n");
}

TEST(TerminalSimulatorTest, SpeaksQibixxLines) {
    TerminalSimulator simulator({.dialect = TerminalSimulator::Dialect::qibixx, .reader = {}});
    BoothSide booth(simulator.ttyPath());
    booth.write("D,2\nD,REQ,12.50,3\r\n");
    EXPECT_EQ(booth.readLines(3),
              "d,STATUS,INIT,1\r\nd,STATUS,VEND\r\nd,STATUS,RESULT,1,12.50\r\n");
    EXPECT_EQ(simulator.received(), (std::vector<std::string>{"D,2", "D,REQ,12.50,3"}));
}

TEST(TerminalSimulatorTest, HungUpPathNamesNoLaterTerminal) {
    TerminalSimulator hungUp({.dialect = TerminalSimulator::Dialect::qibixx, .reader = {}});
    const std::string path = hungUp.ttyPath();
    {
        BoothSide booth(path);
        hungUp.hangUp();
        platform::SerialReadResult read = booth.readOnce();
        while (read.kind == platform::SerialReadResult::Kind::timedOut ||
               read.kind == platform::SerialReadResult::Kind::interrupted) {
            read = booth.readOnce();
        }
        EXPECT_TRUE(read.kind == platform::SerialReadResult::Kind::failed || read.count == 0);
        booth.close();
    }
    // Tests run side by side: a booth reconnecting after a hang-up must not reach the terminal
    // of a simulator opened since.
    TerminalSimulator later({.dialect = TerminalSimulator::Dialect::qibixx, .reader = {}});
    EXPECT_NE(later.ttyPath(), path);
    std::string reason;
    platform::SerialSettings settings;
    settings.baud = 9600;
    EXPECT_FALSE(platform::SerialPort::open(path, settings, reason));
    EXPECT_FALSE(reason.empty());
}

} // namespace
} // namespace mivo::testing
