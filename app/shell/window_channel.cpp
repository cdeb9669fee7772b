/*
 * Holds the process's one pointer to the host's channel and sends both full-screen operations
 * through a shared helper, which turns the host's reply into a truth value or an exception. The
 * channel is looked up anew for each operation, so a later registration applies from the next call
 * on.
 */
#include "app/shell/window_channel.h"

#include <stdexcept>

namespace mivo::shell {

namespace {

WindowChannel*& channelSlot() {
    // Null until start-up registers a channel. The reference returned lets registering and looking
    // up share this one variable.
    static WindowChannel* channel = nullptr;
    return channel;
}

QCoro::Task<bool> callForTruth(QString method, QVariant argument) {
    WindowChannel* channel = registeredWindowChannel();
    if (!channel) {
        co_return false;
    }
    // The channel is not owned, so it has to outlive this call, including the wait for its reply.
    QCoro::Task<WindowChannelReply> call = channel->invoke(method, std::move(argument));
    const WindowChannelReply reply = co_await call;
    // An answer of none must be sorted out before the type check, which would otherwise throw for
    // a null value that has no type.
    if (reply.kind != WindowChannelReply::Kind::value || reply.value.isNull()) {
        co_return false;
    }
    if (reply.value.metaType().id() != QMetaType::Bool) {
        throw std::runtime_error("the window channel answered " + method.toStdString() + " with " +
                                 reply.value.metaType().name() + " instead of a truth value");
    }
    co_return reply.value.toBool();
}

} // namespace

void registerWindowChannel(WindowChannel* channel) {
    channelSlot() = channel;
}

WindowChannel* registeredWindowChannel() {
    return channelSlot();
}

QCoro::Task<bool> WindowFullscreen::set(bool fullscreen) {
    return callForTruth(QStringLiteral("setFullscreen"), QVariant(fullscreen));
}

QCoro::Task<bool> WindowFullscreen::isFullscreen() {
    return callForTruth(QStringLiteral("isFullscreen"), QVariant());
}

} // namespace mivo::shell
