#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariant>

namespace mivo::shell {

// The host's answer to one call on its window channel.
struct WindowChannelReply {
    enum class Kind {
        value,          // a result; a null QVariant stands for none
        error,          // a platform error with a code ("bad-args") and a message
        notImplemented, // the host does not know the method
    };

    Kind kind = Kind::notImplemented;
    QVariant value;
    QString errorCode;
    QString errorMessage;

    static WindowChannelReply of(QVariant value) { return {Kind::value, std::move(value), {}, {}}; }
    static WindowChannelReply failed(QString code, QString message) {
        return {Kind::error, {}, std::move(code), std::move(message)};
    }
    static WindowChannelReply unknownMethod() { return {}; }
};

// The channel "mivobox/window" that the host window serves: methods "setFullscreen" (argument a
// truth value) and "isFullscreen" (no argument). The host implements it; start-up registers it.
class WindowChannel {
  public:
    virtual ~WindowChannel() = default;
    virtual QCoro::Task<WindowChannelReply> invoke(QString method, QVariant argument) = 0;
};

// The channel of the process, registered once at start-up and kept for its life (a host that
// serves none registers nothing). Not owned. nullptr unregisters, for tests.
void registerWindowChannel(WindowChannel* channel);
WindowChannel* registeredWindowChannel();

// The host window's full-screen state over the registered channel. Both operations answer the
// host's truth value; an answer of none, a platform error, an unknown method and no channel at
// all count as false. An answer that is no truth value is a fault of the host and is thrown as
// std::runtime_error.
class WindowFullscreen {
  public:
    // Asks the host to enter (true) or leave full screen; true when the window ended up so.
    static QCoro::Task<bool> set(bool fullscreen);
    static QCoro::Task<bool> isFullscreen();
};

} // namespace mivo::shell
