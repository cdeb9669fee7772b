#pragma once

#include "app/shell/update_check.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace mivo::admin {

class AdminConsoleState;

// What the security area runs outside the console.
struct AdminSecurityOptions {
    // Restarts the computer so that 24/7 mode's autostart and watchdog arm: the program and its
    // arguments, run without a shell.
    std::vector<std::string> restartCommand{"systemctl", "reboot"};
    // The restart command's whole environment (NAME=VALUE); this process's when empty.
    std::vector<std::string> restartEnvironment;
    // What the interactive update check runs against; the booth's own when empty.
    std::function<shell::UpdateEnvironment()> updates;
};

// The security area's behaviour: the admin PIN and the 24/7 switch as drafts of the console's
// state until the operator saves them, the restart offered when 24/7 mode was switched on, and the
// update check. A PIN typed on the pad lives only in the state's memory until it is saved, and
// goes nowhere else: no status line, no log.
class AdminSecuritySettings : public QObject {
    Q_OBJECT

  public:
    // The context is the console's view, over which the PIN pad and the dialogs open.
    AdminSecuritySettings(AdminConsoleState& state, QWidget* context, AdminSecurityOptions options,
                          QObject* parent = nullptr);

    // A stored PIN that is switched on, or a pending one.
    bool pinAvailable() const;

    QCoro::Task<> setPin();
    QCoro::Task<> onUnattendedModeToggled(bool on);
    // True when both settings were stored and the console reloaded.
    QCoro::Task<bool> saveSecuritySettings();
    // The Save button: the save, then the restart offer when 24/7 mode was switched on now.
    QCoro::Task<> handleSaveSecuritySettings();
    QCoro::Task<> showUnattendedRestartDialog();
    QCoro::Task<> restartWindows();
    QCoro::Task<> checkForUpdates();

  private:
    bool contextShown() const;

    AdminConsoleState& state_;
    QPointer<QWidget> context_;
    AdminSecurityOptions options_;
};

} // namespace mivo::admin
