/*
 * Answers channel calls by method name, handing them to the HostWindow; invoke is the coroutine
 * form of call and awaits nothing itself.
 */
#include "host/host_window_channel.h"

#include "host/host_window.h"

namespace mivo::host {

shell::WindowChannelReply HostWindowChannel::call(const QString& method, const QVariant& argument) {
    if (method == QStringLiteral("setFullscreen")) {
        // Checked before toBool, which would convert other types: the number 1 is refused here,
        // not read as true.
        if (argument.typeId() != QMetaType::Bool) {
            return shell::WindowChannelReply::failed(
                QStringLiteral("bad-args"), QStringLiteral("setFullscreen expects a bool"));
        }
        return shell::WindowChannelReply::of(argument.toBool() ? window_.enterFullscreen()
                                                               : window_.exitFullscreen());
    }
    if (method == QStringLiteral("isFullscreen")) {
        return shell::WindowChannelReply::of(window_.isFullscreen());
    }
    return shell::WindowChannelReply::unknownMethod();
}

// Taken by value, so the coroutine keeps its own copies of both.
QCoro::Task<shell::WindowChannelReply> HostWindowChannel::invoke(QString method,
                                                                 QVariant argument) {
    co_return call(method, argument);
}

} // namespace mivo::host
