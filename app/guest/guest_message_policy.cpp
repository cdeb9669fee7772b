#include "app/guest/guest_message_policy.h"

#include "app/l10n/app_localizations.h"

namespace mivo::guest {

QString GuestMessagePolicy::cameraProblem(const l10n::AppLocalizations& texts) {
    return texts.guestCameraProblem();
}

QString GuestMessagePolicy::captureRefused(const l10n::AppLocalizations& texts) {
    return texts.guestCaptureRefused();
}

bool GuestMessagePolicy::isForcedCaptureRefusal(const devices::HardwareActionResult& result) {
    return result.code() == QStringLiteral("camera.capture_refused");
}

std::optional<QString> GuestMessagePolicy::printResult(const l10n::AppLocalizations& texts,
                                                       const devices::PrintJobStatus& job) {
    if (job.ok()) {
        return std::nullopt;
    }
    return texts.guestPrinterProblem();
}

QString GuestMessagePolicy::printerAlert(const l10n::AppLocalizations& texts,
                                         const devices::PrinterStatus& status) {
    return status.paperOut() ? texts.guestPrinterPaperOut() : texts.guestPrinterProblem();
}

} // namespace mivo::guest
