/*
 * Runs one update check as a chain of coroutines. The manifest is loaded and its version compared
 * with the running one, the operator is asked, and on acceptance the installer is downloaded, the
 * hand-off marked, the installer started and the application told to exit. UpdateEnvironment
 * carries the site, the running version and the replaceable actions through that chain. Widgets
 * may be destroyed while a step is suspended, so the context travels as a QPointer and is looked
 * at again after a wait. Errors are caught as exception pointers and handled after the try block,
 * where awaiting is allowed again.
 */
#include "app/shell/update_check.h"

#include "app/design/errors.h"
#include "app/devices/booth_log.h"
#include "app/devices/booth_update_handoff.h"
#include "app/devices/handled_error_reporter.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/localizations.h"
#include "app/shell/installer_download.h"
#include "app/shell/navigator.h"
#include "app/shell/update_dialogs.h"
#include "app/support/http_client.h"
#include "platform/detached_process.h"

#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <QPointer>
#include <QTimer>

namespace mivo::shell {

namespace fs = std::filesystem;

namespace {

// Rethrows the stored exception so that the catch clauses can sort it by type; an exception_ptr
// cannot be inspected directly. The pointer must not be null, which holds because callers fill it
// inside a catch block.
bool isNetworkFailure(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const support::HttpClientError&) {
        return true;
    } catch (const InstallerNetworkError&) {
        return true;
    } catch (...) {
        return false;
    }
}

QString textOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& exception) {
        return QString::fromUtf8(exception.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// The prefix ends with a space, so "update check failed " gives a log line starting with update
// check failed error=". The line is written before the network test, so both kinds of failure
// reach the updater log.
void logAndReport(const std::exception_ptr& error, const QString& prefix,
                  const QString& operation) {
    devices::updaterLog(prefix + QStringLiteral("error=\"") + textOf(error) + u'"');
    if (isNetworkFailure(error)) {
        return; // network failures are logged, never reported
    }
    // Rethrown once more because the reporter takes a std::exception reference. Anything thrown
    // that is not a std::exception ends in the empty handler and leaves just its log line.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& exception) {
        devices::reportHandledError(exception, QString(), operation);
    } catch (...) {
    }
}

// False both when the widget has been destroyed, which empties the QPointer, and when it still
// exists but is hidden.
bool stillShown(const QPointer<QWidget>& context) {
    return context && context->isVisible();
}

// Both parameters are taken by value: they are kept in the coroutine frame and stay valid while
// the dialog is open, whatever happens to the caller's temporaries.
QCoro::Task<> showInfo(QPointer<QWidget> context, QString text) {
    if (!stillShown(context)) {
        co_return;
    }
    auto* dialog = new UpdateInfoDialog(l10n::boothLocalizations(), text, context);
    // The dialog deletes itself once closed, so after the await only the returned result may be
    // used, not the pointer.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const int result = co_await showDialog(dialog);
    (void)result;
}

// The operator said install: download, mark the hand-off, start the installer, exit.
QCoro::Task<> installUpdate(QPointer<QWidget> context, MivoUpdateManifest manifest,
                            UpdateEnvironment environment) {
    // A QPointer, because the parent may take this dialog down with it during one of the waits
    // below; the failure path tests it before use.
    QPointer<UpdateInstallingDialog> progress =
        new UpdateInstallingDialog(l10n::boothLocalizations(), context);
    progress->setAttribute(Qt::WA_DeleteOnClose);
    // Shown like every dialog (in the navigator's layer when there is one); closed below, never
    // awaited.
    QCoro::Task<int> shown = showDialog(progress.data());
    // Created outside the try block so that the cleanup after a failure can still reach it.
    std::unique_ptr<devices::BoothUpdateHandoff> handoff = environment.handoff();
    // C++ forbids co_await inside a catch handler, so the exception is kept here and the awaited
    // cleanup runs after the handler has ended.
    std::exception_ptr failure;
    try {
        // Tasks are named before they are awaited: g++ 12 mishandles temporaries with
        // destructors inside a co_await expression.
        QCoro::Task<fs::path> download = MivoUpdater::downloadInstaller(manifest, environment.site);
        const fs::path installer = co_await download;
        // The order matters: the marker is set once the download is complete, so a slow or failed
        // download never leaves it set, and before the installer starts, so it is already in place
        // when the booth exits.
        co_await handoff->begin();
        environment.startInstaller(installer, installerArguments());
        // Leaves the event loop running for exitDelay, 500 ms unless replaced, between the start
        // of the installer and the exit.
        co_await QCoro::sleepFor(environment.exitDelay);
        environment.exitApplication(0);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    // Runs for a failure at any step of the block above, even if begin() was not reached. An
    // exception from the cleanup is only logged, so that the original failure is still reported
    // below.
    try {
        co_await handoff->cancel();
    } catch (const std::exception& error) {
        devices::updaterLog(QStringLiteral("update handoff cleanup failed: ") +
                            QString::fromUtf8(error.what()));
    }
    logAndReport(failure, QStringLiteral("update install failed "),
                 QStringLiteral("updater.install"));
    if (progress) {
        // done() is called directly because this dialog's reject() is overridden to do nothing. It
        // closes before the failure text opens.
        progress->done(QDialog::Rejected);
    }
    QCoro::Task<> info = showInfo(context, l10n::boothLocalizations().uiUpdateFailed());
    co_await info;
}

} // namespace

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference.
const QStringList& installerArguments() {
    static const QStringList arguments{
        QStringLiteral("/VERYSILENT"), QStringLiteral("/SUPPRESSMSGBOXES"),
        QStringLiteral("/NORESTART"), QStringLiteral("/CLOSEAPPLICATIONS"),
        QStringLiteral("/MIVORESTART=1")};
    return arguments;
}

// Fills in the members that have no default; site and exitDelay keep their initial values. Callers
// can still replace single members afterwards, such as the manifest URL.
UpdateEnvironment UpdateEnvironment::forBooth(QString currentVersion) {
    UpdateEnvironment environment;
    environment.currentVersion = std::move(currentVersion);
    environment.handoff = [] {
        return std::make_unique<devices::BoothUpdateHandoff>(
            devices::BoothUpdateHandoff::defaultFile(), std::make_shared<support::SystemClock>());
    };
    environment.startInstaller = [](const fs::path& installer, const QStringList& arguments) {
        // The site serves a program: it must be executable by us, and only by us.
        fs::permissions(installer, fs::perms::owner_all, fs::perm_options::replace);
        std::vector<std::string> argv;
        for (const QString& argument : arguments) {
            argv.push_back(argument.toStdString());
        }
        platform::startDetachedProcess(installer.string(), argv);
    };
    // QCoreApplication::exit only asks the event loop to return. Code after the call still runs,
    // which is why installUpdate returns right behind it.
    environment.exitApplication = [](int code) { QCoreApplication::exit(code); };
    return environment;
}

QCoro::Task<> mivoCheckForUpdates(QWidget* contextWidget, bool interactive,
                                  UpdateEnvironment environment) {
    QPointer<QWidget> context = contextWidget;
    std::optional<MivoUpdateManifest> manifest;
    std::exception_ptr failure;
    try {
        QCoro::Task<MivoUpdateManifest> load = MivoUpdateManifest::load(environment.site);
        manifest = co_await load;
    } catch (...) {
        failure = std::current_exception();
    }
    // A silent check ends here with the log entry and, for failures that are not network ones, the
    // report.
    if (failure) {
        logAndReport(failure, QStringLiteral("update check failed "),
                     QStringLiteral("updater.check"));
        if (interactive) {
            QCoro::Task<> info =
                showInfo(context, l10n::boothLocalizations().uiUpdateCheckFailed());
            co_await info;
        }
        co_return;
    }
    // An equal version counts as up to date as well: with 1.0.23 running, a manifest for 1.0.23 or
    // 1.0.22 ends here.
    if (!manifest->isNewerThan(environment.currentVersion)) {
        if (interactive) {
            QCoro::Task<> info = showInfo(
                context, l10n::boothLocalizations().uiUpdateUpToDate(environment.currentVersion));
            co_await info;
        }
        co_return;
    }
    // Loading the manifest suspended this coroutine, so the context may have been hidden or
    // destroyed since the call.
    if (!stillShown(context)) {
        co_return;
    }
    auto* dialog = new UpdateAvailableDialog(l10n::boothLocalizations(), manifest->version,
                                             manifest->notes, manifest->mandatory, context);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const int answer = co_await showDialog(dialog);
    // The dialog may have been open for a long time, so acceptance alone is not enough; the
    // context must still be shown to carry the progress dialog.
    if (answer != QDialog::Accepted || !stillShown(context)) {
        co_return;
    }
    // The manifest is copied and the environment moved into the new coroutine's frame; the
    // environment must not be used here afterwards.
    QCoro::Task<> install = installUpdate(context, *manifest, std::move(environment));
    co_await install;
}

} // namespace mivo::shell
