/*
 * Listens on a loopback port, records each HTTP request it receives and answers it with the status
 * given at construction and an empty body. Each connection collects bytes in its own buffer until
 * headers and body are complete; the request is then stored, answered and announced with received.
 * It needs a running event loop, since all work happens in Qt signals.
 */
#include "app/devices/loopback_collector.h"

#include <QTcpSocket>
#include <memory>

namespace mivo::devices::testing {

LoopbackCollector::LoopbackCollector(int status, QObject* parent)
    : QObject(parent), status_(status) {
    connect(&server_, &QTcpServer::newConnection, this, &LoopbackCollector::onConnection);
    // Port 0 lets the system choose a free port, which dsn() then puts into the address.
    server_.listen(QHostAddress::LocalHost, 0);
}

QString LoopbackCollector::dsn(const QString& key, const QString& project) const {
    return QStringLiteral("http://%1@127.0.0.1:%2/%3").arg(key).arg(port()).arg(project);
}

void LoopbackCollector::onConnection() {
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        // Shared with the lambda so that the bytes survive between readyRead signals, as a request
        // may arrive in pieces.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
            if (headerEnd < 0) {
                return;
            }
            Request request;
            // Splitting at the line feed leaves a carriage return on each line, which trimmed()
            // removes.
            const QList<QByteArray> lines = buffer->left(headerEnd).split('\n');
            const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
            request.method = start.value(0);
            request.path = start.value(1);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0) {
                    request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                           lines[i].mid(colon + 1).trimmed());
                }
            }
            // A missing header reads as 0, so such a request counts as complete without a body.
            const qsizetype length = request.headers.value("content-length").toLongLong();
            // The 4 is the blank-line separator. If body bytes are still due, nothing is stored
            // and the next readyRead parses the buffer again from its start.
            if (buffer->size() - headerEnd - 4 < length) {
                return;
            }
            request.body = buffer->mid(headerEnd + 4, length);
            buffer->clear();
            // Stored before the answer is written, so a client that has its answer finds the
            // request already recorded.
            requests_.push_back(request);
            socket->write(
                QByteArrayLiteral("HTTP/1.1 ") + QByteArray::number(status_) +
                QByteArrayLiteral(" X\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"));
            // Closes only after the pending answer has been written out.
            socket->disconnectFromHost();
            emit received();
        });
    }
}

} // namespace mivo::devices::testing
