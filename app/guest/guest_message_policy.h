#pragma once

#include "app/devices/hardware_records.h"

#include <QString>

namespace mivo::l10n {
class AppLocalizations;
}

namespace mivo::guest {

// The guest screen's fixed rules for what the guest is told about the camera and the printer.
struct GuestMessagePolicy {
    // The printer alert's text for a status that has an error: the paper-out text when the
    // printer says so, else the general printer-problem text.
    static QString printerAlert(const l10n::AppLocalizations& texts,
                                const devices::PrinterStatus& status);
};

} // namespace mivo::guest
