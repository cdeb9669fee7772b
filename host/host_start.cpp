#include "host/host_start.h"

#include "app/payments/payment_probe.h"
#include "host/font_warm_up.h"
#include "host/gphoto_environment.h"
#include "host/host_arguments.h"
#include "host/host_folders.h"
#include "host/host_window.h"
#include "host/instance_activation.h"
#include "host/watchdog_markers.h"
#include "host/web_engine_sandbox.h"
#include "platform/memory_pages.h"
#include "platform/named_lock.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace mivo::host {

namespace {

constexpr std::chrono::milliseconds kActivationWait{3000};
// How long a second start waits for a first instance that is leaving to let go of the lock.
constexpr std::chrono::milliseconds kTakeOverWait{15000};
constexpr std::chrono::milliseconds kTakeOverStep{100};

// The Windows steps that have nothing to do here, each said once so that a log of the start
// shows they were passed on purpose.
void reportPlatformSteps() {
    std::fputs("mivobox: no input method editor to disable on this platform\n"
               "mivobox: standard output and error stay those of the parent process\n"
               "mivobox: no COM apartment to initialise on this platform\n"
               "mivobox: no DLL search folder to set; the camera tools' folder is on PATH\n",
               stderr);
}

// Whether the display platform can give a screen at all. Qt ends the process when its platform
// cannot start, so the plain case (no display named anywhere) is found before Qt starts.
bool displayNamed(int argc, char** argv) {
    for (const char* variable : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            return true;
        }
    }
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "-platform") {
            return true;
        }
    }
    return false;
}

// While Qt connects to the display, a display that is named but cannot be reached ends the
// process with exit code 1 (no window can be made) instead of Qt's abort.
bool connectingToDisplay = false;
QtMessageHandler qtHandler = nullptr;

void displayFailureHandler(QtMsgType type, const QMessageLogContext& context,
                           const QString& message) {
    if (type == QtFatalMsg && connectingToDisplay) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
        std::_Exit(1);
    }
    qtHandler(type, context, message);
}

// SIGTERM, SIGINT and SIGHUP end the loop as the end of the session does on Windows: the
// window is not closed by the operator, so no "stopped" marker is written.
int signalPipe[2] = {-1, -1};

void onEndSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

void endLoopOnSignals(QObject* owner) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) {
        return;
    }
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, owner, [] {
        char byte = 0;
        [[maybe_unused]] const ssize_t read = ::read(signalPipe[0], &byte, 1);
        QCoreApplication::exit(0);
    });
    struct sigaction action {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        ::sigaction(signal, &action, nullptr);
    }
}

// The second start's request to the first instance. Qt's local socket wants an application
// object; this one lives only for the request.
ActivationAnswer askFirstInstance(const HostFolders& folders, char* program) {
    const auto socket = folders.activationSocket();
    if (!socket) {
        return ActivationAnswer::none;
    }
    int argc = 1;
    char* argv[] = {program, nullptr};
    QCoreApplication application(argc, argv);
    return askToComeForward(*socket, kActivationWait);
}

// The first instance is leaving because its start-up failed: this start takes the lock over as
// soon as that process has ended, and goes on as the one instance.
bool takeOverFrom(const std::filesystem::path& lock, std::optional<platform::HeldNamedLock>& held) {
    const auto deadline = std::chrono::steady_clock::now() + kTakeOverWait;
    while (std::chrono::steady_clock::now() < deadline) {
        held.emplace(platform::HeldNamedLock::tryHold(lock));
        if (held->outcome() != platform::HeldNamedLock::Outcome::taken) {
            return true;
        }
        std::this_thread::sleep_for(kTakeOverStep);
    }
    return false;
}

} // namespace

int runHost(int argc, char** argv, const HostStart& start) {
    platform::returnLargeBlocksWhenFreed();
    const HostFolders folders = HostFolders::of(platform::KnownFolders());
    const QStringList arguments = commandLineArguments(argc, argv);
    const auto paymentCheckResult = paymentCheckResultFile(arguments);
    // A start that leaves at once must not look like a passed check to the check's caller.
    const auto leaveAtOnce = [&] {
        if (!paymentCheckResult) {
            return 0;
        }
        try {
            payments::writePaymentProbeErrorReport(*paymentCheckResult);
        } catch (const std::exception&) {
            // The exit code still tells.
        }
        return 1;
    };

    if (installerRunning(folders)) {
        return leaveAtOnce();
    }
    std::optional<platform::HeldNamedLock> instance;
    if (const auto lock = folders.singleInstanceLock()) {
        instance.emplace(platform::HeldNamedLock::tryHold(*lock));
        if (instance->outcome() == platform::HeldNamedLock::Outcome::taken) {
            if (askFirstInstance(folders, argv[0]) != ActivationAnswer::leaving ||
                !takeOverFrom(*lock, instance)) {
                return leaveAtOnce();
            }
            std::fputs("mivobox: the running instance had failed to start; this start replaces "
                       "it\n",
                       stderr);
        }
    }
    clearWatchdogMarkers(folders.watchdogFolder);
    applyEnvironment(gphotoEnvironment(executableDirectory(), platform::processEnvironment()));
    reportPlatformSteps();
    startWebEngineWithoutSandboxAsRoot();
    const std::unique_ptr<TouchKeyboardConfigurator> touchKeyboard =
        configureTouchKeyboard(start.touchKeyboard(), folders.touchKeyboardLog);
    const bool fullscreen = fullscreenRequested(arguments);

    if (!displayNamed(argc, argv)) {
        return 1;
    }
    qtHandler = qInstallMessageHandler(displayFailureHandler);
    connectingToDisplay = true;
    // Only now: the font configuration is read with the environment, which must no longer change.
    const FontWarmUp fonts;
    QApplication application(argc, argv);
    connectingToDisplay = false;
    qInstallMessageHandler(qtHandler);
    if (QGuiApplication::primaryScreen() == nullptr) {
        return 1;
    }

    HostWindow window(folders);
    if (fullscreen) {
        window.enterFullscreen();
    }
    // An instance whose start-up failed shows only its notice: a new start replaces it.
    ActivationListener activation(
        [&window] {
            if (window.startupFailed()) {
                return ActivationAnswer::leaving;
            }
            return window.comeForward() ? ActivationAnswer::front : ActivationAnswer::hidden;
        },
        [] { QCoreApplication::exit(1); });
    if (instance && instance->outcome() == platform::HeldNamedLock::Outcome::held) {
        activation.listen(*folders.activationSocket());
    }
    endLoopOnSignals(&application);
    shell::registerWindowChannel(&window.windowChannel());
    // From inside the loop, so that the application can end it at any point of its start.
    QTimer::singleShot(0, &window, [&] {
        try {
            start.entry(arguments, window);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "mivobox: the application did not start: %s\n", error.what());
            QCoreApplication::exit(1);
        }
    });
    const int code = application.exec();
    shell::registerWindowChannel(nullptr);
    return code;
}

} // namespace mivo::host
