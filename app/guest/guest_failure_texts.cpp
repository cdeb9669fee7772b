/*
 * Turns a failed guest step into the message key the guest is shown: the step selects one mapping
 * from a fixed table, that mapping handles the failure in hand, and a guest-flow line follows if a
 * log prefix was given.
 */
#include "app/guest/guest_failure_texts.h"

#include "app/guest/guest_flow_reports.h"
#include "app/l10n/app_localizations.h"

#include <array>

namespace mivo::guest {

using l10n::AppLocalizations;

const shell::FailureMessages& guestFailures(GuestFailingStep step) {
    // In the order of the steps.
    static const std::array<shell::FailureMessages, 9> mappings{
        shell::FailureMessages(&AppLocalizations::guestBoothProblem),
        shell::FailureMessages(&AppLocalizations::guestPhotoProblem),
        shell::FailureMessages(&AppLocalizations::guestBackgroundFallback),
        shell::FailureMessages(&AppLocalizations::guestCameraProblem),
        shell::FailureMessages(&AppLocalizations::guestAiFallback),
        shell::FailureMessages(&AppLocalizations::guestDownloadUnavailable),
        shell::FailureMessages(&AppLocalizations::guestGalleryLoadFailed),
        shell::FailureMessages(&AppLocalizations::guestPrinterProblem),
        shell::FailureMessages(&AppLocalizations::guestTechnicalPauseChangeFailed),
    };
    // The enum value is the index, so the table must keep the enum's order: print is 7 and gives
    // guestPrinterProblem. at() throws for a value outside 0 to 8.
    return mappings.at(static_cast<std::size_t>(step));
}

shell::MessageKey guestFailureKey(GuestFailingStep step, const QString& phrase,
                                  const QString& logPrefix, const nlohmann::ordered_json& context) {
    const shell::MessageKey key = guestFailures(step).handleCurrent(phrase, context);
    if (!logPrefix.isEmpty()) {
        logGuestFailure(logPrefix);
    }
    return key;
}

} // namespace mivo::guest
