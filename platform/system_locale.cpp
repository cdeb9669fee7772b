/*
 * Asks the lookup for three variables in turn; one set to an empty text counts as unset.
 */
#include "platform/system_locale.h"

namespace platform {

std::string systemLocaleName(const EnvironmentLookup& environment) {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (auto value = environment(name); value && !value->empty()) {
            return *value;
        }
    }
    return "C";
}

} // namespace platform
