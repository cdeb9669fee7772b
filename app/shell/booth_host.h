#pragma once

#include "app/shell/window_channel.h"

#include <QStringList>
#include <QWidget>
#include <memory>

namespace mivo::shell {

// What the desktop host hands the application: its one top-level window, which shows the
// application's root, and the window channel "mivobox/window" that the window serves.
class BoothHost {
  public:
    virtual ~BoothHost() = default;

    // Puts the application's root into the host window, which owns it from then on (a second
    // call replaces the first root), and shows the window: full screen when the host was started
    // with "--fullscreen" or the channel asked for it, else at its start-up place and size. The
    // payment-check mode never calls it, so no window is seen then.
    virtual void showRoot(std::unique_ptr<QWidget> root) = 0;

    // Shows the notice of a failed start-up as showRoot does. From then on the process only
    // waits to be closed: another start of the program replaces it instead of bringing it to the
    // front.
    virtual void showStartupFailure(std::unique_ptr<QWidget> notice) = 0;

    // The host window's channel. The host has registered it for the process
    // (registerWindowChannel) before the entry below runs, and keeps it until its event loop ends.
    virtual WindowChannel& windowChannel() = 0;
};

// The application's one entry, defined by the application's root and called once by the host on
// its UI thread, from inside the running event loop, with the host's command-line arguments
// (without the program name, "--fullscreen" included, in order). It may return before start-up
// has finished: start-up goes on in the loop. The application ends the process's loop itself
// with QCoreApplication::exit(code) when it ends on its own (the payment check, the hand-over to
// the installer); that writes no "stopped" marker. The operator's close of the window ends the
// loop with 0.
void mivoboxMain(const QStringList& arguments, BoothHost& host);

} // namespace mivo::shell
