/*
 * Builds the list by walking a fixed array of pointers to the table's getters and calling each on
 * the given table, so the order of the array is the order of the result.
 */
#include "app/l10n/guest_fun_facts.h"

#include <array>

namespace mivo::l10n {

QStringList guestAiFunFacts(const AppLocalizations& strings) {
    using Accessor = QString (AppLocalizations::*)() const;
    // The size is spelled out: a nineteenth entry would not compile, while a missing one would
    // leave a null member pointer for the loop to call.
    static constexpr std::array<Accessor, 18> kFacts{
        &AppLocalizations::guestAiFunFact1,  &AppLocalizations::guestAiFunFact2,
        &AppLocalizations::guestAiFunFact3,  &AppLocalizations::guestAiFunFact4,
        &AppLocalizations::guestAiFunFact5,  &AppLocalizations::guestAiFunFact6,
        &AppLocalizations::guestAiFunFact7,  &AppLocalizations::guestAiFunFact8,
        &AppLocalizations::guestAiFunFact9,  &AppLocalizations::guestAiFunFact10,
        &AppLocalizations::guestAiFunFact11, &AppLocalizations::guestAiFunFact12,
        &AppLocalizations::guestAiFunFact13, &AppLocalizations::guestAiFunFact14,
        &AppLocalizations::guestAiFunFact15, &AppLocalizations::guestAiFunFact16,
        &AppLocalizations::guestAiFunFact17, &AppLocalizations::guestAiFunFact18,
    };
    QStringList facts;
    facts.reserve(int(kFacts.size()));
    for (const Accessor fact : kFacts) {
        facts << (strings.*fact)();
    }
    return facts;
}

} // namespace mivo::l10n
