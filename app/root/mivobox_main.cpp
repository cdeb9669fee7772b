// The application's one entry, called by the desktop host.
#include "app/devices/native_core_library.h"
#include "app/root/booth_startup.h"
#include "app/root/crash_records.h"
#include "app/root/first_frame_report.h"
#include "app/root/payment_check.h"
#include "app/shell/booth_host.h"

#include <QCoreApplication>

namespace mivo::shell {
namespace {

QCoro::Task<> checkPaymentReader(QString port, QString resultFile) {
    auto check = root::runPaymentCheck(port, resultFile.toStdString(),
                                       devices::NativeCoreLibrary::defaultPath());
    const int code = co_await check;
    QCoreApplication::exit(code);
}

} // namespace

void mivoboxMain(const QStringList& arguments, BoothHost& host) {
    if (root::isPaymentCheck(arguments)) {
        QCoro::Task<> check = checkPaymentReader(arguments.at(1), arguments.at(2));
        return;
    }
    registerWindowChannel(&host.windowChannel());
    root::reportFirstFramesIfAsked();
    root::startErrorReporting(QStringLiteral(MIVO_ERROR_REPORT_DSN),
                              root::prepareCrashReportDatabase());
    // Start-up and what it makes live as long as the process.
    root::BoothStartupOptions options;
    options.showRoot = [&host](std::unique_ptr<QWidget> rootWidget) {
        host.showRoot(std::move(rootWidget));
    };
    options.showFailure = [&host](std::unique_ptr<QWidget> notice) {
        host.showStartupFailure(std::move(notice));
    };
    // Held by a process-wide pointer, never deleted: the store, the payment controller and the
    // rest must outlast every screen, including the ones Qt tears down at exit.
    static root::BoothStartup* processStartup = nullptr;
    processStartup = new root::BoothStartup(std::move(options));
    QCoro::Task<> running = processStartup->run();
}

} // namespace mivo::shell
