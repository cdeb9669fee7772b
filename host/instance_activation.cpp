/*
 * Carries one request line and one answer line between two starts of the host over a local socket.
 * The listening side is driven by signals: serve hooks up each connection, and the read handler
 * acts once a whole line has arrived. The asking side blocks instead, needing no running event
 * loop, and reads anything unexpected as no answer.
 */
#include "host/instance_activation.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QLocalSocket>

namespace mivo::host {

namespace {

constexpr char kActivate[] = "activate";
constexpr char kFront[] = "front";
constexpr char kHidden[] = "hidden";
constexpr char kLeaving[] = "leaving";
constexpr std::chrono::milliseconds kLeavingWrite{2000};
// A request longer than this is no request of ours.
constexpr qint64 kLongestLine = 64;

QString socketName(const std::filesystem::path& socket) {
    return QFile::decodeName(socket.c_str());
}

} // namespace

namespace {

const char* wordOf(ActivationAnswer answer) {
    switch (answer) {
    case ActivationAnswer::front:
        return kFront;
    case ActivationAnswer::leaving:
        return kLeaving;
    case ActivationAnswer::hidden:
    case ActivationAnswer::none:
        break;
    }
    // Shared by hidden and none, so the listener has a word to send for every value.
    return kHidden;
}

} // namespace

ActivationListener::ActivationListener(std::function<ActivationAnswer()> comeForward,
                                       std::function<void()> leave, QObject* parent)
    : QObject(parent), comeForward_(std::move(comeForward)), leave_(std::move(leave)) {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &ActivationListener::serve);
}

bool ActivationListener::listen(const std::filesystem::path& socket) {
    // A leftover socket file would make listen fail because the address is still in use.
    QLocalServer::removeServer(socketName(socket));
    return server_.listen(socketName(socket));
}

void ActivationListener::serve() {
    while (QLocalSocket* peer = server_.nextPendingConnection()) {
        // Deletion waits for the event loop, so peer stays valid in the handler below even if it
        // disconnects there.
        connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
            // A request may come in pieces: an incomplete line is left in the buffer for the next
            // readyRead, and dropped once more than 64 bytes have gathered without a line end.
            if (!peer->canReadLine()) {
                if (peer->bytesAvailable() > kLongestLine) {
                    peer->abort();
                }
                return;
            }
            const QByteArray request = peer->readLine(kLongestLine).trimmed();
            if (request != kActivate) {
                peer->disconnectFromServer();
                return;
            }
            const ActivationAnswer answer = comeForward_();
            peer->write(wordOf(answer));
            peer->write("\n");
            if (answer != ActivationAnswer::leaving) {
                peer->disconnectFromServer();
                return;
            }
            // The answer must be out before this instance ends.
            peer->waitForBytesWritten(int(kLeavingWrite.count()));
            // The order matters: leave_ may end the instance, so it comes after the wait for the
            // answer, which lasts at most 2000 ms.
            peer->disconnectFromServer();
            if (leave_) {
                leave_();
            }
        });
    }
}

ActivationAnswer askToComeForward(const std::filesystem::path& socket,
                                  std::chrono::milliseconds timeout) {
    // One deadline covers all the steps: with 3000 ms, a connection that takes 1000 leaves 2000
    // for writing and reading together.
    const QDeadlineTimer deadline(timeout);
    QLocalSocket peer;
    peer.connectToServer(socketName(socket));
    if (!peer.waitForConnected(int(deadline.remainingTime()))) {
        return ActivationAnswer::none;
    }
    peer.write(kActivate);
    peer.write("\n");
    if (!peer.waitForBytesWritten(int(deadline.remainingTime()))) {
        return ActivationAnswer::none;
    }
    // Part of the answer may wake the wait, so it repeats until the line end is there or the time
    // is up.
    while (!peer.canReadLine()) {
        if (deadline.hasExpired() || !peer.waitForReadyRead(int(deadline.remainingTime()))) {
            return ActivationAnswer::none;
        }
    }
    const QByteArray word = peer.readLine(kLongestLine).trimmed();
    if (word == kFront) {
        return ActivationAnswer::front;
    }
    if (word == kLeaving) {
        return ActivationAnswer::leaving;
    }
    return word == kHidden ? ActivationAnswer::hidden : ActivationAnswer::none;
}

} // namespace mivo::host
