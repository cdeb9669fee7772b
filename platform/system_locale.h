#pragma once

#include "platform/known_folders.h"

#include <string>

namespace platform {

// The locale name the system reports for the user's messages: a language code, optionally
// followed by region, encoding or modifier parts ("de_DE.UTF-8@euro"). The first variable set of
// LC_ALL, LC_MESSAGES and LANG, as the C library orders them; "C" when none is set.
std::string systemLocaleName(const EnvironmentLookup& environment = processEnvironment());

} // namespace platform
