/*
 * Plays the terminal's end of a pseudo-terminal: a thread polls the master for bytes, cuts them
 * into commands, records each one and writes back scripted answers. Text lines end at a carriage
 * return or line feed, while MDB commands are cut by their known length; the scenario then decides
 * how a vend request goes. Callers on other threads share the scenario, the serial number, the
 * Qibixx state and the recorded commands with that thread under mutex_. A second lock,
 * writeMutex_, covers writing to the master and closing it. A command is recorded before it is
 * answered, so a caller woken by waitForReceived may still have to wait for the answer.
 */
#include "testing/termsim/terminal_simulator.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace mivo::testing {

namespace {

// Gives two upper-case digits a byte with single blanks between, so 0x13 0x00 becomes "13 00".
// Four characters hold the two digits and the terminator with one to spare.
std::string hexLine(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    char piece[4];
    for (const std::uint8_t byte : bytes) {
        std::snprintf(piece, sizeof piece, "%02X", byte);
        if (!text.empty()) {
            text += ' ';
        }
        text += piece;
    }
    return text;
}

// The data and its checksum, as the reader answers a command.
std::string withChecksum(std::vector<std::uint8_t> bytes) {
    // The checksum is the sum of the bytes modulo 256. For the default setup answer,
    // 01+03+12+03+01+02+1E+0D is 0x47, so the line ends in 47.
    unsigned sum = 0;
    for (const std::uint8_t byte : bytes) {
        sum += byte;
    }
    bytes.push_back(static_cast<std::uint8_t>(sum & 0xFF));
    return hexLine(bytes);
}

// How long an MDB command is, from its first two bytes; none for a command this terminal does
// not know, zero while the second byte has not arrived.
std::optional<std::size_t> commandLength(const std::string& buffer) {
    // The buffer must hold at least one byte, which the loop in handleBytes checks before each
    // call.
    const auto first = static_cast<std::uint8_t>(buffer[0]);
    // Both bytes are needed, but the length is the same whatever the second one is, so there is no
    // need to wait for it here.
    if (first == 0x14) {
        return 2;
    }
    if (first != 0x11 && first != 0x13 && first != 0x17) {
        return std::nullopt;
    }
    if (buffer.size() < 2) {
        return 0;
    }
    const auto sub = static_cast<std::uint8_t>(buffer[1]);
    switch (first) {
    case 0x11: // SETUP: config data, max/min prices
        // An unknown second byte makes the whole command unknown. The caller then drops only the
        // first byte and tries the second as the start of a new command.
        return sub <= 0x01 ? std::optional<std::size_t>(6) : std::nullopt;
    case 0x17: // EXPANSION: request ID, optional feature enabled
        return sub == 0x00   ? std::optional<std::size_t>(31)
               : sub == 0x04 ? std::optional<std::size_t>(6)
                             : std::nullopt;
    default: { // VEND
        // Indexed by the second byte: 13 00 takes 6 bytes and 13 02 takes 4. The bound of 0x04
        // keeps the index within the five entries.
        static constexpr std::size_t kVendLengths[] = {6, 2, 4, 2, 2};
        return sub <= 0x04 ? std::optional<std::size_t>(kVendLengths[sub]) : std::nullopt;
    }
    }
}

} // namespace

