#include "host/instance_activation.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QLocalSocket>

namespace mivo::host {

namespace {

constexpr char kActivate[] = "activate";
constexpr char kFront[] = "front";
constexpr char kHidden[] = "hidden";
// A request longer than this is no request of ours.
constexpr qint64 kLongestLine = 64;

QString socketName(const std::filesystem::path& socket) {
    return QFile::decodeName(socket.c_str());
}

} // namespace

ActivationListener::ActivationListener(std::function<bool()> comeForward, QObject* parent)
    : QObject(parent), comeForward_(std::move(comeForward)) {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &ActivationListener::serve);
}

bool ActivationListener::listen(const std::filesystem::path& socket) {
    QLocalServer::removeServer(socketName(socket));
    return server_.listen(socketName(socket));
}

void ActivationListener::serve() {
    while (QLocalSocket* peer = server_.nextPendingConnection()) {
        connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
            if (!peer->canReadLine()) {
                if (peer->bytesAvailable() > kLongestLine) {
                    peer->abort();
                }
                return;
            }
            const QByteArray request = peer->readLine(kLongestLine).trimmed();
            if (request == kActivate) {
                peer->write(comeForward_() ? kFront : kHidden);
                peer->write("\n");
            }
            peer->disconnectFromServer();
        });
    }
}

bool askToComeForward(const std::filesystem::path& socket, std::chrono::milliseconds timeout) {
    const QDeadlineTimer deadline(timeout);
    QLocalSocket peer;
    peer.connectToServer(socketName(socket));
    if (!peer.waitForConnected(int(deadline.remainingTime()))) {
        return false;
    }
    peer.write(kActivate);
    peer.write("\n");
    if (!peer.waitForBytesWritten(int(deadline.remainingTime()))) {
        return false;
    }
    while (!peer.canReadLine()) {
        if (deadline.hasExpired() || !peer.waitForReadyRead(int(deadline.remainingTime()))) {
            return false;
        }
    }
    return peer.readLine(kLongestLine).trimmed() == kFront;
}

} // namespace mivo::host
