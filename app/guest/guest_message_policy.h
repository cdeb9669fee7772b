#pragma once

#include "app/devices/hardware_records.h"

#include <QString>
#include <optional>

namespace mivo::l10n {
class AppLocalizations;
}

namespace mivo::guest {

// The guest screen's fixed rules for what it tells the guest about the camera and the printer.
class GuestMessagePolicy {
  public:
    GuestMessagePolicy() = delete;

    static QString cameraProblem(const l10n::AppLocalizations& texts);
    static QString captureRefused(const l10n::AppLocalizations& texts);
    // The camera refused to shoot on purpose (it could not focus, for example).
    static bool isForcedCaptureRefusal(const devices::HardwareActionResult& result);
    // None when the job went through.
    static std::optional<QString> printResult(const l10n::AppLocalizations& texts,
                                              const devices::PrintJobStatus& job);
    static QString printerAlert(const l10n::AppLocalizations& texts,
                                const devices::PrinterStatus& status);
};

} // namespace mivo::guest