// Throws when no pseudo-terminal can be opened, before the thread exists, so there is nothing to
// join in that case.
TerminalSimulator::TerminalSimulator(Options options) : options_(std::move(options)) {
    char name[256] = {};
    int master = -1;
    if (::openpty(&master, &slave_, name, nullptr, nullptr) != 0) {
        throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
    }
    master_ = master;
    // In its default mode the line would echo, translate line ends and act on control bytes: MDB's
    // 0x11 and 0x13 are also the flow-control characters. Raw mode passes every byte unchanged,
    // and it is set before the path is handed out.
    termios raw{};
    ::tcgetattr(master_, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(master_, TCSANOW, &raw);
    ttyPath_ = name;
    // Started last, because run() uses the master at once.
    thread_ = std::thread([this] { run(); });
}

// The thread sees the flag after at most one poll timeout of about 20 ms. It is joined before the
// master is closed so that it no longer uses the descriptor, and closing the slave last gives up
// the pty's number.
TerminalSimulator::~TerminalSimulator() {
    stopping_ = true;
    thread_.join();
    hangUp();
    if (slave_ >= 0) {
        ::close(slave_);
    }
}

std::vector<std::string> TerminalSimulator::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

bool TerminalSimulator::waitForReceived(std::size_t count,
                                        std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // The predicate is tested before sleeping, so commands that arrived before the call count too.
    return changed_.wait_for(lock, timeout, [&] { return received_.size() >= count; });
}

// The lock is released before notifying, so a woken waiter can take it straight away.
void TerminalSimulator::record(std::string entry) {
    {
        std::lock_guard lock(mutex_);
        received_.push_back(std::move(entry));
    }
    changed_.notify_all();
}

void TerminalSimulator::changeSerial(const std::string& serial) {
    std::lock_guard lock(mutex_);
    options_.reader.serial = serial;
}

void TerminalSimulator::setScenario(Scenario scenario) {
    std::lock_guard lock(mutex_);
    options_.scenario = scenario;
}

TerminalSimulator::Scenario TerminalSimulator::scenario() const {
    std::lock_guard lock(mutex_);
    return options_.scenario;
}

// The state changes before the line goes out, so a booth that reacts to the line with a status
// query is told IDLE as well.
void TerminalSimulator::endSession() {
    setQibixxState("IDLE");
    sendLine("d,STATUS,IDLE");
}

void TerminalSimulator::setQibixxState(const std::string& state) {
    std::lock_guard lock(mutex_);
    qibixxState_ = state;
}

std::string TerminalSimulator::qibixxState() const {
    std::lock_guard lock(mutex_);
    return qibixxState_;
}

// May run on a caller's thread or, in the hangUp scenario, on the simulator's own. Holding
// writeMutex_ keeps the descriptor from closing in the middle of a write, and the exchange makes a
// second call harmless. Code that already holds writeMutex_ must not call it, as the mutex is not
// recursive.
void TerminalSimulator::hangUp() {
    std::lock_guard lock(writeMutex_);
    hungUp_ = true;
    // Closing the master removes the port's path, as pulling a USB reader does. The slave stays
    // open until the simulator goes: while any side is open the kernel keeps the pty's number,
    // so a booth that reopens the path finds nothing instead of another simulator's terminal.
    if (const int master = master_.exchange(-1); master >= 0) {
        ::close(master);
    }
}

// After a hang-up the bytes are dropped silently. A write may take only part of the data, so the
// loop goes on from where it stopped; it retries after a signal and gives up on other errors.
void TerminalSimulator::writeRaw(const std::string& bytes) {
    std::lock_guard lock(writeMutex_);
    if (master_ < 0) {
        return;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

void TerminalSimulator::sendLine(const std::string& line) {
    // Text and line end go out in one call under one lock, so lines from endSession and from the
    // simulator's thread cannot mix.
    writeRaw(line + "\r\n");
}

void TerminalSimulator::run() {
    while (!stopping_ && !hungUp_) {
        pollfd entry{master_, POLLIN, 0};
        // The short timeout is what lets the loop look at the stop and hang-up flags while the
        // booth is silent.
        if (::poll(&entry, 1, 20) <= 0 || (entry.revents & POLLIN) == 0) {
            continue;
        }
        char chunk[512];
        const ssize_t n = ::read(master_, chunk, sizeof chunk);
        if (n <= 0) {
            continue;
        }
        buffer_.append(chunk, static_cast<std::size_t>(n));
        handleBytes();
    }
}

void TerminalSimulator::handleBytes() {
    if (options_.dialect == Dialect::qibixx) {
        std::size_t end;
        // Either character ends a line, so "D,2\r\n" yields "D,2" and an empty line that is
        // skipped. An unfinished line stays in the buffer for the next read.
        while ((end = buffer_.find_first_of("\r\n")) != std::string::npos) {
            const std::string line = buffer_.substr(0, end);
            buffer_.erase(0, end + 1);
            if (!line.empty()) {
                record(line);
                answerQibixx(line);
            }
        }
        return;
    }
    // The hang-up test matters when a vend request closes the line: commands still in the buffer
    // are then neither recorded nor answered.
    while (!buffer_.empty() && !hungUp_) {
        const std::optional<std::size_t> length = commandLength(buffer_);
        if (!length) {
            // Not a command of this terminal: note the byte and look at the next one.
            record("?? " + hexLine({static_cast<std::uint8_t>(buffer_[0])}));
            buffer_.erase(0, 1);
            continue;
        }
        // Keeps an unfinished command for the next read. After 13 00 13, six bytes are needed and
        // three are there, so nothing happens until 88 00 01 arrive.
        if (*length == 0 || buffer_.size() < *length) {
            return;
        }
        const std::vector<std::uint8_t> command(buffer_.begin(),
                                                buffer_.begin() + static_cast<long>(*length));
        buffer_.erase(0, *length);
        record(hexLine(command));
        answerMdb(command);
    }
}

// Holds the mutex because changeSerial may replace the text from another thread. The texts go in
// unpadded, so a serial of another length than 12 shifts the fields behind it.
std::string TerminalSimulator::peripheralIdLine() {
    std::lock_guard lock(mutex_);
    const Reader& reader = options_.reader;
    std::vector<std::uint8_t> id{0x09};
    for (const std::string* text : {&reader.manufacturer, &reader.serial, &reader.model}) {
        id.insert(id.end(), text->begin(), text->end());
    }
    id.push_back(0x01);
    id.push_back(0x02);
    // Only a level 3 reader adds its feature bits, high byte first: 0x20 goes out as 00 00 00 20.
    if (reader.level == 3) {
        for (const int shift : {24, 16, 8, 0}) {
            id.push_back(static_cast<std::uint8_t>((reader.featureBits >> shift) & 0xFF));
        }
    }
    return withChecksum(id);
}

// Relies on commandLength having delivered a whole command, since a vend request is read up to its
// fourth byte. Setup and identity requests are answered with data alone; commands without a branch
// of their own get a plain 00.
void TerminalSimulator::answerMdb(const std::vector<std::uint8_t>& command) {
    const Reader& reader = options_.reader;
    const std::uint8_t first = command[0];
    const std::uint8_t sub = command[1];
    if (first == 0x11 && sub == 0x00) {
        sendLine(withChecksum({0x01, static_cast<std::uint8_t>(reader.level),
                               static_cast<std::uint8_t>(reader.currency >> 8),
                               static_cast<std::uint8_t>(reader.currency & 0xFF),
                               static_cast<std::uint8_t>(reader.scale),
                               static_cast<std::uint8_t>(reader.decimals),
                               static_cast<std::uint8_t>(reader.maxResponseSeconds),
                               static_cast<std::uint8_t>(reader.options)}));
    } else if (first == 0x17 && sub == 0x00) {
        sendLine(peripheralIdLine());
    } else if (first == 0x13 && sub == 0x00) {
        // The price arrives high byte first: 13 88 is 0x1388, or 5000. The two bytes after it are
        // not used.
        vendRequested(static_cast<std::uint16_t>((command[2] << 8) | command[3]));
    } else if (first == 0x13 && sub == 0x01) {
        sendLine("00");
        sendLine("10 06");
    } else if (first == 0x13 && sub == 0x04) {
        sendLine("00");
        sendLine("10 07");
    } else {
        sendLine("00");
        if (first == 0x14 && sub == 0x00 && reader.resetsWhenDisabled) {
            sendLine("10 00");
        }
        // This scenario opens its card session when the reader is enabled; a later vend request is
        // merely acknowledged.
        if (first == 0x14 && sub == 0x01 && scenario() == Scenario::unsolicitedPayment) {
            sendLine("10 03 00 64 00 00 00 01 01 00 00");
        }
    }
}

void TerminalSimulator::vendRequested(std::uint16_t price) {
    char amount[8];
    std::snprintf(amount, sizeof amount, "%02X %02X", price >> 8, price & 0xFF);
    // BEGIN SESSION in its level-3 form: funds unknown, a media id, payment type, no data.
    const std::string beginSession =
        "10 " + withChecksum({0x03, 0xFF, 0xFF, 0x00, 0x00, 0x12, 0x34, 0x00, 0x00, 0x00});
    switch (scenario()) {
    case Scenario::approve:
        sendLine("00");
        sendLine(beginSession);
        sendLine(std::string("10 05 ") + amount);
        break;
    case Scenario::decline:
        sendLine("00");
        sendLine(beginSession);
        sendLine("10 06");
        break;
    case Scenario::cancel:
        sendLine("00");
        sendLine("10 04");
        break;
    // Sends nothing, not even the acknowledgement, unlike waitForCard, which acknowledges and then
    // stays silent.
    case Scenario::timeOut:
        break;
    case Scenario::waitForCard:
    case Scenario::unsolicitedPayment:
        sendLine("00");
        break;
    case Scenario::garbage:
        sendLine(std::string("ZZ ") + amount);
        break;
    case Scenario::hangUp:
        hangUp();
        break;
    }
}

void TerminalSimulator::answerQibixx(const std::string& line) {
    // Fixed text that carries the default reader's figures, with options 0x0D written as 13. It
    // does not follow the Reader given in the options.
    const std::string setup = ",#,3,1203,1,2,30,13,1";
    if (line == "D,2") {
        setQibixxState("INIT");
        sendLine("d,STATUS,INIT,1");
    } else if (line == "D,READER,1") {
        setQibixxState("IDLE");
        sendLine("d,STATUS,IDLE");
    } else if (line == "D,STATUS") {
        sendLine("d,STATUS," + qibixxState() + setup);
    } else if (line.starts_with("D,REQ") || line.starts_with("D,END")) {
        answerVendCommand(line);
    }
}

void TerminalSimulator::answerVendCommand(const std::string& line) {
    if (scenario() == Scenario::timeOut) {
        return; // this reader answers no vend command at all
    }
    // Has to be tested before the general request below, whose prefix it shares; otherwise -1
    // would be taken as the amount.
    if (line == "D,REQ,-1") {
        setQibixxState("IDLE");
        sendLine("d,STATUS,RESULT,-1");
        sendLine("d,STATUS,IDLE");
    } else if (line.starts_with("D,REQ,")) {
        // Takes the text between the second comma and the last: in "D,REQ,12.50,3" the last comma
        // is at 11, and 11 - 6 = 5 characters give "12.50". With no further comma the subtraction
        // wraps round and the rest of the line is taken.
        const std::string amount = line.substr(6, line.rfind(',') - 6);
        // An approved vend leaves the state at VEND until the booth sends D,END or the session is
        // ended from outside.
        setQibixxState("VEND");
        switch (scenario()) {
        case Scenario::approve:
            sendLine("d,STATUS,VEND");
            sendLine("d,STATUS,RESULT,1," + amount);
            break;
        case Scenario::decline:
        case Scenario::cancel:
            // The card session ends with the decline, and the reader is idle again.
            setQibixxState("IDLE");
            sendLine("d,STATUS,VEND");
            sendLine("d,STATUS,RESULT,-1");
            sendLine("d,STATUS,IDLE");
            break;
        case Scenario::timeOut:
            break;
        case Scenario::waitForCard:
            sendLine("d,STATUS,VEND");
            break;
        case Scenario::unsolicitedPayment:
            sendLine("d,STATUS,VEND");
            // Reports a fixed amount whatever was asked, so the booth sees a result that need not
            // match its request.
            sendLine("d,STATUS,RESULT,1,999.00");
            break;
        case Scenario::garbage:
            writeRaw(std::string("d,ST\x01\x02", 6) + "\r\n");
            break;
        case Scenario::hangUp:
            hangUp();
            break;
        }
    } else if (line == "D,END" || line == "D,END,-1") {
        setQibixxState("IDLE");
        sendLine("d,STATUS,IDLE");
    }
}

} // namespace mivo::testing
