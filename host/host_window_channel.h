#pragma once

#include "app/shell/window_channel.h"

#include <QString>
#include <QVariant>

namespace mivo::host {

class HostWindow;

// The channel "mivobox/window" as the host window serves it:
//   "setFullscreen" with a truth value: the window's answer to entering or leaving full screen;
//                   with anything else or nothing: the error "bad-args";
//   "isFullscreen": the full-screen state;
//   any other method: not implemented.
class HostWindowChannel : public shell::WindowChannel {
  public:
    explicit HostWindowChannel(HostWindow& window) : window_(window) {}

    shell::WindowChannelReply call(const QString& method, const QVariant& argument);
    QCoro::Task<shell::WindowChannelReply> invoke(QString method, QVariant argument) override;

  private:
    HostWindow& window_;
};

} // namespace mivo::host
