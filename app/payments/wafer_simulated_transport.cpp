/*
 * Plays the reader's side of the wire in memory: write() hands each command to answer(), which
 * replies at once through the received signal, as hex text. A vend request just stores its price;
 * approval waits for a separate approve() call, while a cancel or session end is answered in full
 * straight away. The stored price and the open flag are the state these calls share, and nothing
 * is emitted as data while closed.
 */
#include "app/payments/wafer_simulated_transport.h"

#include "app/design/errors.h"

#include <stdexcept>

namespace mivo::payments {

namespace {

constexpr char kAck = 0x00;

// Each value is cut to its low eight bits, so callers split larger numbers first.
QByteArray bytesOf(std::initializer_list<int> values) {
    QByteArray bytes;
    for (int value : values) {
        bytes.append(static_cast<char>(value));
    }
    return bytes;
}

} // namespace

WaferSimulatedTransport::WaferSimulatedTransport(std::string identity, QObject* parent)
    : PaymentTransport(parent), identity_(std::move(identity)) {}

QCoro::Task<> WaferSimulatedTransport::open(QString) {
    isOpen_ = true;
    co_return;
}

QCoro::Task<> WaferSimulatedTransport::write(QByteArray bytes) {
    if (!isOpen_) {
        throw design::StateError("Simulated Wafer disconnected.");
    }
    answer(bytes);
    co_return;
}

QCoro::Task<> WaferSimulatedTransport::close() {
    isOpen_ = false;
    co_return;
}

QCoro::Task<QStringList> WaferSimulatedTransport::availablePorts() {
    co_return QStringList{QString::fromLatin1(kSimulatedPort)};
}

// The limit comes from the setup reply, which carries this value in a single byte.
void WaferSimulatedTransport::setReaderResponseTime(std::chrono::seconds seconds) {
    if (seconds.count() < 0 || seconds.count() > 0xFF) {
        throw std::invalid_argument("A reader response time is 0 to 255 seconds.");
    }
    responseSeconds_ = static_cast<int>(seconds.count());
}

void WaferSimulatedTransport::approve() {
    if (!pendingVendPrice_) {
        throw design::StateError("No pending simulated vend.");
    }
    // The price goes out high byte first, 5000 as 13 88. It stays pending afterwards, until
    // endSession() or resetReader() clears it.
    emitData(bytesOf({0x05, *pendingVendPrice_ >> 8, *pendingVendPrice_ & 0xFF}), true);
}

void WaferSimulatedTransport::decline() {
    emitData(bytesOf({0x06}), true);
}

void WaferSimulatedTransport::endSession() {
    pendingVendPrice_.reset();
    emitData(bytesOf({0x07}), true);
}

void WaferSimulatedTransport::resetReader() {
    pendingVendPrice_.reset();
    emitData(bytesOf({0x00}), true);
}

// Closes before signalling, so a listener that writes in response gets the disconnected error.
void WaferSimulatedTransport::disconnect() {
    isOpen_ = false;
    const QString message = QStringLiteral("Simulated USB removed.");
    emit failed(message);
}

void WaferSimulatedTransport::emitData(const QByteArray& bytes, bool activity) {
    // Activity messages get a leading 0x10 and no checksum; other replies end in the sum of their
    // bytes modulo 256.
    if (activity) {
        emitLine(QByteArray(1, 0x10) + bytes);
        return;
    }
    std::uint8_t sum = 0;
    for (char byte : bytes) {
        sum = static_cast<std::uint8_t>(sum + static_cast<std::uint8_t>(byte));
    }
    emitLine(bytes + QByteArray(1, static_cast<char>(sum)));
}

void WaferSimulatedTransport::emitLine(const QByteArray& bytes) {
    if (!isOpen_) {
        return;
    }
    const QByteArray text = bytes.toHex(' ') + " \r\n";
    // Splitting each line makes receivers join chunks themselves, as they must with a serial port.
    const qsizetype half = text.size() / 2;
    const QByteArray first = text.left(half);
    const QByteArray rest = text.mid(half);
    emit received(first);
    emit received(rest);
}

void WaferSimulatedTransport::answer(const QByteArray& command) {
    const auto at = [&](qsizetype index) {
        return index < command.size() ? static_cast<std::uint8_t>(command[index]) : -1;
    };
    const int first = at(0);
    const int second = at(1);
    if (first == 0x11 && second == 0x00) {
        // Level 3, CZK, scale 1, 2 decimals, the response time (30 s), options 0D.
        emitData(bytesOf({0x01, 0x03, 0x12, 0x03, 0x01, 0x02, responseSeconds_, 0x0D}), false);
    } else if (first == 0x17 && second == 0x00) {
        QByteArray reply(1, 0x09);
        reply.append(QByteArray::fromStdString(identity_));
        reply.append(bytesOf({0x01, 0x00, 0x00, 0x00, 0x00, 0x20}));
        emitData(reply, false);
    } else if (first == 0x13 && second == 0x00 && command.size() >= 4) {
        // The size check above guarantees both bytes, so the -1 for a missing byte cannot enter
        // the price.
        pendingVendPrice_ = at(2) * 256 + at(3);
        emitLine(QByteArray(1, kAck));
    } else if (first == 0x13 && second == 0x01) {
        // The acknowledgement has to precede the outcome. decline() is virtual, so a derived class
        // can record the cancel here.
        emitLine(QByteArray(1, kAck));
        decline();
    } else if (first == 0x13 && second == 0x04) {
        emitLine(QByteArray(1, kAck));
        endSession();
    } else {
        emitLine(QByteArray(1, kAck));
    }
}

} // namespace mivo::payments
