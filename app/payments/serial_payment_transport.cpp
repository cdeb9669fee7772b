#include "app/payments/serial_payment_transport.h"

#include "app/design/errors.h"

#include <QPointer>
#include <chrono>

namespace mivo::payments {

namespace {

constexpr std::chrono::milliseconds kSerialForever{-1};

QCoro::Task<> closeDetached(std::shared_ptr<PaymentSerialOperations> port) {
    co_await port->close();
}

} // namespace

SerialPaymentTransport::SerialPaymentTransport(std::shared_ptr<PaymentSerialOperations> port,
                                               std::uint32_t baudRate, QObject* parent)
    : PaymentTransport(parent), port_(std::move(port)), baudRate_(baudRate) {}

SerialPaymentTransport::~SerialPaymentTransport() {
    // The controller closes its transport before dropping it; one dropped while open still
    // frees the process's port slot. The loop sees the transport gone and ends by itself.
    if (isOpen_) {
        isOpen_ = false;
        closeDetached(port_);
    }
}

QCoro::Task<> SerialPaymentTransport::open(QString port) {
    if (isOpen_) {
        throw design::StateError("Payment serial connection is already open.");
    }
    // Named first: GCC 12 mishandles temporaries with destructors inside a co_await.
    QCoro::Task<> opening = port_->open(port, baudRate_);
    co_await opening;
    isOpen_ = true;
    LoopEnd end;
    readTask_ = end;
    readLoop(port_, end);
}

QCoro::Task<> SerialPaymentTransport::readLoop(std::shared_ptr<PaymentSerialOperations> port,
                                               LoopEnd end) {
    QPointer<SerialPaymentTransport> self(this);
    // No pause between reads: the native read time-out paces a quiet line.
    while (self && isOpen_) {
        QByteArray chunk;
        bool readFailed = false;
        try {
            chunk = co_await port->read();
        } catch (const std::exception&) {
            readFailed = true;
        }
        if (!self) {
            break;
        }
        if (readFailed) {
            // During a close the failure is the close's own doing and not news.
            if (isOpen_) {
                isOpen_ = false;
                emit failed(QStringLiteral("Payment terminal connection lost."));
            }
            break;
        }
        if (isOpen_ && !chunk.isEmpty()) {
            emit received(chunk);
        }
    }
    end.complete({});
}

QCoro::Task<> SerialPaymentTransport::write(QByteArray bytes) {
    if (!isOpen_) {
        throw design::StateError("Payment terminal is disconnected.");
    }
    QCoro::Task<> writing = port_->write(bytes);
    co_await writing;
}

QCoro::Task<> SerialPaymentTransport::close() {
    // Cleared first, so that the read that fails or returns during the close is dropped.
    isOpen_ = false;
    co_await port_->close();
    if (readTask_) {
        const LoopEnd end = *readTask_;
        co_await end.wait(kSerialForever);
        readTask_.reset();
    }
}

QCoro::Task<QStringList> SerialPaymentTransport::availablePorts() {
    co_return co_await port_->ports();
}

} // namespace mivo::payments
