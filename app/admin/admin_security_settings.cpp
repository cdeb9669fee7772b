/*
 * Carries out the security area's actions as coroutines on the console's state. Set PIN and the
 * 24/7 switch change drafts only; the save checks the drafts against each other, writes both
 * settings and reloads the console. If that save turned 24/7 mode on, the restart question
 * follows, and its second answer runs the configured command on a worker thread. Each wait may
 * outlast the console's view or this object, so a ticket is taken before the wait and asked after
 * it, before any member is touched again.
 */
#include "app/admin/admin_security_settings.h"

#include "app/admin/admin_console_dialogs.h"
#include "app/admin/admin_console_state.h"
#include "app/devices/handled_error_reporter.h"
#include "app/l10n/app_localizations.h"
#include "app/shell/booth_runtime_info.h"
#include "app/shell/navigator.h"
#include "app/shell/pin_pad_dialog.h"
#include "app/storage/settings_store.h"
#include "app/support/task_guard.h"
#include "platform/child_process.h"

#include <QCoro/QCoroFuture>
#include <QWidget>
#include <QtConcurrent/QtConcurrent>
#include <optional>
#include <system_error>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace mivo::admin {

namespace {

// Copies the entries, so the list no longer depends on the process's own environment block. A null
// environ gives an empty list.
std::vector<std::string> processEnvironment() {
    std::vector<std::string> entries;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        entries.emplace_back(*entry);
    }
    return entries;
}

// Runs the command to its end; what made it impossible to start, or none.
std::optional<std::system_error> runToEnd(platform::ChildProcessOptions options) {
    // The error is returned as a value, so the caller on the UI thread can take it from the future
    // and report it there.
    try {
        platform::ChildProcess child(options);
        child.wait();
    } catch (const std::system_error& error) {
        return error;
    }
    return std::nullopt;
}

} // namespace

// The context is held in a QPointer, which turns null when the view is destroyed; contextShown
// builds on that.
AdminSecuritySettings::AdminSecuritySettings(AdminConsoleState& state, QWidget* context,
                                             AdminSecurityOptions options, QObject* parent)
    : QObject(parent), state_(state), context_(context), options_(std::move(options)) {}

bool AdminSecuritySettings::contextShown() const {
    return context_ && state_.shown();
}

// A PIN that is stored but switched off does not count here. The stored side comes from the last
// loaded snapshot, not from the draft, so moving the PIN switch does not change the answer until a
// save has reloaded the console.
bool AdminSecuritySettings::pinAvailable() const {
    const bool stored = state_.snapshot() && state_.snapshot()->settings.pinEnabled;
    return stored || state_.pendingPin().has_value();
}

// Asks for a PIN and keeps it as pending; the store sees it only in saveSecuritySettings.
QCoro::Task<> AdminSecuritySettings::setPin() {
    if (!contextShown()) {
        co_return;
    }
    const support::TaskTicket alive = state_.whileShown();
    const l10n::AppLocalizations& texts = state_.texts();
    QCoro::Task<std::optional<QString>> asking =
        shell::showPinPad(context_, texts.adminSetPinAction(), texts);
    const std::optional<QString> pin = co_await asking;
    // No value means that the pad was left without a PIN, and an empty one is treated the same: an
    // earlier pending PIN and both drafts stay as they were.
    if (!alive || !pin || pin->isEmpty()) {
        co_return;
    }
    state_.setPendingPin(*pin);
    // A new PIN also switches the PIN on, so that the next save does not store it unused.
    state_.setPinEnabledDraft(true);
    state_.setStatus(state_.texts().adminStatusPinReady());
}

QCoro::Task<> AdminSecuritySettings::onUnattendedModeToggled(bool on) {
    // Switching off needs no PIN and never waits.
    if (!on) {
        state_.setUnattendedDraft(false);
        co_return;
    }
    const support::TaskTicket alive = state_.whileShown();
    if (!pinAvailable()) {
        // On success this leaves a pending PIN and the PIN switch on, which is just what the save
        // later demands for 24/7 mode. Typing 2580 on a console without a PIN thus ends with both
        // switches on.
        QCoro::Task<> asking = setPin();
        co_await asking;
        if (!alive) {
            co_return;
        }
        if (!pinAvailable()) {
            // The switch is drawn from the draft, which stays off.
            state_.setUnattendedDraft(false);
            state_.setStatus(state_.texts().adminStatusUnattendedPinRequired(),
                             AdminStatusTone::error);
            co_return;
        }
    }
    state_.setUnattendedDraft(true);
}

