// The payment serial port and runtime health as the application reaches them: numbered
// operations posted to the call layer, arguments and results in the boundary's byte encoding.
#include "core/boundary/byte_writer.h"
#include "core/boundary/call_layer.h"
#include "core/boundary/record_codec.h"
#include "core/boundary/shipping_operations.h"

#include <cstring>
#include <future>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace nativecore::boundary {
namespace {

using namespace nativecore::hardware;
using Bytes = std::vector<std::uint8_t>;

// Runs all its tests on one call layer with two workers, so an open serial port stays open from
// one operation to the next. The close in TearDown keeps a port opened by one test, even one that
// stopped at a failed ASSERT, from reaching the next.
class Boundary : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { layer_ = new CallLayer(shippingOperations(), 2); }
    // The pool's workers are detached and live as long as the process, like the library's.

    void TearDown() override { call(OperationNumber::payment_serial_close); }

    // Makes a posted call blocking: the callback fulfils the promise and get() waits for it.
    // Capturing the local promise by reference relies on that wait, as the function cannot go on
    // to return before the reply is set.
    static DecodedReply call(OperationNumber number, const Bytes& arguments = {}) {
        std::promise<Bytes> reply;
        auto arrived = reply.get_future();
        layer_->post(static_cast<std::uint32_t>(number), arguments,
                     [&](std::span<const std::uint8_t> bytes) {
                         // Copies the bytes, because the span does not own them and they are
                         // decoded later, on the test's own thread.
                         reply.set_value(Bytes(bytes.begin(), bytes.end()));
                     });
        return decodeReply(arrived.get());
    }

    static Bytes text(const std::string& value) {
        ByteWriter writer;
        writer.writeText(value);
        return writer.take();
    }

    // The path goes before the rate, the order in which the open operation reads them. A rate of
    // 9600 (0x2580) ends the buffer as 80 25 00 00.
    static Bytes textAndU32(const std::string& value, std::uint32_t number) {
        ByteWriter writer;
        writer.writeText(value);
        writer.writeU32(number);
        return writer.take();
    }

    static CallLayer* layer_;
};

CallLayer* Boundary::layer_ = nullptr;

// A pseudo-terminal pair in place of a real adapter: the core opens the slave by its path, and the
// test plays the device on the master. The test's own slave descriptor serves to inspect the line
// settings.
struct Pty {
    Pty() {
        char name[256] = {};
        if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
            throw std::runtime_error(std::strerror(errno));
        }
        path = name;
    }
    ~Pty() {
        ::close(master);
        ::close(slave);
    }
    int master = -1;
    int slave = -1;
    std::string path;
};

TEST_F(Boundary, SerialPortOpensWritesReadsAndCloses) {
    Pty pty;
    auto opened = call(OperationNumber::payment_serial_open_with_baud, textAndU32(pty.path, 9600));
    ASSERT_EQ(opened.outcome, Outcome::ok) << opened.text;
    EXPECT_TRUE(opened.result.empty());
    // Line settings belong to the terminal and not to one descriptor, so the test's slave
    // descriptor shows the rate the core set through its own.
    termios tio{};
    ASSERT_EQ(::tcgetattr(pty.slave, &tio), 0);
    EXPECT_EQ(::cfgetospeed(&tio), static_cast<speed_t>(B9600));

    ByteWriter frame;
    frame.writeBytes(Bytes{0x10, 0x02, 0x7f});
    ASSERT_EQ(call(OperationNumber::payment_serial_write, frame.take()).outcome, Outcome::ok);
    std::uint8_t received[8] = {};
    pollfd entry{pty.master, POLLIN, 0};
    // Bounds the wait at two seconds; without it the read below would block for good if the
    // written bytes never came through.
    ASSERT_EQ(::poll(&entry, 1, 2000), 1);
    ASSERT_EQ(::read(pty.master, received, sizeof received), 3);
    EXPECT_EQ(Bytes(received, received + 3), (Bytes{0x10, 0x02, 0x7f}));

    // The answer holds no newline, so a port left in line mode would never hand it over. The zero
    // byte in the middle shows that data is not cut as a C string.
    const std::uint8_t answer[] = {0xAA, 0x00, 0x55};
    ASSERT_EQ(::write(pty.master, answer, sizeof answer), 3);
    Bytes got;
    // Empty and partial reads are both accepted: pieces are joined in order until three bytes are
    // there. After 50 attempts the loop gives up and the comparison below fails.
    for (int attempt = 0; attempt < 50 && got.size() < 3; ++attempt) {
        const auto read = call(OperationNumber::payment_serial_read);
        ASSERT_EQ(read.outcome, Outcome::ok) << read.text;
        ByteReader reader(read.result);
        const auto piece = reader.readBytes();
        reader.finish();
        got.insert(got.end(), piece.begin(), piece.end());
    }
    EXPECT_EQ(got, (Bytes{0xAA, 0x00, 0x55}));

    EXPECT_EQ(call(OperationNumber::payment_serial_close).outcome, Outcome::ok);
    // An open port with nothing to read answers ok, as the loop above allows, so a closed one has
    // to be told apart by an error.
    const auto closed = call(OperationNumber::payment_serial_read);
    EXPECT_EQ(closed.outcome, Outcome::error);
    EXPECT_EQ(closed.text, "Payment serial port is not connected.");
}

