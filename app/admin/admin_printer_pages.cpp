#include "app/admin/admin_printer_pages.h"

#include "platform/detached_process.h"

#include <QStandardPaths>
#include <QUrl>
#include <system_error>

namespace mivo::admin {

QString printersPageAddress() {
    return QStringLiteral("http://localhost:631/printers/");
}

QString printerPageAddress(const QString& printerName) {
    return printersPageAddress() + QString::fromLatin1(QUrl::toPercentEncoding(printerName));
}

void openPrinterPage(const QString& opener, const QString& address) {
    // The detached start takes a path; a bare name is found in the PATH first.
    QString program = opener;
    if (!opener.contains(QLatin1Char('/'))) {
        program = QStandardPaths::findExecutable(opener);
    }
    if (program.isEmpty()) {
        return;
    }
    try {
        platform::startDetachedProcess(program.toStdString(), {address.toStdString()});
    } catch (const std::system_error&) {
        // Not started: the operator sees nothing open, as with the system's own shortcut.
    }
}

} // namespace mivo::admin
