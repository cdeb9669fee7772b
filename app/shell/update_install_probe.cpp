// A booth in miniature for the installer hand-off test: it checks the update site named on its
// command line, answers the update dialog with "install" as an operator would, and ends the way
// the booth ends after handing over to the installer (exit code 0). Exit code 2: the check ended
// without an installation; 3: it took too long.
#include "app/l10n/localizations.h"
#include "app/shell/update_check.h"
#include "app/shell/update_dialogs.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        return 64;
    }
    mivo::l10n::setBoothLocalizations(u"en");
    QWidget screen;
    screen.show();

    mivo::shell::UpdateEnvironment environment =
        mivo::shell::UpdateEnvironment::forBooth(QStringLiteral("1.0.22"));
    environment.site.manifestUrl = QUrl(QString::fromLocal8Bit(argv[1]));
    bool handedOver = false;
    const auto exitApplication = environment.exitApplication;
    environment.exitApplication = [&handedOver, exitApplication](int code) {
        handedOver = true;
        exitApplication(code);
    };

    QTimer operatorHand;
    operatorHand.setInterval(50);
    QObject::connect(&operatorHand, &QTimer::timeout, [] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<mivo::shell::UpdateAvailableDialog*>(widget);
            if (dialog && dialog->isVisible()) {
                dialog->installButton()->click();
            }
        }
    });
    operatorHand.start();
    QTimer::singleShot(60000, [] { QCoreApplication::exit(3); });

    auto run = [&]() -> QCoro::Task<> {
        co_await mivo::shell::mivoCheckForUpdates(&screen, false, environment);
        if (!handedOver) {
            QCoreApplication::exit(2);
        }
    };
    auto running = run();
    return app.exec();
}
