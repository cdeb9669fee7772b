/*
 * Moves raw bytes between the payment code and one tty and hands failures back as texts. open
 * fills slot_ with the trimmed name and the live connection, and read and write work only while it
 * is filled. A failed transfer empties slot_, so after a disconnect the port has to be opened
 * again before more bytes can move. An empty byte list from read means that nothing arrived, not
 * that the port is gone.
 */
#include "app/payments/tty_payment_serial_port.h"

#include <QString>
#include <algorithm>
#include <span>

namespace mivo::payments {

namespace {

constexpr char kNotConnected[] = "Payment serial port is not connected.";
constexpr std::size_t kReadSize = 4096;

} // namespace

SerialFailure TtyPaymentSerialPort::open(const std::string& port, std::uint32_t baud) {
    if (baud != 9600 && baud != 115200) {
        return "Unsupported payment adapter baud rate.";
    }
    const std::string name = QString::fromStdString(port).trimmed().toStdString();
    if (name.empty()) {
        return "Choose a valid payment terminal serial port.";
    }
    // A held port is not replaced, even by one of the same name; close or a failed transfer has to
    // empty the slot first.
    if (slot_) {
        return "Payment serial port " + slot_->name +
               " is already open; close it before reconnecting.";
    }
    platform::SerialSettings settings;
    settings.baud = baud;
    std::string reason;
    auto connection = platform::SerialPort::open(name, settings, reason);
    if (!connection) {
        return "Could not open payment serial port " + name + ": " + reason;
    }
    slot_.emplace(Slot{name, std::move(*connection)});
    return std::nullopt;
}

std::variant<SerialBytes, std::string> TtyPaymentSerialPort::read() {
    if (!slot_) {
        return std::string(kNotConnected);
    }
    SerialBytes buffer(kReadSize, 0);
    const auto result = slot_->connection.read(std::as_writable_bytes(std::span(buffer)));
    using Kind = platform::SerialReadResult::Kind;
    if (result.kind == Kind::data) {
        buffer.resize(result.count);
        return buffer;
    }
    if (result.kind != Kind::failed) {
        return SerialBytes{};
    }
    // Built before the reset, which destroys the name used here.
    std::string error =
        "Payment serial port " + slot_->name + " disconnected while reading: " + result.reason;
    slot_.reset();
    return error;
}

SerialFailure TtyPaymentSerialPort::write(const SerialBytes& bytes) {
    if (!slot_) {
        return kNotConnected;
    }
    if (bytes.empty()) {
        return std::nullopt;
    }
    auto failure = slot_->connection.writeAll(std::as_bytes(std::span(bytes)));
    // The flush runs only after a complete write, and a failure of either step drops the port.
    if (!failure) {
        failure = slot_->connection.flush();
    }
    if (!failure) {
        return std::nullopt;
    }
    std::string error =
        "Payment serial port " + slot_->name + " disconnected while writing: " + failure->reason;
    slot_.reset();
    return error;
}

SerialFailure TtyPaymentSerialPort::close() {
    slot_.reset();
    return std::nullopt;
}

std::vector<std::string> TtyPaymentSerialPort::ports() {
    std::vector<std::string> names;
    try {
        for (const auto& port : platform::listSerialPorts()) {
            names.push_back(port.name);
        }
    } catch (const std::exception&) {
        return {};
    }
    // std::unique removes only neighbouring duplicates, so the names must be sorted first.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

} // namespace mivo::payments
