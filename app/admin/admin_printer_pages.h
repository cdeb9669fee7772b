#pragma once

#include <QString>
#include <QStringList>

namespace mivo::admin {

// The stand-ins for the system's printer settings: the CUPS web interface's printers page and a
// printer's own page there.
QString printersPageAddress();
// The printer's name percent-encoded, so that no character of it changes the address.
QString printerPageAddress(const QString& printerName);

// Starts the opener with the address as its one argument, detached and not waited for; a
// failure to start it is left alone, as the system's shortcuts leave it.
void openPrinterPage(const QString& opener, const QString& address);

} // namespace mivo::admin
