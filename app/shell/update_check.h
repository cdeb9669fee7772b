#pragma once

#include "app/shell/update_manifest.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <QWidget>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

namespace mivo::devices {
class BoothUpdateHandoff;
}

namespace mivo::shell {

// The installer's switches, in this order.
const QStringList& installerArguments();

// What the check needs from the running booth; the defaults are the booth's own, tests replace
// them.
struct UpdateEnvironment {
    QString currentVersion;
    UpdateSite site = UpdateSite::fromBuildSettings();
    // The watchdog's hand-off marker (its default file and the system clock).
    std::function<std::unique_ptr<devices::BoothUpdateHandoff>()> handoff;
    // Makes the installer executable and starts it detached, in a session of its own.
    std::function<void(const std::filesystem::path& installer, const QStringList& arguments)>
        startInstaller;
    // Ends the application with the exit code (the event loop returns it).
    std::function<void(int)> exitApplication;
    std::chrono::milliseconds exitDelay = std::chrono::milliseconds(500);

    static UpdateEnvironment forBooth(QString currentVersion);
};

// One update check: interactive when the operator asked (every outcome is shown), silent for
// the start-up check (only a found update is shown). Dialogs open only while `context` is still
// shown. Completes when the check, its dialogs and any failed installation are over; a successful
// installation ends the application instead. Never throws.
QCoro::Task<> mivoCheckForUpdates(QWidget* context, bool interactive,
                                  UpdateEnvironment environment);

} // namespace mivo::shell
