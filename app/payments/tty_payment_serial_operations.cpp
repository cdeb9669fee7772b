/*
 * Serves the payment serial operations from one slot that is either empty or holds an open port
 * with its name. The operations run as jobs on a single worker thread, which is why the slot needs
 * no mutex; the awaiting side only turns a returned error text into an exception. Open fills the
 * slot, while close or a failed read or write empties it, so after a lost connection the caller
 * has to open again.
 */
#include "app/payments/tty_payment_serial_operations.h"

#include "app/devices/boundary_reader.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <span>

namespace mivo::payments {

namespace {

using Failure = std::optional<std::string>;

constexpr char kNotConnected[] = "Payment serial port is not connected.";

void throwIf(const Failure& failure) {
    if (failure) {
        throw devices::NativeCoreError(QString::fromStdString(*failure));
    }
}

} // namespace

TtyPaymentSerialOperations::TtyPaymentSerialOperations() {
    worker_.setMaxThreadCount(1);
}

// Jobs hold this and use slot_, so the queue is drained before the members go.
TtyPaymentSerialOperations::~TtyPaymentSerialOperations() {
    worker_.waitForDone();
}

QCoro::Task<> TtyPaymentSerialOperations::open(QString port, std::uint32_t baud) {
    const std::string name = port.trimmed().toStdString();
    QFuture<Failure> opening = QtConcurrent::run(&worker_, [this, name, baud]() -> Failure {
        // The checks go from the arguments to the slot to the device, and the first that fails
        // gives the message. 57600 is refused here before a port is touched.
        if (baud != 9600 && baud != 115200) {
            return "Unsupported payment adapter baud rate.";
        }
        if (name.empty()) {
            return "Choose a valid payment terminal serial port.";
        }
        // An open port is not replaced silently, not even by the same name; the caller must close
        // first.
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
    });
    throwIf(co_await opening);
}

QCoro::Task<QByteArray> TtyPaymentSerialOperations::read() {
    QFuture<ReadOutcome> reading = QtConcurrent::run(&worker_, [this]() -> ReadOutcome {
        if (!slot_) {
            return {{}, kNotConnected};
        }
        QByteArray buffer(4096, '\0');
        const auto result = slot_->connection.read(
            std::as_writable_bytes(std::span(buffer.data(), static_cast<std::size_t>(4096))));
        using Kind = platform::SerialReadResult::Kind;
        if (result.kind == Kind::data) {
            // Cuts the buffer to what arrived: after 12 bytes, the other 4084 are dropped.
            buffer.truncate(static_cast<qsizetype>(result.count));
            return {buffer, std::nullopt};
        }
        // Neither data nor a failure: the caller gets an empty array, the slot stays open and it
        // can read again.
        if (result.kind != Kind::failed) {
            return {};
        }
        ReadOutcome outcome{{},
                            "Payment serial port " + slot_->name +
                                " disconnected while reading: " + result.reason};
        // Only after the message is built, as that uses the name in the slot.
        slot_.reset();
        return outcome;
    });
    ReadOutcome outcome = co_await reading;
    throwIf(outcome.error);
    co_return outcome.bytes;
}

QCoro::Task<> TtyPaymentSerialOperations::write(QByteArray bytes) {
    QFuture<Failure> writing = QtConcurrent::run(&worker_, [this, bytes]() -> Failure {
        if (!slot_) {
            return kNotConnected;
        }
        // An empty write succeeds without touching the port, but only while one is open.
        if (bytes.isEmpty()) {
            return std::nullopt;
        }
        auto failure = slot_->connection.writeAll(
            std::as_bytes(std::span(bytes.constData(), static_cast<std::size_t>(bytes.size()))));
        // Flushed only if all bytes were taken; a failed flush counts as a failed write.
        if (!failure) {
            failure = slot_->connection.flush();
        }
        if (!failure) {
            return std::nullopt;
        }
        std::string text = "Payment serial port " + slot_->name +
                           " disconnected while writing: " + failure->reason;
        slot_.reset();
        return text;
    });
    throwIf(co_await writing);
}

QCoro::Task<> TtyPaymentSerialOperations::close() {
    // Resetting an empty slot does nothing, so closing twice is no error.
    QFuture<void> closing = QtConcurrent::run(&worker_, [this] { slot_.reset(); });
    co_await closing;
}

QCoro::Task<QStringList> TtyPaymentSerialOperations::ports() {
    QFuture<QStringList> listing = QtConcurrent::run(&worker_, [] {
        QStringList names;
        try {
            for (const auto& port : platform::listSerialPorts()) {
                names.append(QString::fromStdString(port.name));
            }
        } catch (const std::exception&) {
            // A failed listing reads as no ports, not as an error.
            return QStringList();
        }
        // Sorted first because equal names may be apart in the listing, and so that the caller
        // gets a steady order.
        names.sort();
        names.removeDuplicates();
        return names;
    });
    co_return co_await listing;
}

} // namespace mivo::payments
