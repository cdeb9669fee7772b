#include "app/cloud/sync_console.h"

#include "app/devices/handled_error_reporter.h"

#include <QDebug>

namespace mivo::cloud {

void syncConsoleLine(const QString& line) {
    qWarning().noquote() << line;
}

QString currentErrorText() {
    return devices::HandledError::current().text;
}

} // namespace mivo::cloud
