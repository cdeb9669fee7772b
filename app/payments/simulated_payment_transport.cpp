/*
 * Plays the terminal's side of the dialect in memory. A write passes its command to answer, which
 * changes the state and emits the lines before the write completes. The open flag guards both
 * writing and emitting, while the state lives apart from it and is reset by open.
 */
#include "app/payments/simulated_payment_transport.h"

#include "app/design/errors.h"

namespace mivo::payments {

QCoro::Task<> SimulatedPaymentTransport::open(QString) {
    isOpen_ = true;
    terminalState_ = "INIT";
    co_return;
}

QCoro::Task<> SimulatedPaymentTransport::write(QByteArray bytes) {
    if (!isOpen_) {
        throw design::StateError("Simulated terminal is disconnected.");
    }
    // Each write has to hold one whole command: the trim removes its line end, and nothing is kept
    // to be joined with the next write.
    answer(QString::fromLatin1(bytes).trimmed().toStdString());
    co_return;
}

QCoro::Task<> SimulatedPaymentTransport::close() {
    isOpen_ = false;
    co_return;
}

QCoro::Task<QStringList> SimulatedPaymentTransport::availablePorts() {
    co_return QStringList{QString::fromLatin1(kSimulatedPort)};
}

void SimulatedPaymentTransport::idle() {
    terminalState_ = "IDLE";
    emitLine("d,STATUS,IDLE");
}

void SimulatedPaymentTransport::answer(const std::string& command) {
    if (command == "D,2") {
        terminalState_ = "INIT";
        emitLine("d,STATUS,INIT,1");
    } else if (command == "D,READER,1") {
        idle();
    } else if (command == "D,STATUS") {
        emitLine("d,STATUS," + terminalState_ + ",#," + kSimulatedSetup);
    } else if (command == "D,REQ,-1") {
        // This exact match has to stay ahead of the "D,REQ," prefix test, which would also accept
        // "D,REQ,-1" and start a vend.
        terminalState_ = "IDLE";
        emitLine("d,STATUS,RESULT,-1");
        emitLine("d,STATUS,IDLE");
    } else if (command.starts_with("D,REQ,")) {
        terminalState_ = "VEND";
        emitLine("d,STATUS,VEND");
    } else if (command == "D,END" || command == "D,END,-1") {
        idle();
    }
}

void SimulatedPaymentTransport::emitLine(const std::string& line) {
    if (!isOpen_) {
        return;
    }
    const QByteArray bytes = QByteArray::fromStdString(line + "\r\n");
    // "d,STATUS,INIT,1" with its line end is 17 bytes, so half is 8 and the chunks are 8, 8 and 1
    // bytes long. The carriage return ends the second.
    const qsizetype half = bytes.size() / 2;
    emit received(bytes.left(half));
    emit received(bytes.mid(half, bytes.size() - 1 - half));
    emit received(bytes.right(1));
}

} // namespace mivo::payments