// Checks the drafts first, so a refused save writes nothing and leaves them for the operator to
// correct.
QCoro::Task<bool> AdminSecuritySettings::saveSecuritySettings() {
    const l10n::AppLocalizations& texts = state_.texts();
    if (state_.pinEnabledDraft() && !pinAvailable()) {
        state_.setStatus(texts.adminStatusPinRequired(), AdminStatusTone::error);
        co_return false;
    }
    // Not covered by the check above: with a stored PIN that is in use and the PIN switch just
    // moved to off, a PIN is available, yet 24/7 mode would run without it.
    if (state_.unattendedDraft() && !state_.pinEnabledDraft()) {
        state_.setStatus(texts.adminStatusUnattendedPinRequired(), AdminStatusTone::error);
        co_return false;
    }
    const support::TaskTicket alive = state_.whileShown();
    // Shared between this coroutine and the action. It turns true only at the action's last step,
    // so a store that throws or a view that goes away during the reload leaves the answer false.
    auto completed = std::make_shared<bool>(false);
    AdminConsoleState* state = &state_;
    QCoro::Task<> running = state_.run([state, completed]() -> QCoro::Task<> {
        storage::SettingsStore& settings = state->inputs().settings;
        // Without a pending PIN only the switch is written and the stored PIN stays. If this call
        // throws, the 24/7 setting below is not written.
        settings.updateAdminPin(state->pinEnabledDraft(), state->pendingPin());
        settings.updateUnattendedMode(state->unattendedDraft());
        const support::TaskTicket stillThere = state->whileShown();
        // The reload brings a snapshot with the stored values and drops the pending PIN.
        QCoro::Task<> reloading = state->loadAdminData();
        co_await reloading;
        if (!stillThere) {
            co_return;
        }
        state->setStatus(state->texts().adminStatusSecuritySaved(), AdminStatusTone::success);
        *completed = true;
    });
    co_await running;
    co_return alive&&* completed;
}

QCoro::Task<> AdminSecuritySettings::handleSaveSecuritySettings() {
    const auto& snapshot = state_.snapshot();
    // Worked out before the save, because the reload replaces the snapshot. Stored off and draft
    // on gives true; on a second save the snapshot already says on, so the restart is not offered
    // again.
    const bool switchedOnNow =
        state_.unattendedDraft() && (!snapshot || !snapshot->settings.unattendedModeEnabled);
    const support::TaskTicket alive = support::TaskTicket::whileAlive(this);
    QCoro::Task<bool> saving = saveSecuritySettings();
    const bool saved = co_await saving;
    // The ticket is asked first, since contextShown reads members of this object.
    if (!alive || !saved || !switchedOnNow || !contextShown()) {
        co_return;
    }
    QCoro::Task<> offering = showUnattendedRestartDialog();
    co_await offering;
}

QCoro::Task<> AdminSecuritySettings::showUnattendedRestartDialog() {
    if (!contextShown()) {
        co_return;
    }
    const support::TaskTicket alive = support::TaskTicket::whileAlive(this);
    const l10n::AppLocalizations& texts = state_.texts();
    // The order of the two answers matters: the result is kFirstAction plus the answer's index, so
    // Later gives kFirstAction and Restart now gives kFirstAction + 1, the value tested below.
    auto* dialog = new AdminQuestionDialog(
        QStringLiteral("adminUnattendedRestartDialog"), texts.adminUnattendedRestartTitle(),
        texts.adminUnattendedRestartBody(),
        {{QStringLiteral("adminUnattendedRestartLater"), texts.adminUnattendedRestartLaterAction()},
         {QStringLiteral("adminUnattendedRestartNow"), texts.adminUnattendedRestartNowAction()}},
        context_);
    // The dialog deletes itself once closed, so only its result is used after the wait.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QCoro::Task<int> shown = shell::showDialog(dialog);
    const int result = co_await shown;
    // Only the explicit "Restart now" restarts; a dismissed dialog counts as later.
    if (!alive || result != AdminQuestionDialog::kFirstAction + 1) {
        co_return;
    }
    QCoro::Task<> restarting = restartWindows();
    co_await restarting;
}

QCoro::Task<> AdminSecuritySettings::restartWindows() {
    // An empty command means no restart, and the lines below need at least one entry.
    if (options_.restartCommand.empty()) {
        co_return;
    }
    platform::ChildProcessOptions command;
    // The first entry is the program and the rest are its arguments: {"systemctl", "reboot"} runs
    // systemctl with the one argument reboot. No shell splits or expands them.
    command.program = options_.restartCommand.front();
    command.arguments.assign(options_.restartCommand.begin() + 1, options_.restartCommand.end());
    // A given environment replaces the process's own entirely; nothing is merged.
    command.environment =
        options_.restartEnvironment.empty() ? processEnvironment() : options_.restartEnvironment;
    command.stdinMode = platform::StreamMode::null;
    command.stdoutMode = platform::StreamMode::null;
    command.stderrMode = platform::StreamMode::null;
    // The command is waited for off the UI thread, so the console keeps drawing meanwhile.
    QFuture<std::optional<std::system_error>> running = QtConcurrent::run(&runToEnd, command);
    // No ticket is needed after this wait, because what follows uses only the local result and no
    // member.
    const std::optional<std::system_error> failure = co_await running;
    if (failure) {
        devices::reportHandledError(*failure, QString(),
                                    QStringLiteral("admin.unattended_restart"));
    }
}

QCoro::Task<> AdminSecuritySettings::checkForUpdates() {
    if (!contextShown()) {
        co_return;
    }
    // The tests pass their own environment here to point the check at their server.
    shell::UpdateEnvironment environment =
        options_.updates ? options_.updates()
                         : shell::UpdateEnvironment::forBooth(shell::appVersion());
    QCoro::Task<> checking = shell::mivoCheckForUpdates(context_, true, std::move(environment));
    co_await checking;
}

} // namespace mivo::admin