TEST_F(Boundary, PlainOpenUses115200) {
    Pty pty;
    ASSERT_EQ(call(OperationNumber::payment_serial_open, text(pty.path)).outcome, Outcome::ok);
    termios tio{};
    ASSERT_EQ(::tcgetattr(pty.slave, &tio), 0);
    EXPECT_EQ(::cfgetispeed(&tio), static_cast<speed_t>(B115200));
}

TEST_F(Boundary, SerialRefusalsComeBackAsErrorTexts) {
    // Both the rate and the name are unacceptable here, and the rate's text comes back, so the
    // rate is checked first. The second call has a good rate and gets as far as the name.
    const auto rate =
        call(OperationNumber::payment_serial_open_with_baud, textAndU32("COM3", 19200));
    EXPECT_EQ(rate.outcome, Outcome::error);
    EXPECT_EQ(rate.text, "Unsupported payment adapter baud rate.");
    const auto name =
        call(OperationNumber::payment_serial_open_with_baud, textAndU32("COM3", 9600));
    EXPECT_EQ(name.outcome, Outcome::error);
    EXPECT_EQ(name.text, "Choose a serial port such as /dev/ttyUSB0.");
    // An empty buffer is still a complete argument, a length of zero, so decoding succeeds and the
    // refusal comes from the operation itself.
    ByteWriter empty;
    empty.writeBytes(Bytes{});
    const auto write = call(OperationNumber::payment_serial_write, empty.take());
    EXPECT_EQ(write.outcome, Outcome::error);
    EXPECT_EQ(write.text, "Payment serial port is not connected.");
    // The buffer ends after the path, so decoding the rate fails before the operation can run.
    const auto missingBaud =
        call(OperationNumber::payment_serial_open_with_baud, text("/dev/pts/0"));
    EXPECT_EQ(missingBaud.outcome, Outcome::failure) << "bad arguments are the call's failure";
}

TEST_F(Boundary, PortListIsAListOfTexts) {
    const auto ports = call(OperationNumber::payment_serial_ports);
    ASSERT_EQ(ports.outcome, Outcome::ok);
    ByteReader reader(ports.result);
    const auto names = reader.readTextList();
    reader.finish();
    for (const auto& port : names) {
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test. An empty list passes, so the machine needs no serial port.
        EXPECT_EQ(port.rfind("/dev/tty", 0), 0u) << port;
    }
}

TEST_F(Boundary, RuntimeHealthDescribesThisProcess) {
    const auto reply = call(OperationNumber::runtime_health_snapshot);
    ASSERT_EQ(reply.outcome, Outcome::ok) << reply.text;
    const auto snapshot = decodeRecord<RuntimeHealthSnapshot>(reply.result);
    EXPECT_EQ(snapshot.app_process.pid, static_cast<std::uint32_t>(::getpid()));
    EXPECT_GT(snapshot.total_memory_bytes, 0u);
    EXPECT_LE(snapshot.largest_groups.size(), 8u);
}

// Hand-built bytes, so that the check does not lean on the writer it checks.
struct Expected {
    Bytes bytes;
    Expected& u8(std::uint8_t v) {
        bytes.push_back(v);
        return *this;
    }
    Expected& u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            // Lowest byte first: 500 (0x1F4) becomes f4 01 00 00.
            bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        }
        return *this;
    }
    Expected& u64(std::uint64_t v) {
        for (int i = 0; i < 8; ++i) {
            bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        }
        return *this;
    }
    Expected& f32(float v) {
        std::uint32_t bits = 0;
        // Takes the float's bit pattern, not its rounded value: 12.5 is 0x41480000 and is stored
        // as 00 00 48 41.
        std::memcpy(&bits, &v, sizeof bits);
        return u32(bits);
    }
    Expected& text(const std::string& v) {
        u32(static_cast<std::uint32_t>(v.size()));
        bytes.insert(bytes.end(), v.begin(), v.end());
        return *this;
    }
};

TEST(RuntimeHealthBytes, FieldsInTheirOrder) {
    const RuntimeHealthSnapshot snapshot{
        12.5f,
        8000,
        3000,
        2000,
        500,
        {100, std::nullopt, "Mivobox", 0.0f, 0, 0},
        {{200, 100, "gphoto2", 150.0f, 4096, 61}},
        {{"App.exe", 2, 1.5f, 1u << 20}, {"systemd", 1, 0.0f, 7}},
    };
    Expected expected;
    expected.f32(12.5f).u64(8000).u64(3000).u64(2000).u64(500);
    // The absent optional is the single byte 0 with no value after it; the process in the next
    // line has 1 and then 100.
    expected.u32(100).u8(0).text("Mivobox").f32(0).u64(0).u64(0);
    expected.u32(1).u32(200).u8(1).u32(100).text("gphoto2").f32(150).u64(4096).u64(61);
    // The first 2 counts the list's entries, the second is a field of the App.exe entry.
    expected.u32(2).text("App.exe").u32(2).f32(1.5f).u64(1u << 20);
    expected.text("systemd").u32(1).f32(0).u64(7);
    EXPECT_EQ(encodeRecord(snapshot), expected.bytes);
    EXPECT_EQ(decodeRecord<RuntimeHealthSnapshot>(expected.bytes), snapshot);
    // Leaves seven of the last number's eight bytes, which the decoder must refuse instead of
    // returning a partial record.
    expected.bytes.pop_back();
    EXPECT_THROW(decodeRecord<RuntimeHealthSnapshot>(expected.bytes), DecodeError);
}

} // namespace
} // namespace nativecore::boundary
