/*
 * Turns the blocking calls of a serial port into awaitable tasks. Each operation queues a job on
 * the single worker thread, suspends until its result is there and then turns an error text into
 * an exception. The port itself reports failures as values, so nothing has to be thrown across the
 * threads.
 */
#include "app/payments/threaded_payment_serial_operations.h"

#include "app/devices/boundary_reader.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

namespace mivo::payments {

namespace {

// Called after the co_await, so the exception is raised in the waiting task and reaches its
// caller. An empty failure means success.
void throwIf(const SerialFailure& failure) {
    if (failure) {
        throw devices::NativeCoreError(QString::fromStdString(*failure));
    }
}

} // namespace

ThreadedPaymentSerialOperations::ThreadedPaymentSerialOperations(
    std::unique_ptr<BlockingPaymentSerialPort> port)
    : port_(std::move(port)) {
    // More than one thread would let two jobs use port_ at the same time.
    worker_.setMaxThreadCount(1);
}

// Queued jobs hold this and use port_, so they must finish first. A read that still blocks delays
// the destructor.
ThreadedPaymentSerialOperations::~ThreadedPaymentSerialOperations() {
    worker_.waitForDone();
}

QCoro::Task<> ThreadedPaymentSerialOperations::open(QString port, std::uint32_t baud) {
    QFuture<SerialFailure> opening = QtConcurrent::run(
        &worker_, [this, name = port.toStdString(), baud] { return port_->open(name, baud); });
    throwIf(co_await opening);
}

QCoro::Task<QByteArray> ThreadedPaymentSerialOperations::read() {
    QFuture<std::variant<SerialBytes, std::string>> reading =
        QtConcurrent::run(&worker_, [this] { return port_->read(); });
    const std::variant<SerialBytes, std::string> outcome = co_await reading;
    if (const auto* error = std::get_if<std::string>(&outcome)) {
        throwIf(*error);
    }
    const SerialBytes& bytes = std::get<SerialBytes>(outcome);
    // Copies the bytes, since outcome ends with this coroutine. An empty read gives an empty
    // array, not an error.
    co_return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                         static_cast<qsizetype>(bytes.size()));
}

QCoro::Task<> ThreadedPaymentSerialOperations::write(QByteArray bytes) {
    QFuture<SerialFailure> writing =
        QtConcurrent::run(&worker_, [this, data = SerialBytes(bytes.begin(), bytes.end())] {
            return port_->write(data);
        });
    throwIf(co_await writing);
}

QCoro::Task<> ThreadedPaymentSerialOperations::close() {
    QFuture<SerialFailure> closing = QtConcurrent::run(&worker_, [this] { return port_->close(); });
    throwIf(co_await closing);
}

QCoro::Task<QStringList> ThreadedPaymentSerialOperations::ports() {
    QFuture<std::vector<std::string>> listing =
        QtConcurrent::run(&worker_, [this] { return port_->ports(); });
    const std::vector<std::string> names = co_await listing;
    QStringList list;
    for (const std::string& name : names) {
        list.append(QString::fromStdString(name));
    }
    co_return list;
}

} // namespace mivo::payments
