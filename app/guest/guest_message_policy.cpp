/*
 * Picks the printer alert's wording from a single flag, so a status without paper-out gets the
 * general text.
 */
#include "app/guest/guest_message_policy.h"

#include "app/l10n/app_localizations.h"

namespace mivo::guest {

QString GuestMessagePolicy::printerAlert(const l10n::AppLocalizations& texts,
                                         const devices::PrinterStatus& status) {
    return status.paperOut() ? texts.guestPrinterPaperOut() : texts.guestPrinterProblem();
}

} // namespace mivo::guest
