// The host's start-up with a small application of the tests in place of the booth. It reports
// what the host handed it and acts on its own arguments (each also reaches it as an argument):
//   --probe-report=FILE       writes the arguments, the camera tools' environment and the window
//                             channel's state as JSON
//   --probe-show              hands the host a root, so the window is shown
//   --probe-fail              hands the host the notice of a failed start-up instead
//   --probe-close             then closes the window as the operator does
//   --probe-exit=N            then ends the application itself with code N
//   --probe-forward-log=FILE  appends "forward" for each request to come to the front
//   --probe-ready=FILE        writes "ready" once the application runs
//   --probe-core              adds to the report whether the native core loads from where the
//                             application looks for it
#include "app/devices/native_core_library.h"
#include "host/host_start.h"
#include "host/host_window.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTimer>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

namespace {

using mivo::host::HostWindow;

std::optional<QString> option(const QStringList& arguments, const QString& name) {
    for (const QString& argument : arguments) {
        if (argument == name) {
            return QString();
        }
        if (argument.startsWith(name + "=")) {
            return argument.mid(name.size() + 1);
        }
    }
    return std::nullopt;
}

void writeReport(const QString& file, const QStringList& arguments, HostWindow& window) {
    nlohmann::ordered_json report;
    report["arguments"] = nlohmann::json::array();
    for (const QString& argument : arguments) {
        report["arguments"].push_back(argument.toStdString());
    }
    for (const char* name : {"PATH", "CAMLIBS", "CAMLIBS_PREFIX", "IOLIBS", "IOLIBS_PREFIX"}) {
        const char* value = std::getenv(name);
        report["environment"][name] = value ? nlohmann::json(value) : nlohmann::json();
    }
    report["channelRegistered"] = mivo::shell::registeredWindowChannel() == &window.windowChannel();
    report["isFullscreen"] = window.isFullscreen();
    if (option(arguments, "--probe-core")) {
        try {
            mivo::devices::NativeCoreLibrary::load(mivo::devices::NativeCoreLibrary::defaultPath());
            report["nativeCore"] = "loaded";
        } catch (const std::exception& error) {
            report["nativeCore"] = error.what();
        }
    }
    std::ofstream(file.toStdString()) << report.dump(2);
}

void probeApplication(const QStringList& arguments, mivo::shell::BoothHost& host) {
    auto& window = dynamic_cast<HostWindow&>(host);
    if (const auto log = option(arguments, "--probe-forward-log")) {
        QObject::connect(&window, &HostWindow::cameForward, [file = log->toStdString()] {
            std::ofstream(file, std::ios::app) << "forward\n";
        });
    }
    if (const auto report = option(arguments, "--probe-report")) {
        writeReport(*report, arguments, window);
    }
    if (option(arguments, "--probe-show")) {
        auto root = std::make_unique<QLabel>(QStringLiteral("probe"));
        root->setStyleSheet(QStringLiteral("background: #101418; color: white;"));
        window.showRoot(std::move(root));
    }
    if (option(arguments, "--probe-fail")) {
        window.showStartupFailure(std::make_unique<QLabel>(QStringLiteral("start-up failed")));
    }
    if (option(arguments, "--probe-close")) {
        QTimer::singleShot(0, &window, [&window] { window.close(); });
    }
    if (const auto code = option(arguments, "--probe-exit")) {
        QTimer::singleShot(0, [code = code->toInt()] { QCoreApplication::exit(code); });
    }
    if (const auto ready = option(arguments, "--probe-ready")) {
        std::ofstream(ready->toStdString()) << "ready";
    }
}

} // namespace

int main(int argc, char** argv) {
    return mivo::host::runHost(argc, argv, {.entry = &probeApplication});
}
