#pragma once

#include "app/shell/booth_host.h"
#include "host/touch_keyboard_configuration.h"

#include <QStringList>
#include <functional>
#include <memory>

namespace mivo::host {

// The application the host runs: mivoboxMain in the delivered program.
using BoothEntry = std::function<void(const QStringList& arguments, shell::BoothHost& host)>;

struct HostStart {
    BoothEntry entry;
    // The system's touch-keyboard configuration; Linux has none.
    std::function<std::unique_ptr<TouchKeyboardConfigurator>()> touchKeyboard = [] {
        return std::make_unique<NoTouchKeyboardConfigurator>();
    };
};

// The host's whole life, in order: the installer gate, the single instance, the watchdog markers,
// the camera tools' environment, the platform's kiosk settings, the touch keyboard, the
// arguments, the window, the entry and the event loop. Gives the exit code: the event loop's, 0
// when the installer runs or another instance exists (1 and the probe's error report in the
// payment-check mode), 1 when no window can be made.
int runHost(int argc, char** argv, const HostStart& start);

} // namespace mivo::host
